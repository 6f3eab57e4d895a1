#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// One point of each of the three calibration plots: cell of "CRegrGraphMatrix" (80 bytes, a file
// format). For element k, row 2k holds the fitted curve and row 2k + 1 the standards.
// Copied whole, reserved bytes included.
struct CRegrGraphItem {
    double m_dRegrX = 0.0;  // intensity, counts per second
    double m_dRegrY = 0.0;  // concentration, %
    double m_dCorrX = 0.0;  // calculated concentration, %
    double m_dCorrY = 0.0;  // given (table) concentration, %
    double m_dDevX = 0.0;   // given (table) concentration, %
    double m_dDevY = 0.0;   // difference, %
    std::uint8_t m_reserved48[32] = {};
};

static_assert(sizeof(CRegrGraphItem) == 80);
static_assert(std::is_trivially_copyable_v<CRegrGraphItem>);
static_assert(std::is_standard_layout_v<CRegrGraphItem>);
static_assert(offsetof(CRegrGraphItem, m_dRegrX) == 0);
static_assert(offsetof(CRegrGraphItem, m_dRegrY) == 8);
static_assert(offsetof(CRegrGraphItem, m_dCorrX) == 16);
static_assert(offsetof(CRegrGraphItem, m_dCorrY) == 24);
static_assert(offsetof(CRegrGraphItem, m_dDevX) == 32);
static_assert(offsetof(CRegrGraphItem, m_dDevY) == 40);
static_assert(offsetof(CRegrGraphItem, m_reserved48) == 48);
