/*
 * Implements the tube record's assignment and the anode symbol accessors. The symbol, in its
 * 4-byte field, goes through FixedText on copy, set and get, while every numeric field is copied
 * as is.
 */
#include "exchange/CTubeItem.h"

#include "exchange/FixedText.h"

CTubeItem& CTubeItem::operator=(const CTubeItem& other)
{
    // Fields are copied in their file order, from the two type codes to the secondary-target
    // geometry; m_reserved20 and m_tail are skipped.
    m_nTubeType = other.m_nTubeType;
    m_nAnodeType = other.m_nAnodeType;
    m_dAnodeThickness = other.m_dAnodeThickness;
    FixedText::Copy(m_szAnode, other.m_szAnode);
    m_dTakeOffAngle = other.m_dTakeOffAngle;
    m_dFocusOffset = other.m_dFocusOffset;
    m_dBeWindow = other.m_dBeWindow;
    m_dMaxCurrent = other.m_dMaxCurrent;
    m_dMaxVoltage = other.m_dMaxVoltage;
    m_dMinCurrent = other.m_dMinCurrent;
    m_dMinVoltage = other.m_dMinVoltage;
    m_dMaxPower = other.m_dMaxPower;
    m_dSampleDistance = other.m_dSampleDistance;
    m_dTargetDistance = other.m_dTargetDistance;
    m_dTargetOutDistance = other.m_dTargetOutDistance;
    m_dIncidenceAngle = other.m_dIncidenceAngle;
    m_dTargetIncidenceAngle = other.m_dTargetIncidenceAngle;
    m_dTargetAperture = other.m_dTargetAperture;
    m_dTargetTakeOffAngle = other.m_dTargetTakeOffAngle;
    return *this;
}

// The symbol is bounded by the 4-byte m_szAnode field through FixedText::Set.
void CTubeItem::SetAnode(std::string_view symbol) { FixedText::Set(m_szAnode, symbol); }

std::string CTubeItem::GetAnode() const { return FixedText::Get(m_szAnode); }
