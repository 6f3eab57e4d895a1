#include "engine/CSpectrumModeItem.h"

#include "physics/CEnergyScale.h"

#include <algorithm>

void CSpectrumModeItem::SetChannels(std::vector<double> values)
{
    m_channels = std::move(values);
    m_dLowEnergy = 0.0;
    m_dHighEnergy = CEnergyScale{m_dZero, m_dGain, m_dQuad}.Energy(GetChannelCount());
    m_dHighCount = 0.0;
    for (double v : m_channels)
        m_dHighCount = std::max(m_dHighCount, v);
}
