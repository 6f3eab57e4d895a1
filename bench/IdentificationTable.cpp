// The generator's identification table: every laboratory and harder sample under each operator condition
// (or the conditions whose indices are given), found, missed and false elements per composition. With -t
// (or -T) the detector's peaks carry the typical (or strong) low-energy tail and shelf of silicon detectors;
// with -x the indices are of the extra conditions, those beyond the operator conditions. With -s OFFSET_EV
// GAIN_PERCENT each spectrum is analysed with its scale stated off by that much, as a drifted scale is.
#include "IdentificationTally.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    std::vector<LabSample> samples = LabSamples();
    samples.insert(samples.end(), HardSamples().begin(), HardSamples().end());
    bool extra = false;
    for (int i = 1; i < argc; ++i)
        extra = extra || std::strcmp(argv[i], "-x") == 0;
    const std::vector<GeneratorCondition>& conditions = extra ? ExtraConditions() : OperatorConditions();
    std::vector<size_t> chosen;
    int tails = 0;   // 0 none, 1 typical, 2 strong
    IdentificationTally::ScaleError error;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-s") == 0 && i + 2 < argc) {
            error.offsetKeV = std::atof(argv[i + 1]) / 1000.0;
            error.gain = std::atof(argv[i + 2]) / 100.0;
            i += 2;
        } else if (std::strcmp(argv[i], "-t") == 0 || std::strcmp(argv[i], "-T") == 0)
            tails = argv[i][1] == 't' ? 1 : 2;
        else if (std::strcmp(argv[i], "-x") != 0)
            chosen.push_back(static_cast<size_t>(std::atoi(argv[i])));
    }
    if (chosen.empty())
        for (size_t i = 0; i < conditions.size(); ++i)
            chosen.push_back(i);
    for (size_t i : chosen) {
        if (i >= conditions.size()) {
            std::fprintf(stderr, "no condition %zu (0-%zu)\n", i, conditions.size() - 1);
            return 2;
        }
        GeneratorCondition condition = conditions[i];
        if (tails > 0)
            condition.setup = condition.setup.Tailed(tails == 2);
        IdentificationTally::Of(condition, samples, error);
        std::printf("\n");
    }
    return 0;
}
