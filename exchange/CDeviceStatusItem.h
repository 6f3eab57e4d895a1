#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

// The live state of the instrument: record of "CDeviceStatusFileArray" (1512 bytes, a file format).
// The device-control program writes it; this system only reads it. Fields without a meaning here
// (named after their offset) are that program's: they are kept with their defaults and bytes.
// The assignment carries every field but the word at 480; reserved bytes and the tail stay.
struct CDeviceStatusItem {
    std::int32_t m_nWord0 = 1;
    std::int32_t m_nTube = 1;  // tube in use, from 1
    double m_dVoltage = 0.0;   // kV
    double m_dCurrent = 0.0;   // µA
    std::int32_t m_nFilter = 1;  // filter position in use; 1 is "no filter"
    std::uint8_t m_reserved28[4] = {};
    double m_dRealTime = 0.0;    // s
    double m_dLiveTime = 0.0;    // s
    double m_dInputRate = 0.0;   // counts per second
    double m_dOutputRate = 0.0;  // counts per second
    double m_dValue64 = 0.0;
    double m_dValue72 = 0.0;
    std::int32_t m_nWord80 = 0;
    std::uint8_t m_bFlag84 = 0;
    std::uint8_t m_reserved85[3] = {};
    std::int32_t m_nEnvironment = 0;  // 1 air, 2 vacuum, 3 helium
    std::uint8_t m_reserved92[4] = {};
    double m_dDetectorHV = 0.0;  // V
    std::uint8_t m_bFlag104 = 0;
    std::uint8_t m_reserved105[3] = {};
    std::int32_t m_nWord108 = 0;
    std::int32_t m_nWord112 = 0;
    std::uint8_t m_reserved116[4] = {};
    double m_dValues120[10] = {};
    double m_dValues200[16] = {};
    double m_dValues328[2] = {};
    char m_szStatusText[128] = {};
    double m_dDeadTime = 0.0;  // %
    std::int32_t m_nWord480 = 0;  // never carried by the assignment
    std::uint8_t m_reserved484[4] = {};
    double m_dDetectorTemp = 0.0;  // K
    std::uint8_t m_bDetectorReady = 0;
    std::uint8_t m_reserved497[7] = {};
    double m_dTubeOilTemp = 0.0;
    double m_dValue512 = 0.0;
    std::uint8_t m_tail[992] = {};

    CDeviceStatusItem() = default;
    CDeviceStatusItem(const CDeviceStatusItem& other) { *this = other; }
    CDeviceStatusItem& operator=(const CDeviceStatusItem& other);

    std::string GetStatusText() const;
    void SetStatusText(std::string_view text);  // at most 127 characters
    // Index 0..2 of the list "Воздух", "Вакуум", "Гелий"; none for a value outside 1..3 (the
    // default 0 among them), which then shows nothing.
    std::optional<int> EnvironmentIndex() const;
};

static_assert(sizeof(CDeviceStatusItem) == 1512);
static_assert(std::is_standard_layout_v<CDeviceStatusItem>);
static_assert(offsetof(CDeviceStatusItem, m_nWord0) == 0);
static_assert(offsetof(CDeviceStatusItem, m_nTube) == 4);
static_assert(offsetof(CDeviceStatusItem, m_dVoltage) == 8);
static_assert(offsetof(CDeviceStatusItem, m_dCurrent) == 16);
static_assert(offsetof(CDeviceStatusItem, m_nFilter) == 24);
static_assert(offsetof(CDeviceStatusItem, m_reserved28) == 28);
static_assert(offsetof(CDeviceStatusItem, m_dRealTime) == 32);
static_assert(offsetof(CDeviceStatusItem, m_dLiveTime) == 40);
static_assert(offsetof(CDeviceStatusItem, m_dInputRate) == 48);
static_assert(offsetof(CDeviceStatusItem, m_dOutputRate) == 56);
static_assert(offsetof(CDeviceStatusItem, m_dValue64) == 64);
static_assert(offsetof(CDeviceStatusItem, m_dValue72) == 72);
static_assert(offsetof(CDeviceStatusItem, m_nWord80) == 80);
static_assert(offsetof(CDeviceStatusItem, m_bFlag84) == 84);
static_assert(offsetof(CDeviceStatusItem, m_reserved85) == 85);
static_assert(offsetof(CDeviceStatusItem, m_nEnvironment) == 88);
static_assert(offsetof(CDeviceStatusItem, m_reserved92) == 92);
static_assert(offsetof(CDeviceStatusItem, m_dDetectorHV) == 96);
static_assert(offsetof(CDeviceStatusItem, m_bFlag104) == 104);
static_assert(offsetof(CDeviceStatusItem, m_reserved105) == 105);
static_assert(offsetof(CDeviceStatusItem, m_nWord108) == 108);
static_assert(offsetof(CDeviceStatusItem, m_nWord112) == 112);
static_assert(offsetof(CDeviceStatusItem, m_reserved116) == 116);
static_assert(offsetof(CDeviceStatusItem, m_dValues120) == 120);
static_assert(offsetof(CDeviceStatusItem, m_dValues200) == 200);
static_assert(offsetof(CDeviceStatusItem, m_dValues328) == 328);
static_assert(offsetof(CDeviceStatusItem, m_szStatusText) == 344);
static_assert(offsetof(CDeviceStatusItem, m_dDeadTime) == 472);
static_assert(offsetof(CDeviceStatusItem, m_nWord480) == 480);
static_assert(offsetof(CDeviceStatusItem, m_reserved484) == 484);
static_assert(offsetof(CDeviceStatusItem, m_dDetectorTemp) == 488);
static_assert(offsetof(CDeviceStatusItem, m_bDetectorReady) == 496);
static_assert(offsetof(CDeviceStatusItem, m_reserved497) == 497);
static_assert(offsetof(CDeviceStatusItem, m_dTubeOilTemp) == 504);
static_assert(offsetof(CDeviceStatusItem, m_dValue512) == 512);
static_assert(offsetof(CDeviceStatusItem, m_tail) == 520);
