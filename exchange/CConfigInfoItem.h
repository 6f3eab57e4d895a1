#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The system-wide settings, record 0 of "CConfigInfoArray": energy calibration, channel limits,
// selection filter, current method, companion program paths, shell switches, sample changer geometry.
// A file format of 1728 bytes: every gap is a member so that no byte is left to the compiler, and all
// of them (the reserved tail too) are zero in every record the programs make.
struct CConfigInfoItem {
    double m_energyZero = 0.0;              // keV: E = zero + linear * ch + quadratic * ch^2
    double m_energyLinear = 0.02;           // keV per channel
    std::int32_t m_selectFrom = 0;          // selection filter time range, seconds since 1970
    std::int32_t m_selectTo = 0;
    std::uint8_t m_selectLastHours = 0;     // select only the last m_lastHours hours
    std::uint8_t m_gap25[3] = {};
    std::int32_t m_lastHours = 0;
    char m_methodName[32] = {};             // current analysis method
    char m_sampleMask[32] = {};             // selection filter: sample-name mask
    char m_methodMask[32] = {};             // selection filter: method-name mask
    double m_unused128 = 0.0;
    double m_unused136 = 43.0;
    char m_deviceProgramPath[256] = {};
    char m_mathProgramPath[256] = {};
    std::int32_t m_channelLow = 0;          // channel limits of spectrum processing
    std::int32_t m_channelHigh = 2048;
    std::uint8_t m_normaliseToTime = 0;
    std::uint8_t m_autoConcentration = 0;   // calculate concentrations after a measurement
    std::uint8_t m_selectByAnalysisTime = 0;
    std::uint8_t m_workOnline = 1;          // start the device program at start-up
    std::int32_t m_unused668 = 0;
    std::uint8_t m_unused672 = 0;
    std::uint8_t m_gap673[3] = {};
    std::int32_t m_unused676[3] = {0, 0, 0};
    std::int32_t m_unused688 = 1;
    std::int32_t m_unused692[2] = {0, 0};
    std::uint8_t m_gap700[4] = {};
    double m_energyQuadratic = 0.0;         // keV per channel^2
    std::int32_t m_changerField712 = 4;     // read with the others; nothing computes with it
    std::int32_t m_positionsPerRow = 3;     // sample changer
    std::int32_t m_positionCount = 12;
    std::int32_t m_originX = -220000;       // position 1
    std::int32_t m_originY = -320000;
    std::int32_t m_stepX = 96000;           // between neighbouring positions of a row
    std::int32_t m_unused736[15] = {-250000, -350000, 2, 1500, 500, 9, -10, -111, 1, 2, 3, 30000, 16000, -500, 0};
    std::int32_t m_stepY = 96000;           // between neighbouring rows
    std::int32_t m_unused800 = 0;
    std::uint8_t m_gap804[4] = {};
    double m_unused808[12] = {10.0, 10.0, 0.1, 10.0, 32.0, 42.0, 5.0, 35.0, 45.0, 50.0, 0.95, 0.05};
    std::uint8_t m_unused904 = 0;
    std::uint8_t m_deviceModel = 0;         // index into the model list of the device configuration
    std::uint8_t m_gap906[2] = {};
    std::int32_t m_unused908 = 750;
    std::uint8_t m_unused912[2] = {0, 0};
    std::uint8_t m_gap914[6] = {};
    double m_unused920 = 0.11;
    std::uint8_t m_methodByName = 0;        // measurement bar check box "Имя :"
    std::uint8_t m_gap929[7] = {};
    std::uint8_t m_reserved[792] = {};      // never set, never copied

    CConfigInfoItem() = default;
    CConfigInfoItem(const CConfigInfoItem&) = default;
    // Copies the fields only (texts up to their terminator); gaps and the reserved tail keep their
    // zeros, so a load cleans whatever an older writer left there.
    CConfigInfoItem& operator=(const CConfigInfoItem& other);

    void SetDefaults();

