#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// One element of an element list with the results of the last calculation: record of
// "CElementArray" and of the element and result archives (224 bytes, a file format).
// Energies in keV, intensities in counts per second, concentrations in percent.
// The assignment carries the fields up to byte 135 (texts bounded, gaps and the reserved area not)
// and copies a NaN concentration as 0, so no NaN reaches a result table or a report.
struct CElementItem {
    // Peak-area kinds of m_nAreaKind: the window's total counts, its net counts above the background,
    // the Gaussian fitted at the element's lines, or the contour (overlay curve) subtracted there.
    // Any other value counts as total.
    static constexpr std::int32_t kTotalArea = 0;
    static constexpr std::int32_t kNetArea = 1;
    static constexpr std::int32_t kGaussArea = 2;
    static constexpr std::int32_t kContourArea = 3;

    char m_szSymbol[4] = {'H'};
    std::int32_t m_nZ = 1;
    double m_dResult = 0.0;        // written by the server; not shown
    double m_dIntensity = 0.0;
    double m_dConcentration = 0.0;
    double m_dLeftEdge = 0.0;      // region of the element's peak
    double m_dRightEdge = 0.0;
    std::int32_t m_nAreaKind = kNetArea;
    std::int32_t m_nUnit = 0;      // 0 percent, 1 ppm
    std::int32_t m_nMode = 0;      // measurement mode, from 0
    // 1: the server could not resolve this element's concentration from the overlapping lines in its
    // window (stored 0). Kept in the alignment gap after the mode index, which no other program reads.
    std::uint8_t m_bUnresolved = 0;
    std::uint8_t m_gap61[3] = {};
    double m_dConcRef = 0.1;       // taken from the server's element entry; not shown
    double m_dError = 0.0;         // relative error of the concentration, percent
    std::uint8_t m_bNormalize = 0;
    std::uint8_t m_bFlags[3] = {};  // flag bytes 2 to 4
    std::uint8_t m_bDelete = 0;
    std::uint8_t m_gap85[3] = {};
    double m_dTotalIntensity = 0.0;
    double m_dNetIntensity = 0.0;
    char m_szFormula[20] = {'H'};  // substance in which the element is reported
    std::uint8_t m_gap124[4] = {};
    double m_dValue128 = 0.0;
    std::uint8_t m_reserved136[88] = {};

    CElementItem() = default;
    CElementItem(const CElementItem& other) { *this = other; }
    CElementItem& operator=(const CElementItem& other);

    // Whether the server marked the concentration as not resolvable: the mark 1 together with the 0 it
    // stored. Any other byte in the gap, or a concentration set since, is no such mark. A stored value
    // that is no number (a damaged file) is no result either, and is never shown as one.
    bool IsUnresolved() const
    {
        return (m_bUnresolved == 1 && m_dConcentration == 0.0) || !std::isfinite(m_dConcentration);
    }

    // The formula text: at most 19 characters are kept.
    void SetName(std::string_view formula);
    std::string GetName() const;
    // The chemical symbol: at most 3 characters are kept.
    void SetSymbol(std::string_view symbol);
    std::string GetSymbol() const;
};

static_assert(sizeof(CElementItem) == 224);
static_assert(std::is_standard_layout_v<CElementItem>);
static_assert(offsetof(CElementItem, m_szSymbol) == 0);
static_assert(offsetof(CElementItem, m_nZ) == 4);
static_assert(offsetof(CElementItem, m_dResult) == 8);
static_assert(offsetof(CElementItem, m_dIntensity) == 16);
static_assert(offsetof(CElementItem, m_dConcentration) == 24);
static_assert(offsetof(CElementItem, m_dLeftEdge) == 32);
static_assert(offsetof(CElementItem, m_dRightEdge) == 40);
static_assert(offsetof(CElementItem, m_nAreaKind) == 48);
static_assert(offsetof(CElementItem, m_nUnit) == 52);
static_assert(offsetof(CElementItem, m_nMode) == 56);
static_assert(offsetof(CElementItem, m_bUnresolved) == 60);
static_assert(offsetof(CElementItem, m_gap61) == 61);
static_assert(offsetof(CElementItem, m_dConcRef) == 64);
static_assert(offsetof(CElementItem, m_dError) == 72);
static_assert(offsetof(CElementItem, m_bNormalize) == 80);
static_assert(offsetof(CElementItem, m_bFlags) == 81);
static_assert(offsetof(CElementItem, m_bDelete) == 84);
static_assert(offsetof(CElementItem, m_gap85) == 85);
static_assert(offsetof(CElementItem, m_dTotalIntensity) == 88);
static_assert(offsetof(CElementItem, m_dNetIntensity) == 96);
static_assert(offsetof(CElementItem, m_szFormula) == 104);
static_assert(offsetof(CElementItem, m_gap124) == 124);
static_assert(offsetof(CElementItem, m_dValue128) == 128);
static_assert(offsetof(CElementItem, m_reserved136) == 136);
