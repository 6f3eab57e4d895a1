#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// One colour of the spectrum display: record of "CInterfaceColorArray" (136 bytes, a file format).
// The colour is 0x00BBGGRR (red in the low byte). The assignment carries kind and colour only.
struct CInterfaceColorItem {
    // Parts of the display, in the order of the default set.
    enum Kind : std::int32_t { Spectrum, Contour, MainKlm, ExtraKlm, SpectrumField, Grid };

    std::int32_t m_nKind = Spectrum;
    std::uint32_t m_crColor = 0xFFFFFF;
    std::uint8_t m_reserved8[128] = {};

    CInterfaceColorItem() = default;
    CInterfaceColorItem(const CInterfaceColorItem& other) { *this = other; }
    CInterfaceColorItem& operator=(const CInterfaceColorItem& other);

    // The six records that the colour dialog writes on request: kinds 0 to 5 in order.
    static std::array<CInterfaceColorItem, 6> DefaultSet();
};

static_assert(sizeof(CInterfaceColorItem) == 136);
static_assert(std::is_standard_layout_v<CInterfaceColorItem>);
static_assert(offsetof(CInterfaceColorItem, m_nKind) == 0);
static_assert(offsetof(CInterfaceColorItem, m_crColor) == 4);
static_assert(offsetof(CInterfaceColorItem, m_reserved8) == 8);
