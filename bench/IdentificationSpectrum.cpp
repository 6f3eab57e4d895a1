// One spectrum of the generator's identification table, reported in full: under an operator condition (or
// an extra one, -x; with the detector's typical or strong tails, -t or -T) the first sample whose name holds
// the given text, counted with one noise seed (1 unless given), and what the identification reports for it:
// each element with its fitted counts, its significance in the fit and at its own peak, and the energy of
// its principal line. The table's misses and false elements are looked into with it. With -s OFFSET_EV
// GAIN_PERCENT the spectrum is analysed with its scale stated off by that much.
#include "IdentificationTally.h"
#include "SpectrumGenerator.h"
#include "engine/CMaterial.h"
#include "physics/CElement.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    bool extra = false;
    int tails = 0;   // 0 none, 1 typical, 2 strong
    IdentificationTally::ScaleError error;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-s") == 0 && i + 2 < argc) {
            error.offsetKeV = std::atof(argv[i + 1]) / 1000.0;
            error.gain = std::atof(argv[i + 2]) / 100.0;
            i += 2;
        } else if (std::strcmp(argv[i], "-x") == 0)
            extra = true;
        else if (std::strcmp(argv[i], "-t") == 0 || std::strcmp(argv[i], "-T") == 0)
            tails = argv[i][1] == 't' ? 1 : 2;
        else
            rest.push_back(argv[i]);
    }
    if (rest.size() < 2) {
        std::fprintf(stderr, "usage: %s [-x] [-t|-T] [-s offset-eV gain-%%] condition sample-name-part [seed]\n",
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
        return 0;
    }
    std::fprintf(stderr, "no sample named like \"%s\"\n", rest[1]);
    return 2;
}
