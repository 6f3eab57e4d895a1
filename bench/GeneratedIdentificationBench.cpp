// Identification of a measured-like 2048-channel spectrum that the engine did not make: the independent
// generator's tube, sample and detector, a dozen elements, a quadratic energy scale, Poisson counting.
#include "engine/CMaterial.h"

#include "SpectrumGenerator.h"

#include <benchmark/benchmark.h>

namespace {

void BM_IdentifyGeneratedDozenElements(benchmark::State& state)
{
    GeneratorSetup setup;
    setup.quadKeV = 1.5e-7;   // the scale bends by 0.6 keV at its end
    // A multi-element sample: light, transition and heavy elements, K and L series.
    const std::vector<std::pair<int, double>> composition = {
        {19, 0.03}, {20, 0.05}, {22, 0.04}, {24, 0.12}, {25, 0.03}, {26, 0.35},
        {28, 0.10}, {29, 0.08}, {30, 0.06}, {42, 0.04}, {50, 0.05}, {82, 0.05}};
    const SpectrumGenerator generator(setup);
    const CSpectrumItem spectrum = generator.Count(generator.Expect(composition).total, 1);
    CIdentificationSetup device;
    device.nAnodeZ = setup.anodeZ;
    device.dScatterAngle = setup.incidenceDeg + setup.takeOffDeg;
    device.dFwhm = setup.fwhmAtMnKaKeV;
    device.dReferenceEnergy = 5.895;
    size_t found = 0;
    for (auto _ : state) {
        const auto reported = CMaterial::Identify(spectrum, device);
        found = reported.size();
        benchmark::DoNotOptimize(reported.data());
    }
    state.counters["elements"] = static_cast<double>(found);
}
BENCHMARK(BM_IdentifyGeneratedDozenElements)->Unit(benchmark::kMillisecond);

}  // namespace
