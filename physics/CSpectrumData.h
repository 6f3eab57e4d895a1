#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The spectrum record exactly as the shared spectrum files and the spectrum archive hold it:
// 8584 bytes, little-endian, channel contents as 32-bit floats at offset 384.
// The measured values A..F and H..T belong to the measuring programs; this system only keeps them.
struct CSpectrumData {
    int32_t m_nMode;              // measurement mode index, 0-based
    int32_t m_nTube;              // tube number, 1-based
    double m_dVoltage;            // kV
    double m_dValueA;
    double m_dValueB;
    double m_dCurrent;            // µA
    double m_dValueC;
    double m_dValueD;
    int32_t m_nFilter;            // 1 = without filter, n >= 2 = filters-and-targets entry n-1
    int32_t m_nFilterZ;           // atomic number of the filter material, 0 without filter
    char m_szFilterSymbol[4];     // zero-padded chemical symbol
    uint8_t m_pad68[4];
    double m_dFilterThickness;    // mm
    int32_t m_nAtmosphere;        // 1 air, 2 vacuum, 3 helium, 4 liquid
    uint8_t m_pad84[4];
    double m_dValueE;
    double m_dValueF;
    int32_t m_nCountRate;         // count-rate setting, 1-based
    uint8_t m_pad108[4];
    double m_dRealTime;           // s
    double m_dLiveTime;           // s
    int32_t m_nValueH;
    int32_t m_nRange;             // spectrum range number, 1-based
    double m_dValuesItoM[5];
    int32_t m_nValueN;
    uint8_t m_pad180[4];
    double m_dValuesOtoT[6];
    int32_t m_nChannels;          // normally 2048
    uint8_t m_pad236[4];
    double m_dZero;               // c0: energy of channel 0, keV
    double m_dGain;               // c1: keV per channel
    double m_dQuad;               // c2: keV per channel squared
    double m_dDeadTime;           // percent
    uint8_t m_nFlags;             // processing flags: 1 escape/sum removed, 2 background removed
    uint8_t m_reserved273[111];
    float m_fCounts[2048];
    uint8_t m_reserved8576;
    uint8_t m_pad8577[7];
};

static_assert(std::is_trivially_copyable_v<CSpectrumData>);
static_assert(std::is_standard_layout_v<CSpectrumData>);
static_assert(sizeof(CSpectrumData) == 8584);
static_assert(offsetof(CSpectrumData, m_nMode) == 0);
static_assert(offsetof(CSpectrumData, m_nTube) == 4);
static_assert(offsetof(CSpectrumData, m_dVoltage) == 8);
static_assert(offsetof(CSpectrumData, m_dValueA) == 16);
static_assert(offsetof(CSpectrumData, m_dValueB) == 24);
static_assert(offsetof(CSpectrumData, m_dCurrent) == 32);
static_assert(offsetof(CSpectrumData, m_dValueC) == 40);
static_assert(offsetof(CSpectrumData, m_dValueD) == 48);
static_assert(offsetof(CSpectrumData, m_nFilter) == 56);
static_assert(offsetof(CSpectrumData, m_nFilterZ) == 60);
static_assert(offsetof(CSpectrumData, m_szFilterSymbol) == 64);
static_assert(offsetof(CSpectrumData, m_dFilterThickness) == 72);
static_assert(offsetof(CSpectrumData, m_nAtmosphere) == 80);
static_assert(offsetof(CSpectrumData, m_dValueE) == 88);
static_assert(offsetof(CSpectrumData, m_dValueF) == 96);
static_assert(offsetof(CSpectrumData, m_nCountRate) == 104);
static_assert(offsetof(CSpectrumData, m_dRealTime) == 112);
static_assert(offsetof(CSpectrumData, m_dLiveTime) == 120);
static_assert(offsetof(CSpectrumData, m_nValueH) == 128);
static_assert(offsetof(CSpectrumData, m_nRange) == 132);
static_assert(offsetof(CSpectrumData, m_dValuesItoM) == 136);
static_assert(offsetof(CSpectrumData, m_nValueN) == 176);
static_assert(offsetof(CSpectrumData, m_dValuesOtoT) == 184);
static_assert(offsetof(CSpectrumData, m_nChannels) == 232);
static_assert(offsetof(CSpectrumData, m_dZero) == 240);
static_assert(offsetof(CSpectrumData, m_dGain) == 248);
static_assert(offsetof(CSpectrumData, m_dQuad) == 256);
static_assert(offsetof(CSpectrumData, m_dDeadTime) == 264);
static_assert(offsetof(CSpectrumData, m_nFlags) == 272);
static_assert(offsetof(CSpectrumData, m_reserved273) == 273);
static_assert(offsetof(CSpectrumData, m_fCounts) == 384);
static_assert(offsetof(CSpectrumData, m_reserved8576) == 8576);
