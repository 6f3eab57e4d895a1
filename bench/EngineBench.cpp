// CalcConcFP of a ten-element alloy measured under three conditions (secondary fluorescence on), and
// the intensities of one sample under one condition (grids, secondary terms, primary and scatter).
#include "bench/TenElementAlloy.h"
#include "engine/CDevice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const std::vector<TenElementAlloy>& kAlloy = TenElementAlloy::Analytes();

CMeasureCondition Condition(double dKv, int nAtmosphere)
{
    CMeasureCondition c(1, dKv, 100.0, 0, 100.0);
    c.m_nAtmosphere = nAtmosphere;
    return c;
}

void Excite(CSample& sample, const CMeasureCondition& c)
{
    sample.BuildElementList();
    sample.SetSelectSource(1);
    sample.SetAtmosphere(c.m_nAtmosphere);
    sample.SetAnodeVoltage(c.m_dVoltage);
    sample.SetAnodeCurrent(c.m_dCurrent);
    sample.SelectFilter(c.m_nFilter);
    sample.CalcLines(true);
    sample.CalcIntensities();
}

// The alloy with each window measured in its model spectrum, as the analysis measures it.
void PrepareAlloy(CDevice& device)
{
    CSample& sample = device.m_sample;
    sample.SetMoleculaCount(static_cast<int>(kAlloy.size()));
    for (size_t k = 0; k < kAlloy.size(); ++k) {
        CMolecula& m = sample.Molecula(static_cast<int>(k));
        m.SetElementCount(1);
        m.Element(0)->Initialize(kAlloy[k].z);
        m.Element(0)->m_dRangeLow = kAlloy[k].dLow;
        m.Element(0)->m_dRangeHigh = kAlloy[k].dHigh;
        m.Element(0)->m_nMode = kAlloy[k].nMode;
        m.m_dConcentration = kAlloy[k].dFraction;
    }
    device.m_conditionList = {Condition(40.0, 0), Condition(25.0, 0), Condition(12.0, 1)};
    device.CalcSpectrumModel();
    std::vector<CElement> entries;
    for (size_t k = 0; k < kAlloy.size(); ++k)
        entries.push_back(*sample.Molecula(static_cast<int>(k)).Element(0));
    device.m_spectrum.CalcIntensities(entries, true, 0);
    for (size_t k = 0; k < kAlloy.size(); ++k)
        sample.Molecula(static_cast<int>(k)).Element(0)->m_dIntensity2 = entries[k].m_dIntensity2;
}

void BM_CalcConcFP_TenElementsThreeConditions(benchmark::State& state)
{
    CDevice device{CDeviceParams{}};
    PrepareAlloy(device);
    for (auto _ : state) {
        device.CalcConcFP();
        benchmark::DoNotOptimize(device.m_sample.Molecula(4).m_dConcentration);
    }
    state.counters["Fe %"] = device.m_sample.Molecula(4).m_dConcentration * 100.0;
}
BENCHMARK(BM_CalcConcFP_TenElementsThreeConditions)->Unit(benchmark::kMillisecond);

void BM_ModelIntensitiesOneCondition(benchmark::State& state)
{
    CDevice device{CDeviceParams{}};
    PrepareAlloy(device);
    const CMeasureCondition condition = Condition(40.0, 0);
    for (auto _ : state) {
        CSample sample = device.m_sample;
        Excite(sample, condition);
        sample.CalcOverlaps(device.m_detector);
        benchmark::DoNotOptimize(sample.Element(0).m_dModelIntensity);
    }
}
BENCHMARK(BM_ModelIntensitiesOneCondition)->Unit(benchmark::kMillisecond);

}  // namespace
