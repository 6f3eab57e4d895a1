// The shell's whole processing chain on one 2048-channel spectrum: escape, sum, background, filter.
#include "physics/CDigitalFilter.h"
#include "physics/CSpectrumItem.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

CSpectrumItem SteelSpectrum()
{
    CSpectrumItem item;
    item.m_dLiveTime = 100.0;
    const double lines[][2] = {{5.41, 2e4}, {5.95, 3e3}, {6.40, 8e4}, {7.06, 1.2e4}, {7.48, 1e4}, {20.2, 5e3}};
    for (int i = 0; i < CSpectrumItem::kChannels; ++i) {
        double v = 300.0 * std::exp(-i / 900.0);
        for (const auto& line : lines) {
            const double x = (i - line[0] / 0.01) / 7.0;
            v += line[1] * std::exp(-x * x / 2);
        }
        item.m_fCounts[i] = static_cast<float>(v);
    }
    return item;
}

void BM_ProcessingChain(benchmark::State& state)
{
    const CSpectrumItem spectrum = SteelSpectrum();
    for (auto _ : state) {
        CSpectrumItem work = spectrum;
        work.RemoveEscapePeaks();
        work.RemoveSumPeaks(1e-6);
        work.Background(30, 2.0);
        work.DigitalFilter();
        benchmark::DoNotOptimize(work.m_fCounts[640]);
    }
}
BENCHMARK(BM_ProcessingChain)->Unit(benchmark::kMillisecond);

void BM_RemoveSumPeaks(benchmark::State& state)
{
    const CSpectrumItem spectrum = SteelSpectrum();
    for (auto _ : state) {
        CSpectrumItem work = spectrum;
        work.RemoveSumPeaks(1e-6);
        benchmark::DoNotOptimize(work.m_fCounts[1280]);
    }
}
BENCHMARK(BM_RemoveSumPeaks)->Unit(benchmark::kMicrosecond);

// The pile-up spectrum's self-convolution over n channels: the fitted growth shows N log N.
void BM_SelfConvolution(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<double> rates(n), out(n);
    for (std::size_t i = 0; i < n; ++i)
        rates[i] = 1e-4 * (1.0 + std::exp(-std::pow((double(i) - 0.3 * n) / 7.0, 2.0)));
    for (auto _ : state) {
        CDigitalFilter::SelfConvolution(rates, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_SelfConvolution)->RangeMultiplier(4)->Range(256, 16384)->Complexity(benchmark::oNLogN)->Unit(benchmark::kMicrosecond);

} // namespace
