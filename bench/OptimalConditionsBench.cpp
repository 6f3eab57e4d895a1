// One optimal-conditions search for five elements over the tube's 5..50 kV range.
#include "engine/CDevice.h"
#include "physics/CMolecula.h"

#include <benchmark/benchmark.h>

namespace {

void BM_OptimalConditionsFiveElements(benchmark::State& state)
{
    const int elements[] = {24, 26, 28, 29, 42};
    for (auto _ : state) {
        // The device and its sample are rebuilt inside the timed loop, so each iteration measures
        // construction and sample setup along with the search, and no iteration starts from the
        // condition list an earlier one filled.
        CDevice device{CDeviceParams{}};
        device.m_nMinVoltage = 5;
        device.m_nMaxVoltage = 50;
        device.m_sample.SetMoleculaCount(5);
        // Each of the five compounds holds one element at concentration 0.2, so the shares add up
        // to 1.0.
        for (int i = 0; i < 5; ++i) {
            CMolecula& compound = device.m_sample.Molecula(i);
            compound.SetElementCount(1);
            compound.Element(0)->Initialize(elements[i]);
            compound.m_dConcentration = 0.2;
        }
        device.CalcOptimalConditions();
        benchmark::DoNotOptimize(device.m_conditionList.data());
    }
}
BENCHMARK(BM_OptimalConditionsFiveElements)->Unit(benchmark::kMillisecond);

} // namespace
