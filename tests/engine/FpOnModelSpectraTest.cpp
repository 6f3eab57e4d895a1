#include "engine/CDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

struct Part {
    int nZ;
    double dPercent;
    double dLine;  // keV of the line whose window is measured
};

// Model spectrum of the composition at 40 kV, then fundamental parameters on it with windows of one FWHM
// either side of each element's analysed line, all of one area kind.
std::vector<double> RoundTrip(const std::vector<Part>& parts, int nKind, std::vector<int>* pUnresolved = nullptr)
{
    CDeviceParams params;
    params.detector.dPeakResolution = 0.14;
    if (getenv("NOSUM")) params.detector.dCountRate = 0.5;
    CDevice device{params};
    CSample& sample = device.m_sample;
    sample.SetMoleculaCount(static_cast<int>(parts.size()));
    for (size_t i = 0; i < parts.size(); ++i) {
        CMolecula& compound = sample.Molecula(static_cast<int>(i));
        compound.SetElementCount(1);
        compound.Element(0)->Initialize(parts[i].nZ);
        compound.m_dConcentration = parts[i].dPercent / 100.0;
    }
    CMeasureCondition condition(1, 40.0, 100.0, 0, 100.0);
    condition.m_nChannelCount = 2048;
    condition.m_dGain = 0.02;
    condition.m_dZero = 0.0;
    device.m_conditionList = {condition};
    device.CalcSpectrumModel();

    sample.m_entries.clear();
    for (const Part& p : parts) {
        CElement e;
        e.Initialize(p.nZ);
        e.m_strName = std::string(e.Symbol());
        const double w = device.m_detector.Resolution(p.dLine);
        e.m_dRangeLow = p.dLine - w;
        e.m_dRangeHigh = p.dLine + w;
        e.m_nRegionKind = nKind;
        e.m_nMode = 0;
        sample.m_entries.push_back(e);
    }
    device.m_spectrum.CalcIntensities(sample.m_entries, true, 0);
    sample.SetMoleculesFromElementList();
    device.SetConditionsFromSpectrum();
    const auto result = device.CalcConcFP();
    if (pUnresolved)
        *pUnresolved = result.unresolved;
    std::vector<double> out;
    for (size_t i = 0; i < parts.size(); ++i)
        out.push_back(sample.Molecula(static_cast<int>(i)).Element(0)->Concentration());
    return out;
}

}  // namespace

TEST(FpOnModelSpectra, Probe)
{
    for (double w : {1.0, 4.0, 10.0, 30.0}) {
        const std::vector<Part> alloy{{28, 70.0 - w, 7.478}, {24, 20.0, 5.415}, {26, 5.0, 6.404}, {42, 5.0, 17.48},
                                      {74, w, 8.398}};
        for (int kind : {0, 1, 2}) {
            std::vector<int> unresolved;
            const auto c = RoundTrip(alloy, kind, &unresolved);
            std::printf("W %4.1f kind %d:", w, kind);
            for (size_t i = 0; i < c.size(); ++i)
                std::printf(" %6.3f/%5.1f", c[i], alloy[i].dPercent);
            std::printf(" unresolved %zu\n", unresolved.size());
        }
    }
    const std::vector<std::vector<Part>> others{
        {{79, 75.0, 9.713}, {47, 12.0, 22.16}, {29, 10.0, 8.048}, {30, 3.0, 8.639}},
        {{28, 55.0, 7.478}, {24, 20.0, 5.415}, {27, 1.5, 6.930}, {42, 5.0, 17.48}, {26, 18.5, 6.404}}};
    for (const auto& alloy : others)
        for (int kind : {0, 1, 2}) {
            const auto c = RoundTrip(alloy, kind);
            std::printf("kind %d:", kind);
            for (size_t i = 0; i < c.size(); ++i)
                std::printf(" %6.3f/%5.1f", c[i], alloy[i].dPercent);
            std::printf("\n");
        }
}
