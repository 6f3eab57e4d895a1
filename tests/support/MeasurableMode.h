#pragma once

#include "exchange/CMeasureConditionsItem.h"

// A mode the first tube of the default description (5..50 kV, 20..1000 uA) measures: 30 kV, 200 uA, 10 s.
inline CMeasureConditionsItem MeasurableMode()
{
    CMeasureConditionsItem mode;
    mode.m_nTube = 1;
    mode.m_nVoltage = 30;
    mode.m_nCurrent = 200;
    mode.m_nLiveTime = mode.m_nRealTime = 10;
    return mode;
}
