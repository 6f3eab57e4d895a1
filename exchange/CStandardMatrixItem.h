#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The values of one element in one standard: cell of "CStandardMatrix" (80 bytes, a file format).
// Concentrations and differences in percent, intensities in counts per second.
// The assignment carries the six values only, so reserved bytes never pass from a file or a cell.
struct CStandardMatrixItem {
    double m_dConcentration = 0.0;      // given (table) concentration
    double m_dIntensity = 0.0;
    double m_dWeight = 1.0;             // weight of the standard in the element's regression
    double m_dCalcConcentration = 0.0;  // what the regression gives back
    double m_dDifference = 0.0;         // residual of the regression
    double m_dError = 0.0;              // error of the calculated concentration
    std::uint8_t m_reserved48[32] = {};

    CStandardMatrixItem() = default;
    CStandardMatrixItem(const CStandardMatrixItem& other) { *this = other; }
    CStandardMatrixItem& operator=(const CStandardMatrixItem& other);

    // Back to the defaults (the regression grid resets a cell with it).
    void Init();
};

static_assert(sizeof(CStandardMatrixItem) == 80);
static_assert(std::is_standard_layout_v<CStandardMatrixItem>);
static_assert(offsetof(CStandardMatrixItem, m_dConcentration) == 0);
static_assert(offsetof(CStandardMatrixItem, m_dIntensity) == 8);
static_assert(offsetof(CStandardMatrixItem, m_dWeight) == 16);
static_assert(offsetof(CStandardMatrixItem, m_dCalcConcentration) == 24);
static_assert(offsetof(CStandardMatrixItem, m_dDifference) == 32);
static_assert(offsetof(CStandardMatrixItem, m_dError) == 40);
static_assert(offsetof(CStandardMatrixItem, m_reserved48) == 48);
