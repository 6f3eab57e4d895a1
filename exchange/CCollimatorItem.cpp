/*
 * Fills a collimator record's energy table with defaults and copies records field by field,
 * leaving the target's reserved bytes and tail as they were. The copy constructor runs the default
 * constructor first, so a copy keeps zeros there.
 */
#include "exchange/CCollimatorItem.h"

#include <algorithm>

CCollimatorItem::CCollimatorItem()
{
    // Point 0 is 1.0 keV and point 99 is 50.5 keV.
    for (int i = 0; i < kTablePoints; ++i)
        m_dEnergy[i] = 1.0 + 0.5 * i;
}

CCollimatorItem& CCollimatorItem::operator=(const CCollimatorItem& other)
{
    m_nType = other.m_nType;
    m_dDiameter = other.m_dDiameter;
    m_dEccentricity = other.m_dEccentricity;
    m_dFocus1 = other.m_dFocus1;
    m_dFocus2 = other.m_dFocus2;
    m_dLensLength = other.m_dLensLength;
    m_dMaxDiameter = other.m_dMaxDiameter;
    m_dMinDiameter = other.m_dMinDiameter;
    m_dChannelDiameter = other.m_dChannelDiameter;
    m_dRoughness = other.m_dRoughness;
    m_dGlassDensity = other.m_dGlassDensity;
    std::copy_n(other.m_dEnergy, kTablePoints, m_dEnergy);
    std::copy_n(other.m_dTransmission, kTablePoints, m_dTransmission);
    return *this;
}
