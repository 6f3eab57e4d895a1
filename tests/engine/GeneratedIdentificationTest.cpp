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
