/*
 * Compares name and mask character by character, folding only the name, since the mask was
 * upper-cased at construction.
 */
#include "exchange/CNameMask.h"

#include "platform/Cp1251.h"

CNameMask::CNameMask(std::string_view mask) : m_mask(Cp1251::ToUpper(mask)) {}

bool CNameMask::Match(std::string_view name) const
{
    std::size_t i = 0;
    for (; i < m_mask.size() && i < name.size(); ++i) {
        if (m_mask[i] == '?')
            continue;
        if (m_mask[i] == '*')
            return true;
        if (m_mask[i] != Cp1251::ToUpper(name[i]))
            return false;
    }
    if (m_mask.size() == name.size())
        return true;
    // A shorter name matches only if a '*' follows it in the mask: "AB*" matches "AB", but "AB?"
    // does not.
    return m_mask.size() > name.size() && m_mask[name.size()] == '*';
}
