#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// One standard sample of a regression method: record of "CStandardArray" (64 bytes, a file format),
// its name and nothing else. The assignment copies the name up to its terminating zero; bytes
// after it in the target stay as they were.
struct CStandardItem {
    char m_szName[64] = {};

    CStandardItem() = default;
    CStandardItem(const CStandardItem& other) { *this = other; }
    CStandardItem& operator=(const CStandardItem& other);

    // At most 63 characters are kept; the rest of the field is zero.
    void SetName(std::string_view name);
    std::string GetName() const;
};

static_assert(sizeof(CStandardItem) == 64);
static_assert(std::is_standard_layout_v<CStandardItem>);
static_assert(offsetof(CStandardItem, m_szName) == 0);
