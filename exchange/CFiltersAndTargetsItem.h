#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// One filter or secondary target: record of "CFiltersAndTargetsArray" (152 bytes, a file format).
// The assignment carries the fields only: reserved bytes and the tail stay as the target had them.
struct CFiltersAndTargetsItem {
    std::int32_t m_nKind = 0;    // 0 filter, 1 secondary target
    std::int32_t m_nNumber = 1;  // number of the entry (the filter page writes the row index)
    char m_szMaterial[4] = {'A', 'l'};  // empty for the entry that stands for no filter
    std::uint8_t m_reserved12[4] = {};
    double m_dThickness = 0.0;  // mm
    std::uint8_t m_tail[128] = {};

    CFiltersAndTargetsItem() = default;
    CFiltersAndTargetsItem(const CFiltersAndTargetsItem& other) { *this = other; }
    CFiltersAndTargetsItem& operator=(const CFiltersAndTargetsItem& other);

    // At most 3 characters of the material symbol are kept.
    void SetMaterial(std::string_view symbol);
    std::string GetMaterial() const;
    // Z of the material; a symbol that names no element gives 1.
    std::int32_t ElementNumber() const;
};

static_assert(sizeof(CFiltersAndTargetsItem) == 152);
static_assert(std::is_standard_layout_v<CFiltersAndTargetsItem>);
static_assert(offsetof(CFiltersAndTargetsItem, m_nKind) == 0);
static_assert(offsetof(CFiltersAndTargetsItem, m_nNumber) == 4);
static_assert(offsetof(CFiltersAndTargetsItem, m_szMaterial) == 8);
static_assert(offsetof(CFiltersAndTargetsItem, m_reserved12) == 12);
static_assert(offsetof(CFiltersAndTargetsItem, m_dThickness) == 16);
static_assert(offsetof(CFiltersAndTargetsItem, m_tail) == 24);
