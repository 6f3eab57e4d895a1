#include "engine/CMeasureCondition.h"

#include "physics/CEnergyScale.h"

CMeasureCondition::CMeasureCondition(int nSourceKind, double dVoltage, double dCurrent, int nFilter,
                                     double dTime)
    : m_nSourceKind(nSourceKind), m_dVoltage(dVoltage), m_dCurrent(dCurrent), m_nFilter(nFilter),
      m_dTime(dTime)
{
}

double CMeasureCondition::ChannelEnergy(int nChannel) const
{
    return CEnergyScale{m_dZero, m_dGain, m_dQuad}.Energy(nChannel);
}
