/*
 * Copies and resets the six values of a standard-matrix cell; neither touches the reserved bytes,
 * and Init sets the weight to 1 and every other value to 0.
 */
#include "exchange/CStandardMatrixItem.h"

CStandardMatrixItem& CStandardMatrixItem::operator=(const CStandardMatrixItem& other)
{
    m_dConcentration = other.m_dConcentration;
    m_dIntensity = other.m_dIntensity;
    m_dWeight = other.m_dWeight;
    m_dCalcConcentration = other.m_dCalcConcentration;
    m_dDifference = other.m_dDifference;
    m_dError = other.m_dError;
    return *this;
}

void CStandardMatrixItem::Init()
{
    m_dConcentration = 0.0;
    m_dIntensity = 0.0;
    m_dWeight = 1.0;
    m_dCalcConcentration = 0.0;
    m_dDifference = 0.0;
    m_dError = 0.0;
}
