#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// One collimator or capillary lens: record of "CCollimatorArray" (2712 bytes, a file format).
// Lengths in mm, glass density in g/cm³, energies in keV.
// The assignment carries the fields only: reserved bytes and the tail stay as the target had them.
struct CCollimatorItem {
    static constexpr int kTablePoints = 100;

    std::int32_t m_nType = 0;  // 0 simple collimator, 1 lens by its geometry, 2 lens by its table
    std::uint8_t m_reserved4[4] = {};
    double m_dDiameter = 1.0;
    double m_dEccentricity = 1.0;
    double m_dFocus1 = 10.0;
    double m_dFocus2 = 10.0;
    double m_dLensLength = 50.0;
    double m_dMaxDiameter = 5.0;
    double m_dMinDiameter = 3.0;
    double m_dChannelDiameter = 0.01;
    double m_dRoughness = 1e-7;
    double m_dGlassDensity = 2.5;
    double m_dEnergy[kTablePoints];  // 1.0 + 0.5 i keV by default
    double m_dTransmission[kTablePoints] = {};
    std::uint8_t m_tail[1024] = {};

    CCollimatorItem();
    CCollimatorItem(const CCollimatorItem& other) : CCollimatorItem() { *this = other; }
    CCollimatorItem& operator=(const CCollimatorItem& other);
};

static_assert(sizeof(CCollimatorItem) == 2712);
static_assert(std::is_standard_layout_v<CCollimatorItem>);
static_assert(offsetof(CCollimatorItem, m_nType) == 0);
static_assert(offsetof(CCollimatorItem, m_reserved4) == 4);
static_assert(offsetof(CCollimatorItem, m_dDiameter) == 8);
static_assert(offsetof(CCollimatorItem, m_dEccentricity) == 16);
static_assert(offsetof(CCollimatorItem, m_dFocus1) == 24);
static_assert(offsetof(CCollimatorItem, m_dFocus2) == 32);
static_assert(offsetof(CCollimatorItem, m_dLensLength) == 40);
static_assert(offsetof(CCollimatorItem, m_dMaxDiameter) == 48);
static_assert(offsetof(CCollimatorItem, m_dMinDiameter) == 56);
static_assert(offsetof(CCollimatorItem, m_dChannelDiameter) == 64);
static_assert(offsetof(CCollimatorItem, m_dRoughness) == 72);
static_assert(offsetof(CCollimatorItem, m_dGlassDensity) == 80);
static_assert(offsetof(CCollimatorItem, m_dEnergy) == 88);
static_assert(offsetof(CCollimatorItem, m_dTransmission) == 888);
static_assert(offsetof(CCollimatorItem, m_tail) == 1688);
