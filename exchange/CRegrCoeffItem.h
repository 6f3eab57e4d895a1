#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

template <typename TypeC>
class CFileMatrix;

// One term of one element's regression equation: cell of "CRegrCoeffMatrix" (64 bytes, a file
// format). Row i is element i; column 0 the free term, column k + 1 the term in the intensity of
// element k: the linear coefficient multiplies the intensity, the quadratic one its square.
// The assignment carries the two flags and the two coefficients only.
struct CRegrCoeffItem {
    std::uint8_t m_bLinear = 0;
    std::uint8_t m_pad1[7] = {};
    double m_dLinear = 0.0;
    std::uint8_t m_bQuadratic = 0;
    std::uint8_t m_pad17[7] = {};
    double m_dQuadratic = 0.0;
    std::uint8_t m_reserved32[32] = {};

    CRegrCoeffItem() = default;
    CRegrCoeffItem(const CRegrCoeffItem& other) { *this = other; }
    CRegrCoeffItem& operator=(const CRegrCoeffItem& other);

    // A new coefficient set for n elements: n x (n + 1), every coefficient 0 and every flag off but
    // the linear flags of column 0 and column i + 1 in row i (a free term and a linear term in the
    // element's own intensity).
    static void NewSet(CFileMatrix<CRegrCoeffItem>& matrix, int elements);
};

static_assert(sizeof(CRegrCoeffItem) == 64);
static_assert(std::is_standard_layout_v<CRegrCoeffItem>);
static_assert(offsetof(CRegrCoeffItem, m_bLinear) == 0);
static_assert(offsetof(CRegrCoeffItem, m_pad1) == 1);
static_assert(offsetof(CRegrCoeffItem, m_dLinear) == 8);
static_assert(offsetof(CRegrCoeffItem, m_bQuadratic) == 16);
static_assert(offsetof(CRegrCoeffItem, m_pad17) == 17);
static_assert(offsetof(CRegrCoeffItem, m_dQuadratic) == 24);
static_assert(offsetof(CRegrCoeffItem, m_reserved32) == 32);
