#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// One measurement mode: record of "CMeasureConditionsFileArray" and the mode slots of a method
// (164 bytes, a file format). Thirteen words, then a reserved area that the assignment never carries.
struct CMeasureConditionsItem {
    std::int32_t m_nPosition = 1;     // sample position for the device program (0: none set)
    std::int32_t m_nTube = 1;         // tube number, from 1
    std::int32_t m_nVoltage = 0;      // kV
    std::int32_t m_nCurrent = 0;      // µA
    std::int32_t m_nFilter = 1;       // 1 without filter, n >= 2 entry n - 1 of the filter file
    std::int32_t m_nLiveTime = 10;    // measurement (live) time, s
    std::int32_t m_nRealTime = 10;    // s
    std::int32_t m_nCountRate = 0;    // exchanged with the spectrum record's count-rate word
    std::int32_t m_nEnvironment = 1;  // 1 air, 2 vacuum, 3 helium, 4 liquid
    std::int32_t m_nSpinner = 0;      // 0 off, 1 on
    std::int32_t m_nStageX = 0;       // tenths
    std::int32_t m_nStageY = 0;       // tenths
    std::int32_t m_nDiaphragm = 0;    // tenths of a millimetre
    std::uint8_t m_reserved52[112] = {};

    CMeasureConditionsItem() = default;
    CMeasureConditionsItem(const CMeasureConditionsItem& other) { *this = other; }
    CMeasureConditionsItem& operator=(const CMeasureConditionsItem& other);
};

static_assert(sizeof(CMeasureConditionsItem) == 164);
static_assert(std::is_standard_layout_v<CMeasureConditionsItem>);
static_assert(offsetof(CMeasureConditionsItem, m_nPosition) == 0);
static_assert(offsetof(CMeasureConditionsItem, m_nTube) == 4);
static_assert(offsetof(CMeasureConditionsItem, m_nVoltage) == 8);
static_assert(offsetof(CMeasureConditionsItem, m_nCurrent) == 12);
static_assert(offsetof(CMeasureConditionsItem, m_nFilter) == 16);
static_assert(offsetof(CMeasureConditionsItem, m_nLiveTime) == 20);
static_assert(offsetof(CMeasureConditionsItem, m_nRealTime) == 24);
static_assert(offsetof(CMeasureConditionsItem, m_nCountRate) == 28);
static_assert(offsetof(CMeasureConditionsItem, m_nEnvironment) == 32);
static_assert(offsetof(CMeasureConditionsItem, m_nSpinner) == 36);
static_assert(offsetof(CMeasureConditionsItem, m_nStageX) == 40);
static_assert(offsetof(CMeasureConditionsItem, m_nStageY) == 44);
static_assert(offsetof(CMeasureConditionsItem, m_nDiaphragm) == 48);
static_assert(offsetof(CMeasureConditionsItem, m_reserved52) == 52);
