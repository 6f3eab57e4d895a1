/*
 * Assigns a measurement mode one word at a time, from sample position through diaphragm, so a copy
 * takes every setting while the target's reserved bytes are left as they were.
 */
#include "exchange/CMeasureConditionsItem.h"

CMeasureConditionsItem& CMeasureConditionsItem::operator=(const CMeasureConditionsItem& other)
{
    m_nPosition = other.m_nPosition;
    m_nTube = other.m_nTube;
    m_nVoltage = other.m_nVoltage;
    m_nCurrent = other.m_nCurrent;
    m_nFilter = other.m_nFilter;
    m_nLiveTime = other.m_nLiveTime;
    m_nRealTime = other.m_nRealTime;
    m_nCountRate = other.m_nCountRate;
    m_nEnvironment = other.m_nEnvironment;
    m_nSpinner = other.m_nSpinner;
    m_nStageX = other.m_nStageX;
    m_nStageY = other.m_nStageY;
    m_nDiaphragm = other.m_nDiaphragm;
    return *this;
}
