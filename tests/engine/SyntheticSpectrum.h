#pragma once

#include "engine/CDevice.h"
#include "physics/CElement.h"
#include "physics/CSpectrumItem.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

// Test spectra for the identification: Gaussian line peaks of the given composition (mass fractions)
// excited by a tube with a rhodium anode, over a falling continuum, with Poisson noise from a fixed seed.
// The line intensities follow the excitation factor of each line and a rough excitation and detector
// efficiency, enough for realistic peak ratios; the test does not depend on their absolute size.
namespace SyntheticSpectrum {

inline constexpr double kGain = 0.02;    // keV per channel
inline constexpr double kZero = 0.0;
inline constexpr double kVoltage = 40.0; // kV
inline constexpr int kAnodeZ = 45;       // rhodium

inline double Fwhm(double e) { return std::sqrt(0.1 * 5.5696 * 3.81 * (1000.0 * e - 5900.0) + 135.0 * 135.0) / 1000.0; }

inline void AddLines(std::vector<double>& s, int nZ, double dWeight)
{
    CElement element;
    element.Initialize(nZ);
    for (int i = 0; i < element.LineCount(); ++i) {
        const CLine* line = element.Line(i);
        const double e = line->Energy();
        const double edge = line->EdgeEnergy();
        if (e < 0.9 || edge <= 0.0 || edge >= kVoltage)
            continue;
        // Excitation by the continuum above the edge and absorption of soft lines on their way out.
        const double excitation = std::log(kVoltage / edge) * std::pow(kVoltage - edge, 1.0) / kVoltage;
        const double efficiency = 1.0 - std::exp(-std::pow(e / 2.5, 3.0));
        const double area = dWeight * line->ExcitationFactor() * line->RelIntensity() * excitation * efficiency;
        const double sigma = Fwhm(std::max(e, 1.0)) / 2.3548 / kGain;
        const double c = (e - kZero) / kGain;
        for (int ch = std::max(0, int(c - 6 * sigma)); ch <= std::min(2047, int(c + 6 * sigma)); ++ch)
            s[ch] += area * std::exp(-(ch - c) * (ch - c) / (2 * sigma * sigma)) / (2.5066 * sigma);
    }
}

// How a laboratory records a spectrum: live time, input count rate and the path of the beam.
struct Counting {
    double dLiveTime = 100.0;     // s
    // Counts per second over the whole spectrum; the model's pile-up peaks are computed for this rate,
    // a fifth of the detector's throughput.
    double dRate = 20000.0;
    int nAtmosphere = 0;          // 0 air, 1 vacuum, 2 helium
    double dDetectorFwhm = 0.14;  // keV at Mn Ka: a silicon drift detector
};

// The spectrometer model's own spectrum of the composition at 40 kV (its sum, escape and scattered tube
// peaks included), counted for the live time at the given rate, with Poisson noise.
inline CSpectrumItem FromModel(const std::vector<std::pair<int, double>>& composition, unsigned nSeed,
                               const Counting& counting = {})
{
    CDeviceParams params;
    params.detector.dPeakResolution = counting.dDetectorFwhm;
    CDevice device{params};
    device.m_sample.SetMoleculaCount(static_cast<int>(composition.size()));
    for (size_t i = 0; i < composition.size(); ++i) {
        CMolecula& compound = device.m_sample.Molecula(static_cast<int>(i));
        compound.SetElementCount(1);
        compound.Element(0)->Initialize(composition[i].first);
        compound.m_dConcentration = composition[i].second;
    }
    CMeasureCondition condition(1, kVoltage, 100.0, 0, 100.0);
    condition.m_nChannelCount = 2048;
    condition.m_dGain = kGain;
    condition.m_dZero = kZero;
    condition.m_nAtmosphere = counting.nAtmosphere;
    device.m_conditionList = {condition};
    device.CalcSpectrumModel();
    std::vector<double> s = device.m_spectrum.Item(0).m_channels;
    s.resize(2048, 0.0);
    double total = 0.0;
    for (double v : s)
        total += v;
    const double scale = total > 0.0 ? counting.dRate * counting.dLiveTime / total : 0.0;
    std::mt19937 rng(nSeed);
    CSpectrumItem item;
    item.m_dVoltage = kVoltage;
    item.m_dGain = kGain;
    item.m_dZero = kZero;
    item.m_nChannels = 2048;
    item.m_dLiveTime = counting.dLiveTime;
    item.m_dRealTime = counting.dLiveTime;
    CSpectrumItem::Channels counts{};
    for (int ch = 0; ch < 2048; ++ch) {
        const double mean = s[ch] * scale;
        counts[ch] = mean > 0.0 ? double(std::poisson_distribution<long>(mean)(rng)) : 0.0;
    }
    item.WriteCounts(counts);
    return item;
}

// composition: {Z, mass fraction}; counts: height scale of the strongest structure.
inline CSpectrumItem Make(const std::vector<std::pair<int, double>>& composition, unsigned nSeed,
                          double dCounts = 2.0e5)
{
    std::vector<double> s(2048, 0.0);
    for (const auto& [z, c] : composition)
        AddLines(s, z, c);
    AddLines(s, kAnodeZ, 0.02);   // scattered tube lines
    const double top = *std::max_element(s.begin(), s.end());
    for (double& v : s)
        v *= dCounts / top;
    for (int ch = 1; ch < 2048; ++ch) {
        const double e = ch * kGain + kZero;
        if (e < kVoltage)
            s[ch] += 0.004 * dCounts * (kVoltage - e) / kVoltage * (1.0 - std::exp(-std::pow(e / 3.0, 3.0)));
    }
    std::mt19937 rng(nSeed);
    CSpectrumItem item;
    item.m_dVoltage = kVoltage;
    item.m_dGain = kGain;
    item.m_dZero = kZero;
    item.m_dQuad = 0.0;
    item.m_nChannels = 2048;
    item.m_dLiveTime = 100.0;
    item.m_dRealTime = 100.0;
    CSpectrumItem::Channels counts{};
    for (int ch = 0; ch < 2048; ++ch)
        counts[ch] = s[ch] > 0.0 ? double(std::poisson_distribution<long>(s[ch])(rng)) : 0.0;
    item.WriteCounts(counts);
    return item;
}

}  // namespace SyntheticSpectrum
