// Fundamental-parameters concentrations of a ten-element alloy from spectra the engine did not make:
// the xraylib-based generator's counts with Poisson noise under three conditions, each window measured
// in them as the analysis measures it.
#include "engine/CDevice.h"

#include "SpectrumGenerator.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

struct Analyte {
    int z;
    double dFraction;
    double dLow, dHigh;  // keV
    int nMode;
};

// The analytical line's window (Ka, W La) under the condition that excites it best: 40 kV for Mo and
// the heavy lines, 25 kV for the iron group, 12 kV in vacuum for Ti and V.
const std::vector<Analyte> kAlloy{{22, 0.02, 4.36, 4.66, 2},  {23, 0.01, 4.80, 5.10, 2},  {24, 0.18, 5.26, 5.56, 1},
                                  {25, 0.02, 5.75, 6.05, 1},  {26, 0.60, 6.25, 6.55, 1}, {27, 0.01, 6.78, 7.08, 1},
                                  {28, 0.10, 7.33, 7.63, 1}, {29, 0.02, 7.90, 8.20, 0},  {42, 0.03, 17.3, 17.6, 0},
                                  {74, 0.01, 8.25, 8.55, 0}};

struct Setting {
    double dKv;
    bool bVacuum;
};
const std::vector<Setting> kSettings{{40.0, false}, {25.0, false}, {12.0, true}};

// The device with the generator's detector, one measured mode per setting, and the element list
// measured in them (whole windows), as the calculation server prepares a request.
void Prepare(CDevice& device, GeneratorSetup setup)
{
    std::vector<std::pair<int, double>> composition;
    for (const Analyte& a : kAlloy)
        composition.push_back({a.z, a.dFraction});
    for (const Setting& s : kSettings) {
        CMeasureCondition c(1, s.dKv, 100.0, 0, setup.liveTimeS);
        c.m_nAtmosphere = s.bVacuum ? 1 : 0;
        c.m_dGain = setup.gainKeV;
        c.m_dZero = setup.zeroKeV;
        device.m_conditionList.push_back(c);
    }
    device.m_spectrum.SetMeasureConditions(device.m_conditionList, device.m_filterList);
    for (size_t i = 0; i < kSettings.size(); ++i) {
        setup.voltageKv = kSettings[i].dKv;
        setup.vacuum = kSettings[i].bVacuum;
        const SpectrumGenerator generator(setup);
        const CSpectrumItem counted = generator.Count(generator.Expect(composition).total, unsigned(i + 1));
        const CSpectrumItem::Channels counts = counted.ReadCounts();
        device.m_spectrum.SetChannelData(int(i), std::vector<double>(counts.begin(), counts.end()));
    }
    std::vector<CElement> entries(kAlloy.size());
    for (size_t k = 0; k < kAlloy.size(); ++k) {
        entries[k].Initialize(kAlloy[k].z);
        entries[k].m_dRangeLow = kAlloy[k].dLow;
        entries[k].m_dRangeHigh = kAlloy[k].dHigh;
        entries[k].m_nMode = kAlloy[k].nMode;
    }
    device.m_spectrum.CalcIntensities(entries, true, 0);
    device.m_sample.m_entries = entries;
    device.m_sample.SetMoleculesFromElementList();
}

void BM_CalcConcFP_TenElementsGeneratedSpectra(benchmark::State& state)
{
    const GeneratorSetup setup;
    CDeviceParams params;
    params.detector.dPeakEnergy = 5.895;
    params.detector.dPeakResolution = setup.fwhmAtMnKaKeV;
    CDevice device{params};
    Prepare(device, setup);
    for (auto _ : state) {
        device.CalcConcFP();
        benchmark::DoNotOptimize(device.m_sample.Molecula(4).Element(0)->Concentration());
    }
    state.counters["Fe %"] = device.m_sample.Molecula(4).Element(0)->Concentration();
    state.counters["Cr %"] = device.m_sample.Molecula(2).Element(0)->Concentration();
    state.counters["W %"] = device.m_sample.Molecula(9).Element(0)->Concentration();
}
BENCHMARK(BM_CalcConcFP_TenElementsGeneratedSpectra)->Unit(benchmark::kMillisecond);

}  // namespace
