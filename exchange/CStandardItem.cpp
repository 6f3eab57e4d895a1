#include "exchange/CStandardItem.h"

#include <cstring>

#include "exchange/FixedText.h"

CStandardItem& CStandardItem::operator=(const CStandardItem& other)
{
    // A name read from a file may fill all 64 bytes: copy at most 63 and terminate.
    const std::size_t length = ::strnlen(other.m_szName, sizeof m_szName - 1);
    std::memmove(m_szName, other.m_szName, length);
    m_szName[length] = '\0';
    return *this;
}

void CStandardItem::SetName(std::string_view name) { FixedText::Set(m_szName, name); }

std::string CStandardItem::GetName() const { return FixedText::Get(m_szName); }
