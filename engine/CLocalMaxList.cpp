#include "engine/CLocalMaxList.h"

#include <algorithm>

CLocalMaxItem& CLocalMaxList::GetAt(int nIndex)
{
    nIndex = std::max(nIndex, 0);
    if (nIndex >= GetSize()) {
        m_empty = CLocalMaxItem{};   // a caller may have written into it
        return m_empty;
    }
    return *m_items[nIndex];
}

const CLocalMaxItem& CLocalMaxList::GetAt(int nIndex) const
{
    nIndex = std::max(nIndex, 0);
    return nIndex < GetSize() ? *m_items[nIndex] : m_empty;
}

void CLocalMaxList::InsertAt(int nIndex, std::unique_ptr<CLocalMaxItem> item)
{
    nIndex = std::clamp(nIndex, 0, GetSize());
    m_items.insert(m_items.begin() + nIndex, std::move(item));
}

void CLocalMaxList::RemoveAt(int nIndex)
{
    if (nIndex >= 0 && nIndex < GetSize())
        m_items.erase(m_items.begin() + nIndex);
}

int CLocalMaxList::IndexOf(const CLocalMaxItem* pItem) const
{
    for (int i = 0; i < GetSize(); ++i)
        if (m_items[i].get() == pItem)
            return i;
    return -1;
}
