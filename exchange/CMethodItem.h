#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "exchange/CMeasureConditionsItem.h"

// An analysis method: record of "CMethodFileArray" (record 0 is the current method) and of the
// method archive (2692 bytes, a file format). Its name is the title of the file image.
// The assignment carries the seven head words and the ten modes (each by the mode's assignment).
struct CMethodItem {
    static constexpr int kModeSlots = 10;

    std::int32_t m_nKind = 0;  // 0 fundamental parameters, 1 alpha correction, 2 regression
    std::int32_t m_nWordA = 10;
    std::int32_t m_nWordB = 10;
    std::int32_t m_nWordC = 10;
    std::int32_t m_nStoreSpectrum = 0;  // 0 or 1
    std::int32_t m_nStoreResult = 0;    // 0 or 1
    std::int32_t m_nModeCount = 1;      // 1..10 in a sound record; see ModeCount
    CMeasureConditionsItem m_Modes[kModeSlots];
    std::uint8_t m_reserved1668[1024] = {};

    CMethodItem() = default;
    CMethodItem(const CMethodItem& other) { *this = other; }
    CMethodItem& operator=(const CMethodItem& other);

    // The stored count comes from a file: it is clamped to the ten slots before it indexes them.
    int ModeCount() const;
    // Mode i of the ten slots; an index outside them yields mode 0.
    CMeasureConditionsItem& Mode(int i);
    const CMeasureConditionsItem& Mode(int i) const;
};

static_assert(sizeof(CMethodItem) == 2692);
static_assert(std::is_standard_layout_v<CMethodItem>);
static_assert(offsetof(CMethodItem, m_nKind) == 0);
static_assert(offsetof(CMethodItem, m_nWordA) == 4);
static_assert(offsetof(CMethodItem, m_nWordB) == 8);
static_assert(offsetof(CMethodItem, m_nWordC) == 12);
static_assert(offsetof(CMethodItem, m_nStoreSpectrum) == 16);
static_assert(offsetof(CMethodItem, m_nStoreResult) == 20);
static_assert(offsetof(CMethodItem, m_nModeCount) == 24);
static_assert(offsetof(CMethodItem, m_Modes) == 28);
static_assert(offsetof(CMethodItem, m_reserved1668) == 1668);
