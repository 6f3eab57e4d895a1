// Identification judged on spectra the engine did not make: the xraylib-based generator's tube, sample
// and detector, counted at laboratory rates.
#include "IdentificationTally.h"

#include "support/Sanitizers.h"

#include <gtest/gtest.h>

// Every laboratory sample under the laboratory's usual condition (the first of the operator conditions):
// at least 97 % of the sought elements are found, and at most one element that is not in the sample is
// reported per 20 spectra.
TEST(GeneratedIdentification, LaboratorySamplesFoundWithFewFalseElements)
{
    if (Sanitizers::kActive)
        GTEST_SKIP() << "a table of figures: the optimised build judges it; the sanitizers see the same code in the smaller identification tests";
    const IdentificationTally t = IdentificationTally::Of(OperatorConditions().front(), LabSamples());
    EXPECT_GE(t.found, 0.97 * t.expected);
    EXPECT_LE(t.falseElements, t.spectra / 20);
}

// An element whose lines lie beside another element's is judged by the fit of both, under the conditions
// that excite the other's series the case is about: each case's element is found in every seed.
TEST(GeneratedIdentification, ElementsBesideAnotherElementsLinesAreFound)
{
    struct Case {
        LabSample sample;
        int sought;
        std::vector<size_t> conditions;   // indices of the operator conditions
    };
    const std::vector<Case> cases = {
        // Ti Ka lies 45 eV above Ba La1, Ti Kb on Ba Lb3. At 40 and 50 kV barium's K series is excited and
        // its L series is fitted in its own amount: titanium's peak holds more than that series' freedom
        // at Ti Ka leaves open, though less than the whole series.
        {{"barium titanium silicate glass", {{56, 0.25}, {22, 0.12}, {14, 0.20}, {8, 0.43}}}, 22, {0, 2}},
        {{"barium titanate", {{56, 0.5889}, {22, 0.2053}, {8, 0.2058}}}, 22, {3, 4}},
    };
    constexpr unsigned kSeeds = 2;
    for (const Case& c : cases)
        for (size_t i : c.conditions)
            for (unsigned seed = 1; seed <= kSeeds; ++seed)
                EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[i], c.sample, seed).count(c.sought), 1u)
                    << c.sample.name << " under " << OperatorConditions()[i].name << ", seed " << seed;
}
