/*
 * Assigns a filter or target record field by field, keeps the material symbol in its fixed field,
 * and maps it to an atomic number.
 */
#include "exchange/CFiltersAndTargetsItem.h"

#include "exchange/ElementSymbols.h"
#include "exchange/FixedText.h"

CFiltersAndTargetsItem& CFiltersAndTargetsItem::operator=(const CFiltersAndTargetsItem& other)
{
    m_nKind = other.m_nKind;
    m_nNumber = other.m_nNumber;
    FixedText::Copy(m_szMaterial, other.m_szMaterial);
    m_dThickness = other.m_dThickness;
    return *this;
}

void CFiltersAndTargetsItem::SetMaterial(std::string_view symbol)
{
    FixedText::Set(m_szMaterial, symbol);
}

std::string CFiltersAndTargetsItem::GetMaterial() const { return FixedText::Get(m_szMaterial); }

std::int32_t CFiltersAndTargetsItem::ElementNumber() const
{
    // The lookup sees the symbol as stored, cut to the field's kept characters.
    return AtomicNumberOfSymbol(GetMaterial());
}
