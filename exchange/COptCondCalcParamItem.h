#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The operator's parameters of the optimal-conditions calculation: record 0 of
// "COptCondCalcParamItem" (1036 bytes, a file format). The assignment carries the three fields
// only; the reserved tail stays as the target had it (zero in every record made here).
struct COptCondCalcParamItem {
    std::int32_t m_nAtmosphere = 0;   // 0 air, 1 vacuum, 2 helium
    std::int32_t m_nTime = 100;       // seconds
    std::uint8_t m_bFixedTime = 1;    // 1: the measurement time is fixed
    std::uint8_t m_reserved[1027] = {};

    COptCondCalcParamItem() = default;
    COptCondCalcParamItem(const COptCondCalcParamItem& other) { *this = other; }
    COptCondCalcParamItem& operator=(const COptCondCalcParamItem& other)
    {
        m_nAtmosphere = other.m_nAtmosphere;
        m_nTime = other.m_nTime;
        m_bFixedTime = other.m_bFixedTime;
        return *this;
    }
};

static_assert(sizeof(COptCondCalcParamItem) == 1036);
static_assert(std::is_standard_layout_v<COptCondCalcParamItem>);
static_assert(offsetof(COptCondCalcParamItem, m_nAtmosphere) == 0);
static_assert(offsetof(COptCondCalcParamItem, m_nTime) == 4);
static_assert(offsetof(COptCondCalcParamItem, m_bFixedTime) == 8);
static_assert(offsetof(COptCondCalcParamItem, m_reserved) == 9);
