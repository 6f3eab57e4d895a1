/*
 * Copies a method record field by field, leaving the target's reserved tail as it was, and bounds
 * the file-read mode count and mode index to the ten slots.
 */
#include "exchange/CMethodItem.h"

#include <algorithm>

CMethodItem& CMethodItem::operator=(const CMethodItem& other)
{
    m_nKind = other.m_nKind;
    m_nWordA = other.m_nWordA;
    m_nWordB = other.m_nWordB;
    m_nWordC = other.m_nWordC;
    m_nStoreSpectrum = other.m_nStoreSpectrum;
    m_nStoreResult = other.m_nStoreResult;
    m_nModeCount = other.m_nModeCount;
    for (int i = 0; i < kModeSlots; ++i)
        m_Modes[i] = other.m_Modes[i];
    return *this;
}

// A stored count of 0 or below reads as 1, and 37 reads as 10.
int CMethodItem::ModeCount() const { return std::clamp<int>(m_nModeCount, 1, kModeSlots); }

CMeasureConditionsItem& CMethodItem::Mode(int i)
{
    return m_Modes[i >= 0 && i < kModeSlots ? i : 0];
}

const CMeasureConditionsItem& CMethodItem::Mode(int i) const
{
    return m_Modes[i >= 0 && i < kModeSlots ? i : 0];
}
