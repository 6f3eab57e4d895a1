#include "exchange/CElementItem.h"

#include <cmath>

#include "exchange/FixedText.h"

CElementItem& CElementItem::operator=(const CElementItem& other)
{
    FixedText::Copy(m_szSymbol, other.m_szSymbol);
    m_nZ = other.m_nZ;
    m_dResult = other.m_dResult;
    m_dIntensity = other.m_dIntensity;
    // Every NaN, whatever its sign or payload, not only the default quiet NaN of a failed operation. It
    // is no result: the 0 in its place carries the mark of a concentration not determined.
    const bool bNan = std::isnan(other.m_dConcentration);
    m_dConcentration = bNan ? 0.0 : other.m_dConcentration;
    m_dLeftEdge = other.m_dLeftEdge;
    m_dRightEdge = other.m_dRightEdge;
    m_nAreaKind = other.m_nAreaKind;
    m_nUnit = other.m_nUnit;
    m_nMode = other.m_nMode;
    m_bUnresolved = bNan ? 1 : other.m_bUnresolved;
    m_dConcRef = other.m_dConcRef;
    m_dError = other.m_dError;
    m_bNormalize = other.m_bNormalize;
    m_bFlags[0] = other.m_bFlags[0];
    m_bFlags[1] = other.m_bFlags[1];
    m_bFlags[2] = other.m_bFlags[2];
    m_bDelete = other.m_bDelete;
    m_dTotalIntensity = other.m_dTotalIntensity;
    m_dNetIntensity = other.m_dNetIntensity;
    FixedText::Copy(m_szFormula, other.m_szFormula);
    m_dValue128 = other.m_dValue128;
    return *this;
}

void CElementItem::SetName(std::string_view formula) { FixedText::Set(m_szFormula, formula); }

std::string CElementItem::GetName() const { return FixedText::Get(m_szFormula); }

void CElementItem::SetSymbol(std::string_view symbol) { FixedText::Set(m_szSymbol, symbol); }

std::string CElementItem::GetSymbol() const { return FixedText::Get(m_szSymbol); }
