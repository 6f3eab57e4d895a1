#include "exchange/CNameMask.h"

#include "platform/Cp1251.h"

CNameMask::CNameMask(std::string_view mask) : m_mask(Cp1251::ToUpper(mask)) {}

bool CNameMask::Match(std::string_view name) const
{
    const std::string upper = Cp1251::ToUpper(name);
    std::size_t i = 0;
    for (; i < m_mask.size() && i < upper.size(); ++i) {
        if (m_mask[i] == '?')
            continue;
        if (m_mask[i] == '*')
            return true;
        if (m_mask[i] != upper[i])
            return false;
    }
    if (m_mask.size() == upper.size())
        return true;
    return m_mask.size() > upper.size() && m_mask[upper.size()] == '*';
}
