#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// One X-ray tube of the device description: record of "CTubeArray" (272 bytes, a file format).
// Distances in mm, angles in degrees, voltages in kV, currents in µA, power in W.
// The assignment carries the fields only: reserved bytes and the tail stay as the target had them.
struct CTubeItem {
    std::int32_t m_nTubeType = 0;   // 0 direct excitation, 1 secondary target
    std::int32_t m_nAnodeType = 0;  // 0 reflection anode, 1 transmission anode
    double m_dAnodeThickness = 0.0;
    char m_szAnode[4] = {'R', 'h'};
    std::uint8_t m_reserved20[4] = {};
    double m_dTakeOffAngle = 30.0;
    double m_dFocusOffset = 10.0;  // added to the tube-sample (or tube-target) distance
    double m_dBeWindow = 0.1;
    double m_dMaxCurrent = 1000.0;
    double m_dMaxVoltage = 50.0;
    double m_dMinCurrent = 20.0;
    double m_dMinVoltage = 5.0;
    double m_dMaxPower = 50.0;
    double m_dSampleDistance = 30.0;
    double m_dTargetDistance = 30.0;
    double m_dTargetOutDistance = 10.0;
    double m_dIncidenceAngle = 45.0;
    double m_dTargetIncidenceAngle = 45.0;
    double m_dTargetAperture = 10.0;
    double m_dTargetTakeOffAngle = 45.0;
    std::uint8_t m_tail[128] = {};

    CTubeItem() = default;
    CTubeItem(const CTubeItem& other) { *this = other; }
    CTubeItem& operator=(const CTubeItem& other);

    // At most 3 characters of the anode symbol are kept.
    void SetAnode(std::string_view symbol);
    std::string GetAnode() const;
};

static_assert(sizeof(CTubeItem) == 272);
static_assert(std::is_standard_layout_v<CTubeItem>);
static_assert(offsetof(CTubeItem, m_nTubeType) == 0);
static_assert(offsetof(CTubeItem, m_nAnodeType) == 4);
static_assert(offsetof(CTubeItem, m_dAnodeThickness) == 8);
static_assert(offsetof(CTubeItem, m_szAnode) == 16);
static_assert(offsetof(CTubeItem, m_reserved20) == 20);
static_assert(offsetof(CTubeItem, m_dTakeOffAngle) == 24);
static_assert(offsetof(CTubeItem, m_dFocusOffset) == 32);
static_assert(offsetof(CTubeItem, m_dBeWindow) == 40);
static_assert(offsetof(CTubeItem, m_dMaxCurrent) == 48);
static_assert(offsetof(CTubeItem, m_dMaxVoltage) == 56);
static_assert(offsetof(CTubeItem, m_dMinCurrent) == 64);
static_assert(offsetof(CTubeItem, m_dMinVoltage) == 72);
static_assert(offsetof(CTubeItem, m_dMaxPower) == 80);
static_assert(offsetof(CTubeItem, m_dSampleDistance) == 88);
static_assert(offsetof(CTubeItem, m_dTargetDistance) == 96);
static_assert(offsetof(CTubeItem, m_dTargetOutDistance) == 104);
static_assert(offsetof(CTubeItem, m_dIncidenceAngle) == 112);
static_assert(offsetof(CTubeItem, m_dTargetIncidenceAngle) == 120);
static_assert(offsetof(CTubeItem, m_dTargetAperture) == 128);
static_assert(offsetof(CTubeItem, m_dTargetTakeOffAngle) == 136);
static_assert(offsetof(CTubeItem, m_tail) == 144);
