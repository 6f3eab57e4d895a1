/*
 * Assigns a valuation record by copying its error and background.
 */
#include "exchange/CValuationItem.h"

CValuationItem& CValuationItem::operator=(const CValuationItem& other)
{
    m_dError = other.m_dError;
    m_dBackground = other.m_dBackground;
    return *this;
}
