#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The valuation of one element's calibration: record of "CValuationArray" (48 bytes, a file format).
// The assignment carries the two values only.
struct CValuationItem {
    double m_dError = 0.0;       // error of the element's calibration
    double m_dBackground = 0.0;
    std::uint8_t m_reserved16[32] = {};

    CValuationItem() = default;
    CValuationItem(const CValuationItem& other) { *this = other; }
    CValuationItem& operator=(const CValuationItem& other);
};

static_assert(sizeof(CValuationItem) == 48);
static_assert(std::is_standard_layout_v<CValuationItem>);
static_assert(offsetof(CValuationItem, m_dError) == 0);
static_assert(offsetof(CValuationItem, m_dBackground) == 8);
static_assert(offsetof(CValuationItem, m_reserved16) == 16);