    void SetMethodName(std::string_view name);    // at most 31 bytes
    void SetSampleMask(std::string_view mask);
    void SetMethodMask(std::string_view mask);
    void SetDeviceProgramPath(std::string_view path);  // at most 255 bytes
    void SetMathProgramPath(std::string_view path);
    std::string MethodName() const;
    std::string GetTextB() const;  // sample-name mask
    std::string GetTextC() const;  // method-name mask
    std::string DeviceProgramPath() const;
    std::string MathProgramPath() const;

    // Stage coordinates of sample position p (1-based): column (p-1) mod per-row, row (p-1) div per-row,
    // X = -(originX + column * stepX) / 20, Y = -(originY + row * stepY) / 20, truncating.
    struct StagePoint {
        std::int64_t x;
        std::int64_t y;
    };
    StagePoint SamplePosition(int position) const;
};

static_assert(sizeof(CConfigInfoItem) == 1728);
static_assert(offsetof(CConfigInfoItem, m_energyZero) == 0);
static_assert(offsetof(CConfigInfoItem, m_energyLinear) == 8);
static_assert(offsetof(CConfigInfoItem, m_selectFrom) == 16);
static_assert(offsetof(CConfigInfoItem, m_selectTo) == 20);
static_assert(offsetof(CConfigInfoItem, m_selectLastHours) == 24);
static_assert(offsetof(CConfigInfoItem, m_lastHours) == 28);
static_assert(offsetof(CConfigInfoItem, m_methodName) == 32);
static_assert(offsetof(CConfigInfoItem, m_sampleMask) == 64);
static_assert(offsetof(CConfigInfoItem, m_methodMask) == 96);
static_assert(offsetof(CConfigInfoItem, m_unused128) == 128);
static_assert(offsetof(CConfigInfoItem, m_unused136) == 136);
static_assert(offsetof(CConfigInfoItem, m_deviceProgramPath) == 144);
static_assert(offsetof(CConfigInfoItem, m_mathProgramPath) == 400);
static_assert(offsetof(CConfigInfoItem, m_channelLow) == 656);
static_assert(offsetof(CConfigInfoItem, m_channelHigh) == 660);
static_assert(offsetof(CConfigInfoItem, m_normaliseToTime) == 664);
static_assert(offsetof(CConfigInfoItem, m_autoConcentration) == 665);
static_assert(offsetof(CConfigInfoItem, m_selectByAnalysisTime) == 666);
static_assert(offsetof(CConfigInfoItem, m_workOnline) == 667);
static_assert(offsetof(CConfigInfoItem, m_unused668) == 668);
static_assert(offsetof(CConfigInfoItem, m_unused672) == 672);
static_assert(offsetof(CConfigInfoItem, m_unused676) == 676);
static_assert(offsetof(CConfigInfoItem, m_unused688) == 688);
static_assert(offsetof(CConfigInfoItem, m_unused692) == 692);
static_assert(offsetof(CConfigInfoItem, m_energyQuadratic) == 704);
static_assert(offsetof(CConfigInfoItem, m_changerField712) == 712);
static_assert(offsetof(CConfigInfoItem, m_positionsPerRow) == 716);
static_assert(offsetof(CConfigInfoItem, m_positionCount) == 720);
static_assert(offsetof(CConfigInfoItem, m_originX) == 724);
static_assert(offsetof(CConfigInfoItem, m_originY) == 728);
static_assert(offsetof(CConfigInfoItem, m_stepX) == 732);
static_assert(offsetof(CConfigInfoItem, m_unused736) == 736);
static_assert(offsetof(CConfigInfoItem, m_stepY) == 796);
static_assert(offsetof(CConfigInfoItem, m_unused800) == 800);
static_assert(offsetof(CConfigInfoItem, m_unused808) == 808);
static_assert(offsetof(CConfigInfoItem, m_unused904) == 904);
static_assert(offsetof(CConfigInfoItem, m_deviceModel) == 905);
static_assert(offsetof(CConfigInfoItem, m_unused908) == 908);
static_assert(offsetof(CConfigInfoItem, m_unused912) == 912);
static_assert(offsetof(CConfigInfoItem, m_unused920) == 920);
static_assert(offsetof(CConfigInfoItem, m_methodByName) == 928);
static_assert(offsetof(CConfigInfoItem, m_reserved) == 936);
