// Element identification of one 2048-channel spectrum over the trial elements Z 11..92.
#include "engine/CMaterial.h"
#include "engine/CMaterialSpectrum.h"
#include "tests/engine/SyntheticSpectrum.h"

#include <benchmark/benchmark.h>

namespace {

// Tube incidence + detector take-off of the modelled device, as the request reads them.
const double kScatterAngle = CDeviceParams{}.tube.dIncidenceAngle + CDeviceParams{}.detector.dTakeOffAngle;

void BM_IdentifySteel(benchmark::State& state)
{
    const CSpectrumItem spectrum = SyntheticSpectrum::Make({{26, 0.70}, {24, 0.18}, {28, 0.10}, {25, 0.02}}, 1);
    for (auto _ : state) {
        const auto found = CMaterial::Identify(spectrum, CIdentificationSetup::Of(CDeviceParams{}));
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_IdentifySteel)->Unit(benchmark::kMillisecond);

} // namespace
