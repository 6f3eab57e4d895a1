/*
 * Implements the task row's field-by-field assignment and the name accessors, which pass both
 * 256-byte text fields through FixedText.
 */
#include "exchange/CTaskItem.h"

#include <algorithm>

#include "exchange/FixedText.h"

CTaskItem& CTaskItem::operator=(const CTaskItem& other)
{
    FixedText::Copy(m_szMethodName, other.m_szMethodName);
    FixedText::Copy(m_szSampleName, other.m_szSampleName);
    m_nPosition = other.m_nPosition;
    m_nRepeat = other.m_nRepeat;
    m_bStoreResult = other.m_bStoreResult;
    m_bStoreSpectrum = other.m_bStoreSpectrum;
    m_bPrint = other.m_bPrint;
    // All six task words are copied in order; m_gap523 and m_reserved560 are never written, so the
    // target keeps its own bytes there.
    std::copy(std::begin(other.m_nWords), std::end(other.m_nWords), m_nWords);
    m_nStageX = other.m_nStageX;
    m_nStageY = other.m_nStageY;
    m_nDiaphragm = other.m_nDiaphragm;
    return *this;
}

void CTaskItem::SetMethodName(std::string_view name) { FixedText::Set(m_szMethodName, name); }

std::string CTaskItem::GetMethodName() const { return FixedText::Get(m_szMethodName); }

void CTaskItem::SetSampleName(std::string_view name) { FixedText::Set(m_szSampleName, name); }

std::string CTaskItem::GetSampleName() const { return FixedText::Get(m_szSampleName); }
