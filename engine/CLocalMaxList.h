#pragma once

#include "engine/CLocalMaxItem.h"

#include <memory>
#include <vector>

// The local maxima of a processed spectrum, highest first, each owned by the list. An index at or
// beyond the size reads an embedded empty item.
class CLocalMaxList {
public:
    int GetSize() const { return static_cast<int>(m_items.size()); }
    CLocalMaxItem& GetAt(int nIndex);
    const CLocalMaxItem& GetAt(int nIndex) const;
    void InsertAt(int nIndex, std::unique_ptr<CLocalMaxItem> item);
    void Add(std::unique_ptr<CLocalMaxItem> item) { m_items.push_back(std::move(item)); }
    // Ignored for an index outside the list.
    void RemoveAt(int nIndex);
    void RemoveAll() { m_items.clear(); }
    // Position of an item in the list, -1 when it is no longer there.
    int IndexOf(const CLocalMaxItem* pItem) const;

private:
    std::vector<std::unique_ptr<CLocalMaxItem>> m_items;
    CLocalMaxItem m_empty;
};
