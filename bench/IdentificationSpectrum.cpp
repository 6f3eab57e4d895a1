// One spectrum of the generator's identification table, reported in full: under an operator condition (or
// an extra one, -x; with the detector's typical or strong tails, -t or -T) the first sample whose name holds
// the given text, counted with one noise seed (1 unless given), and what the identification reports for it:
// each element with its fitted counts, its significance in the fit and at its own peak, and the energy of
// its principal line. The table's misses and false elements are looked into with it. With -s OFFSET_EV
// GAIN_PERCENT the spectrum is analysed with its scale stated off by that much. With -v each element of the
// sample is shown at its most telling peak: its own expected counts within a FWHM about that peak's top,
// everything else expected there, and the net counts over the deviation of the total (what a fit that
// knew every neighbour exactly could see).
#include "DetectorResponse.h"
#include "IdentificationTally.h"
#include "SpectrumGenerator.h"
#include "engine/CMaterial.h"
#include "physics/CElement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Visibility {
    double energyKeV = 0.0;
    double own = 0.0;
    double rest = 0.0;
    double Ratio() const { return own / std::sqrt(std::fmax(1.0, own + rest)); }
};

// The element's peak (a local top of its own counts) whose counts within a FWHM stand furthest above the
// deviation of all counts there.
Visibility BestPeak(const GeneratorSetup& setup, const std::vector<double>& own, const std::vector<double>& total)
{
    const DetectorResponse detector(setup);
    Visibility best;
    const int n = static_cast<int>(own.size());
    for (int c = 1; c + 1 < n; ++c) {
        if (own[c] <= 0.0 || own[c] < own[c - 1] || own[c] < own[c + 1])
            continue;
        const double e = setup.Energy(c);
        const double half = 0.5 * detector.FwhmKeV(e);
        Visibility v;
        v.energyKeV = e;
        for (int k = 0; k < n; ++k)
            if (std::fabs(setup.Energy(k) - e) <= half) {
                v.own += own[k];
                v.rest += total[k] - own[k];
            }
        if (v.Ratio() > best.Ratio())
            best = v;
    }
    return best;
}

void PrintVisibility(const GeneratorSetup& setup, const LabSample& sample, const SpectrumGenerator::Expected& counts)
{
    std::printf("\n%-4s %8s %10s %12s %12s %8s\n", "", "wt %", "peak keV", "own", "rest", "net/dev");
    for (const auto& [z, fraction] : sample.composition) {
        const auto it = counts.element.find(z);
        if (it == counts.element.end())
            continue;
        const Visibility v = BestPeak(setup, it->second, counts.total);
        CElement element;
        element.Initialize(z);
        std::printf("%-4s %8.2f %10.3f %12.0f %12.0f %8.1f\n", std::string(element.Symbol()).c_str(),
                    100.0 * fraction, v.energyKeV, v.own, v.rest, v.Ratio());
    }
}

}   // namespace

int main(int argc, char** argv)
{
    bool extra = false;
    bool visibility = false;
    int tails = 0;   // 0 none, 1 typical, 2 strong
    IdentificationTally::ScaleError error;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-s") == 0 && i + 2 < argc) {
            error.offsetKeV = std::atof(argv[i + 1]) / 1000.0;
            error.gain = std::atof(argv[i + 2]) / 100.0;
            i += 2;
        } else if (std::strcmp(argv[i], "-v") == 0)
            visibility = true;
        else if (std::strcmp(argv[i], "-x") == 0)
            extra = true;
        else if (std::strcmp(argv[i], "-t") == 0 || std::strcmp(argv[i], "-T") == 0)
            tails = argv[i][1] == 't' ? 1 : 2;
        else
            rest.push_back(argv[i]);
    }
    if (rest.size() < 2) {
        std::fprintf(stderr, "usage: %s [-x] [-t|-T] [-s offset-eV gain-%%] [-v] condition sample-name-part [seed]\n",
                     argv[0]);
        return 2;
    }
    const std::vector<GeneratorCondition>& conditions = extra ? ExtraConditions() : OperatorConditions();
    const size_t index = static_cast<size_t>(std::atoi(rest[0]));
    if (index >= conditions.size()) {
        std::fprintf(stderr, "no condition %zu (0-%zu)\n", index, conditions.size() - 1);
        return 2;
    }
    GeneratorCondition condition = conditions[index];
    if (tails > 0)
        condition.setup = condition.setup.Tailed(tails == 2);
    const unsigned seed = rest.size() > 2 ? static_cast<unsigned>(std::atoi(rest[2])) : 1u;
    std::vector<LabSample> samples = LabSamples();
    samples.insert(samples.end(), HardSamples().begin(), HardSamples().end());
    for (const LabSample& sample : samples) {
        if (!std::strstr(sample.name, rest[1]))
            continue;
        const GeneratorSetup setup = condition.For(sample);
        const SpectrumGenerator generator(setup);
        const SpectrumGenerator::Expected counts = generator.Expect(sample.composition, sample.arealDensityGcm2);
        std::printf("%s, %s, seed %u\n%-4s %12s %12s %12s %10s\n", condition.name, sample.name, seed, "", "counts",
                    "significance", "own peak", "keV");
        for (const CIdentificationFit::Reported& r :
             CMaterial::Identify(IdentificationTally::Misstated(generator.Count(counts.total, seed), error),
                                 IdentificationTally::Device(setup))) {
            CElement element;
            element.Initialize(r.nZ);
            std::printf("%-4s %12.0f %12.2f %12.2f %10.3f\n", std::string(element.Symbol()).c_str(), r.dCounts,
                        r.dSignificance, r.dOwnPeak, r.dEnergy);
        }
        if (visibility)
            PrintVisibility(setup, sample, counts);
        return 0;
    }
    std::fprintf(stderr, "no sample named like \"%s\"\n", rest[1]);
    return 2;
}
