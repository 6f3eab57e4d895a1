#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// One detector of the device description: record of "CDetectorArray" (240 bytes, a file format).
// Energies in keV, distances and thicknesses in mm, angles in degrees.
// The assignment carries the fields only: reserved bytes and the tail stay as the target had them.
struct CDetectorItem {
    std::int32_t m_nDetectorType = 0;  // 0 Si(Li), 1 SDD, 2 PiN
    std::uint8_t m_reserved4[4] = {};
    double m_dArea = 10.0;
    char m_szElement[4] = {'S', 'i'};
    std::uint8_t m_reserved20[4] = {};
    double m_dThickness = 0.5;
    double m_dCountRate = 100000.0;
    double m_dPeakEnergy = 5.9;  // the reference peak at which the resolution is given
    double m_dPeakResolution = 0.2;
    double m_dShelfCoeff = 0.0;
    double m_dSumPeaks = 0.0;
    double m_dTailDecay = 0.0;
    double m_dSampleDistance = 10.0;
    double m_dTakeOffAngle = 60.0;
    double m_dBeWindow = 0.01;
    double m_dWindowOffset = 5.0;  // added to the detector-sample distance
    double m_dDeadLayer = 0.001;
    std::uint8_t m_tail[120] = {};

    CDetectorItem() = default;
    CDetectorItem(const CDetectorItem& other) { *this = other; }
    CDetectorItem& operator=(const CDetectorItem& other);

    // At most 3 characters of the crystal's element symbol are kept.
    void SetElement(std::string_view symbol);
    std::string GetElement() const;
};

static_assert(sizeof(CDetectorItem) == 240);
static_assert(std::is_standard_layout_v<CDetectorItem>);
static_assert(offsetof(CDetectorItem, m_nDetectorType) == 0);
static_assert(offsetof(CDetectorItem, m_reserved4) == 4);
static_assert(offsetof(CDetectorItem, m_dArea) == 8);
static_assert(offsetof(CDetectorItem, m_szElement) == 16);
static_assert(offsetof(CDetectorItem, m_reserved20) == 20);
static_assert(offsetof(CDetectorItem, m_dThickness) == 24);
static_assert(offsetof(CDetectorItem, m_dCountRate) == 32);
static_assert(offsetof(CDetectorItem, m_dPeakEnergy) == 40);
static_assert(offsetof(CDetectorItem, m_dPeakResolution) == 48);
static_assert(offsetof(CDetectorItem, m_dShelfCoeff) == 56);
static_assert(offsetof(CDetectorItem, m_dSumPeaks) == 64);
static_assert(offsetof(CDetectorItem, m_dTailDecay) == 72);
static_assert(offsetof(CDetectorItem, m_dSampleDistance) == 80);
static_assert(offsetof(CDetectorItem, m_dTakeOffAngle) == 88);
static_assert(offsetof(CDetectorItem, m_dBeWindow) == 96);
static_assert(offsetof(CDetectorItem, m_dWindowOffset) == 104);
static_assert(offsetof(CDetectorItem, m_dDeadLayer) == 112);
static_assert(offsetof(CDetectorItem, m_tail) == 120);
