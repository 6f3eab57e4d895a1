// Identification judged on spectra the engine did not make: the xraylib-based generator's tube, sample
// and detector, counted at laboratory rates.
#include "IdentificationTally.h"

#include "engine/CMaterial.h"
#include "SpectrumGenerator.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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

namespace {

const LabSample* Sample(const std::string& name)
{
    for (const std::vector<LabSample>* list : {&LabSamples(), &HardSamples()})
        for (const LabSample& s : *list)
            if (name == s.name)
                return &s;
    return nullptr;
}

// The peaks-search request's identification of a generated spectrum reports element nZ.
bool Reports(const CSpectrumItem& spectrum, const GeneratorSetup& setup, int nZ)
{
    CIdentificationSetup device;
    device.nAnodeZ = setup.anodeZ;
    device.dScatterAngle = setup.incidenceDeg + setup.takeOffDeg;
    device.dTubeTakeOff = setup.tubeTakeOffDeg;
    device.dFwhm = setup.fwhmAtMnKaKeV;
    device.dReferenceEnergy = 5.895;
    const std::vector<CFoundElement> found = CMaterial::Found(CMaterial::Identify(spectrum, device));
    return std::any_of(found.begin(), found.end(), [nZ](const CFoundElement& f) { return f.nZ == nZ; });
}

}  // namespace

// A sample that holds the anode's element adds its own lines to the tube's scattered ones: under Mo, W
// and Ag anodes the element is reported where the sample holds it (5 % Mo in a steel, 90 % W, 45 % Ag)
// and not where only the tube's lines are scattered (light, heavy and Sn-Pb matrices).
TEST(GeneratedIdentification, TheAnodesElementIsReportedWhereTheSampleHoldsIt)
{
    struct Case {
        int nCondition;
        const char* sample;
        bool bHolds;
    };
    const Case cases[] = {
        {3, "high-speed steel", true},        {3, "Co-Cr-Mo implant alloy", true}, {3, "zinc die-casting alloy", false},
        {3, "Co-Cr-W alloy", false},          {3, "gypsum Sr 1 %", false},         {4, "tungsten heavy alloy", true},
        {4, "leaded brass", false},           {4, "18 carat gold", false},         {5, "Ag-Cu-Zn-Sn braze", true},
        {5, "tin-lead solder", false},        {5, "leaded brass", false},
    };
    for (const Case& c : cases) {
        const LabSample* sample = Sample(c.sample);
        ASSERT_NE(sample, nullptr) << c.sample;
        const GeneratorSetup setup = OperatorConditions()[c.nCondition].For(*sample);
        const SpectrumGenerator generator(setup);
        const std::vector<double> expected = generator.Expect(sample->composition, sample->arealDensityGcm2).total;
        for (unsigned seed = 1; seed <= 2; ++seed)
            EXPECT_EQ(Reports(generator.Count(expected, seed), setup, setup.anodeZ), c.bHolds)
                << OperatorConditions()[c.nCondition].name << ", " << c.sample << ", seed " << seed;
    }
}

// Molybdenum's 4d subshell is half filled: its Lb2 (L3-N5) and Lg1 (L2-N4) lines are half as strong as
// the table's shares for a filled one. Modelled at the full share, the missing Lb2 held the Mo L series
// down and S Ka (15 eV from Mo La) took the rest of the Mo La peak: Mo steels and alloys under a W or Mo
// tube showed sulphur they do not hold.
TEST(GeneratedIdentification, NoSulphurOnTheMolybdenumLLinesOfAMolybdenumAlloy)
{
    for (const auto& [condition, name] : {std::pair{4, "high-speed steel"}, std::pair{4, "Co-Cr-Mo implant alloy"},
                                          std::pair{3, "Ni-Mo-Cr-W alloy"}}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        const GeneratorSetup setup = OperatorConditions()[condition].For(*sample);
        const SpectrumGenerator generator(setup);
        const std::vector<double> expected = generator.Expect(sample->composition, sample->arealDensityGcm2).total;
        for (unsigned seed = 1; seed <= 2; ++seed)
            EXPECT_FALSE(Reports(generator.Count(expected, seed), setup, 16)) << name << ", seed " << seed;
    }
}
