#include "exchange/CRegrCoeffItem.h"

CRegrCoeffItem& CRegrCoeffItem::operator=(const CRegrCoeffItem& other)
{
    m_bLinear = other.m_bLinear;
    m_dLinear = other.m_dLinear;
    m_bQuadratic = other.m_bQuadratic;
    m_dQuadratic = other.m_dQuadratic;
    return *this;
}
