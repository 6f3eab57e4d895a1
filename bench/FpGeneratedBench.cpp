// Fundamental-parameters concentrations of a ten-element alloy from spectra the engine did not make:
// the xraylib-based generator's counts with Poisson noise under three conditions, each window measured
// in them as the analysis measures it.
#include "bench/TenElementAlloy.h"
#include "engine/CDevice.h"

#include "SpectrumGenerator.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

const std::vector<TenElementAlloy>& kAlloy = TenElementAlloy::Analytes();

struct Setting {
    double dKv;
    bool bVacuum;
};
const std::vector<Setting> kSettings{{40.0, false}, {25.0, false}, {12.0, true}};

// The device with the generator's detector, one measured mode per setting, and the element list
// measured in them (whole windows), as the calculation server prepares a request. The generator sets
// each spectrum's tube current so that the detector takes its fixed input rate; the modes are given
// those currents (in their ratio: the sum to 100 % takes the common factor), as a measurement records
// the current it was made at. Without them every mode would claim one current, and the elements of
// each mode would come out in the ratio of the real currents.
void Prepare(CDevice& device, GeneratorSetup setup)
{
    std::vector<std::pair<int, double>> composition;
    for (const TenElementAlloy& a : kAlloy)
        composition.push_back({a.z, a.dFraction});
    std::vector<SpectrumGenerator::Expected> expected;
    for (const Setting& s : kSettings) {
        setup.voltageKv = s.dKv;
        setup.vacuum = s.bVacuum;
        expected.push_back(SpectrumGenerator(setup).Expect(composition));
    }
    for (size_t i = 0; i < kSettings.size(); ++i) {
        const double microamps = 100.0 * expected[i].current / expected[0].current;
        CMeasureCondition c(1, kSettings[i].dKv, microamps, 0, setup.liveTimeS);
        c.m_nAtmosphere = kSettings[i].bVacuum ? 1 : 0;
        c.m_dGain = setup.gainKeV;
        c.m_dZero = setup.zeroKeV;
        device.m_conditionList.push_back(c);
    }
    device.m_spectrum.SetMeasureConditions(device.m_conditionList, device.m_filterList);
    for (size_t i = 0; i < kSettings.size(); ++i) {
        setup.voltageKv = kSettings[i].dKv;
        setup.vacuum = kSettings[i].bVacuum;
        const CSpectrumItem counted = SpectrumGenerator(setup).Count(expected[i].total, unsigned(i + 1));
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
    // Every analyte's result, mass percent; TenElementAlloy holds what the sample is made of.
    for (size_t k = 0; k < kAlloy.size(); ++k) {
        const CElement& element = *device.m_sample.Molecula(int(k)).Element(0);
        state.counters[std::string(element.Symbol()) + " %"] = element.Concentration();
    }
}
BENCHMARK(BM_CalcConcFP_TenElementsGeneratedSpectra)->Unit(benchmark::kMillisecond);

}  // namespace
