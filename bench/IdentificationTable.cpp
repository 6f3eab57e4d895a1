// The generator's identification table: every laboratory and harder sample under each operator condition
// (or the conditions whose indices are given), found, missed and false elements per composition.
#include "IdentificationTally.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    std::vector<LabSample> samples = LabSamples();
    samples.insert(samples.end(), HardSamples().begin(), HardSamples().end());
    const std::vector<GeneratorCondition>& conditions = OperatorConditions();
    std::vector<size_t> chosen;
    for (int i = 1; i < argc; ++i)
        chosen.push_back(static_cast<size_t>(std::atoi(argv[i])));
    if (chosen.empty())
        for (size_t i = 0; i < conditions.size(); ++i)
            chosen.push_back(i);
    for (size_t i : chosen) {
        if (i >= conditions.size()) {
            std::fprintf(stderr, "no condition %zu (0-%zu)\n", i, conditions.size() - 1);
            return 2;
        }
        IdentificationTally::Of(conditions[i], samples);
        std::printf("\n");
    }
    return 0;
}
