// Identification judged on spectra the engine did not make: the xraylib-based generator's tube, sample
// and detector, counted at laboratory rates and at the high rates where photons pile up.
#include "IdentificationTally.h"

#include "engine/CIdentificationFit.h"
#include "engine/CMaterial.h"

#include "PulseProcessor.h"
#include "SpectrumGenerator.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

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
        // At 30 kV antimony's K edge is out of reach: its La and Lb1 stand apart within the span of lead's
        // M lines, more than lead's few untabulated M lines can make.
        {{"lead with antimony", {{82, 0.95}, {51, 0.05}}}, 51, {1, 5}},
        // Sn Ka (25.27 keV) lies where Pb Lb1 + Lb1 and La + Lg1 sum: with little pile-up in the
        // spectrum it is no sum peak.
        {{"lead with antimony and tin", {{82, 0.94}, {51, 0.05}, {50, 0.01}}}, 50, {0, 2}},
        // As Ka lies 10 eV below Pb La1; As Kb stands alone between Pb Ln and Lb4, where no line of lead's L
        // series ends: arsenic shows there, more than lead's untabulated share of its L series.
        {{"lead shot Sb As", {{82, 0.96}, {51, 0.03}, {33, 0.01}}}, 33, {2, 5}},
        // W La1 lies 140 eV above Ni Kb: at 200 eV tungsten is told from nickel's flank only with the lines
        // as wide as the detector makes them, a width found on Ni Ka over a continuum that is nowhere
        // below nothing.
        {{"Ni-Cr alloy W 4 %", {{28, 0.76}, {24, 0.20}, {74, 0.04}}}, 74, {4}},
        // Pr La lies on La Lb1 beside the strongest peak, Ce La, itself between La La and Lb1: no one series
        // makes that blend, whose width is the detector's nominal one, not the narrowest sought. Pr Lb1 lies
        // between La Lb2 and Ce Lb2, among the weak L1 lines of both, whose uncertain rates are no
        // uncertainty of each channel there: praseodymium shows by it under a 140 eV detector too.
        {{"rare-earth polishing powder", {{58, 0.53}, {57, 0.256}, {59, 0.03}, {9, 0.014}, {8, 0.17}}}, 59, {0, 1}},
    };
    constexpr unsigned kSeeds = 2;
    for (const Case& c : cases)
        for (size_t i : c.conditions)
            for (unsigned seed = 1; seed <= kSeeds; ++seed)
                EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[i], c.sample, seed).count(c.sought), 1u)
                    << c.sample.name << " under " << OperatorConditions()[i].name << ", seed " << seed;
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

// What the peaks-search request reports in the sample's spectrum under an operator condition, for seeds
// 1..nSeeds (element k-1 for seed k): the noise-free spectrum is made once and counted with each.
std::vector<std::set<int>> ReportedBySeed(const LabSample& sample, int nCondition, unsigned nSeeds)
{
    const GeneratorSetup setup = OperatorConditions()[nCondition].For(sample);
    const SpectrumGenerator generator(setup);
    const std::vector<double> expected = generator.Expect(sample.composition, sample.arealDensityGcm2).total;
    std::vector<std::set<int>> reported;
    for (unsigned seed = 1; seed <= nSeeds; ++seed)
        reported.push_back(IdentificationTally::Reported(generator.Count(expected, seed), setup));
    return reported;
}

// The same for a sample of the laboratory or hard samples, by name.
std::vector<std::set<int>> ReportedBySeed(const char* name, int nCondition, unsigned nSeeds)
{
    const LabSample* sample = Sample(name);
    if (!sample) {
        ADD_FAILURE() << "no sample " << name;
        return {};
    }
    return ReportedBySeed(*sample, nCondition, nSeeds);
}

}  // namespace

// An element whose strongest line lies on a candidate's L2 line, a shoulder of a stronger neighbour with no
// peak of its own, is tried by the fit in that candidate's place: the candidate's L2 group, free against its
// L3 group, would take the shoulder alone. Pr La1 lies on La Lb1 beside Nd La1, and Nd Ll with the Fe Ka
// escape makes a peak at La La1: praseodymium is found and lanthanum not reported, under a chromium tube
// whose lines excite neither (detector tails on) and under a 200 eV detector.
TEST(GeneratedIdentification, AShoulderOnACandidatesFreedLineIsTriedInItsPlace)
{
    const LabSample* magnet = Sample("NdFeB magnet");
    ASSERT_NE(magnet, nullptr);
    for (const auto& [index, tailed] : {std::pair<size_t, bool>{0, true}, {5, false}}) {
        GeneratorCondition condition = ExtraConditions()[index];
        if (tailed)
            condition.setup = condition.setup.Tailed(false);
        for (unsigned seed = 1; seed <= 2; ++seed) {
            const std::set<int> found = IdentificationTally::Found(condition, *magnet, seed);
            EXPECT_EQ(found.count(59), 1u) << condition.name << ", seed " << seed;
            EXPECT_EQ(found.count(57), 0u) << condition.name << ", seed " << seed;
        }
    }
}

// As Ka lies 7 eV below Pb La1 and As Kb on Rn La1: radon takes As Kb in the forward selection, and
// lead's La, fitted before arsenic, holds its Ka. Once radon is explained by lead's series, arsenic's
// series alone against lead as fitted gains less than a scan's margin, yet the fit of both finds it at
// six to eight standard deviations: it is judged by that fit (a 200 eV detector at 5000 counts a second,
// the seeds in which it was lost).
TEST(GeneratedIdentification, ACandidateWhoseNextLineAnExplainedElementHeldIsJudgedByTheFit)
{
    const LabSample* shot = Sample("lead shot Sb As");
    ASSERT_NE(shot, nullptr);
    const GeneratorCondition& condition = ExtraConditions()[5];
    for (unsigned seed : {2u, 3u, 4u}) {
        const std::set<int> found = IdentificationTally::Found(condition, *shot, seed);
        EXPECT_EQ(found.count(33), 1u) << "seed " << seed;
        EXPECT_EQ(found.count(86), 0u) << "seed " << seed;
    }
}

// At 50 kV lanthanum's and cerium's K series are the principal ones, with some twentieth of the counts of
// their L series. Each series is fitted in its own amount, so the tables' relative intensities tie a K
// peak's height to the other K lines only (to kTableIntensityError): taken as a weak line of the L series,
// its height free to a factor two, a major element read barely above the threshold, and a minor one
// (praseodymium, 3 %) below it. Each is well clear of the threshold: two peaks known to 5 % alone allow
// some 28 standard deviations.
TEST(GeneratedIdentification, AKSeriesBesideItsStrongerLSeriesIsJudgedAsASeriesOfItsOwn)
{
    const LabSample* sample = Sample("rare-earth polishing powder");
    ASSERT_NE(sample, nullptr);
    const GeneratorSetup setup = OperatorConditions()[2].For(*sample);
    const SpectrumGenerator generator(setup);
    const std::vector<double> expected = generator.Expect(sample->composition, sample->arealDensityGcm2).total;
    for (unsigned seed = 1; seed <= 2; ++seed) {
        std::map<int, double> significance;
        for (const CIdentificationFit::Reported& r :
             CMaterial::Identify(generator.Count(expected, seed), IdentificationTally::Device(setup)))
            significance[r.nZ] = r.dSignificance;
        for (int z : {57, 58, 59})
            EXPECT_GT(significance[z], 10.0) << "Z " << z << ", seed " << seed;
    }
}

// A sample that holds the anode's element adds its own lines to the tube's scattered ones: under Mo, W
// and Ag anodes the element is reported where the sample holds it (5 % Mo in a steel, 90 % W, 45 % Ag,
// and 6-14 % W in a steel and in Ni and Co alloys, whose K edges and sum peaks lie among and beside the
// W L lines) and not where only the tube's lines are scattered (light, heavy, Sn-Pb and steel matrices).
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
        {4, "leaded brass", false},           {4, "18 carat gold", false},         {4, "high-speed steel", true},
        {4, "Co-Cr-W alloy", true},           {4, "Ni-Cr alloy W 10 %", true},     {4, "stainless steel 316", false},
        {4, "Ni superalloy Nb Mo", false},    {5, "Ag-Cu-Zn-Sn braze", true},
        {5, "tin-lead solder", false},        {5, "leaded brass", false},
    };
    for (const Case& c : cases) {
        const GeneratorCondition& condition = OperatorConditions()[c.nCondition];
        const std::vector<std::set<int>> reported = ReportedBySeed(c.sample, c.nCondition, 2);
        for (size_t i = 0; i < reported.size(); ++i)
            EXPECT_EQ(reported[i].count(condition.setup.anodeZ) > 0, c.bHolds)
                << condition.name << ", " << c.sample << ", seed " << i + 1;
    }
}

// Under an Ag tube at 40 kV the sample's own Ag K lines add to the tube's scattered ones, whose counts the
// continuum read on both clean sides of that narrow run predicts as surely as the tube model does. 3 % Ag
// in a tin solder puts twice the scatter predicted there: it is reported with and without the detector's
// tails, while a tin-lead solder and a gold-copper alloy, without silver, report none.
TEST(GeneratedIdentification, SilverInATinSolderAboveTheSilverTubesScatteredKLines)
{
    const LabSample goldCopper{"Au-Cu alloy", {{79, 0.75}, {29, 0.25}}};
    struct Case {
        const LabSample* sample;
        bool bHolds;
    };
    const Case cases[] = {{Sample("lead-free solder"), true}, {Sample("tin-lead solder"), false}, {&goldCopper, false}};
    for (bool tails : {false, true}) {
        GeneratorCondition condition = ExtraConditions()[6];
        if (tails)
            condition.setup = condition.setup.Tailed(false);
        for (const Case& c : cases) {
            ASSERT_NE(c.sample, nullptr);
            for (unsigned seed : {1u, 2u})
                EXPECT_EQ(IdentificationTally::Found(condition, *c.sample, seed).count(47) > 0, c.bHolds)
                    << c.sample->name << (tails ? " with tails" : "") << ", seed " << seed;
        }
    }
}

// Under a W tube the scatter of its L lines is predicted from the fitted continuum and the tube model's
// line-to-continuum ratio, which lies within 25 % of measured tube spectra. Held to a 50 % uncertainty,
// the ratio let the prediction swallow the own lines of 4-5 % W in a Ni alloy (twice the scatter's
// counts) and of 10 % W in Ta; a 1 % W alloy's L lines stay below what the model can tell from the scatter.
TEST(GeneratedIdentification, TungstenAFewPercentAboveTheTubesScatteredLines)
{
    const LabSample alloy{"Ni-Cr alloy W 5 %", {{28, 0.75}, {24, 0.20}, {74, 0.05}}};
    const std::vector<std::set<int>> reported = ReportedBySeed(alloy, 4, 3);
    for (size_t i = 0; i < reported.size(); ++i)
        EXPECT_EQ(reported[i].count(74), 1u) << "seed " << i + 1;
}

// Under a W tube and a 200 eV detector with tails, the L lines of 1-4 % W in a Ni alloy stay within the
// scatter's uncertainty, and its M lines tell: they stand well above the most the tube's M lines scattered
// may make. False candidates kept in the fit until judged (Pm and Gd, their La on the Cr K lines; Au) span
// the W M run with their M series, whose untabulated lines hold a share of their few M counts: far too few
// to make that excess, they leave the M lines to judge tungsten by.
TEST(GeneratedIdentification, TungstenByItsMLinesBesideAWeakCandidatesMSpan)
{
    GeneratorCondition condition = OperatorConditions()[4];
    condition.setup = condition.setup.Tailed(false);
    for (const char* name : {"Ni-Cr alloy W 1 %", "Ni-Cr alloy W 4 %"}) {
        const LabSample* alloy = Sample(name);
        ASSERT_NE(alloy, nullptr);
        EXPECT_EQ(IdentificationTally::Found(condition, *alloy, 1).count(74), 1u) << name;
    }
}

// Once an element is explained by a stronger one's series, the counts it held go back to the fit, and the
// candidates the forward selection passed over come in again as they explain them. Not one whose strong line
// lies on a line of an element in the fit, weighed against that line already: in a lead glaze (200 eV
// detector, 25 % dead time) bismuth's M lines beside lead's are found lead's, and S Ka 38 eV below Pb Ma took
// lead's M misfit. Nor one whose strong line stood free: it had its own look. Fr La2 lies on Br Ka, which
// gold's series explains (detector tails on), and francium took that peak though its La1 beside it showed
// nothing.
TEST(GeneratedIdentification, ACandidatePassedOverStaysOutWhereItHadItsLook)
{
    struct Case {
        size_t nCondition;
        bool bTailed;
        const char* name;
        unsigned seed;
        int nZ;   // not in the sample
    };
    for (const Case& c : {Case{4, false, "lead glaze", 0, 16}, Case{4, false, "lead glaze", 1, 16},
                          Case{5, true, "palladium white gold", 2, 87}}) {
        const LabSample* sample = Sample(c.name);
        ASSERT_NE(sample, nullptr) << c.name;
        GeneratorCondition condition = OperatorConditions()[c.nCondition];
        if (c.bTailed)
            condition.setup = condition.setup.Tailed(false);
        EXPECT_EQ(IdentificationTally::Found(condition, *sample, c.seed).count(c.nZ), 0u)
            << c.name << ", seed " << c.seed;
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
        const std::vector<std::set<int>> reported = ReportedBySeed(name, condition, 2);
        for (size_t i = 0; i < reported.size(); ++i)
            EXPECT_EQ(reported[i].count(16), 0u) << name << ", seed " << i + 1;
    }
}

// Candidates whose lines share channels come in one at a time, the one whose best shape alone explains the
// most first, though the whole fit may explain the spectrum better by the other. Half a percent of Mo in a
// steel under a soft Rh beam shows only its L lines, La and Lb1 blended: one S Ka line between them took
// more of the blend than any one shape of the Mo L series, and sulphur was reported in place of molybdenum.
TEST(GeneratedIdentification, APeakTwoCandidatesShareGoesToTheOneTheWholeFitExplainsBetter)
{
    const LabSample* sample = Sample("low-alloy steel");
    ASSERT_NE(sample, nullptr);
    for (unsigned seed : {1u, 2u}) {
        const std::set<int> found = IdentificationTally::Found(ExtraConditions()[2], *sample, seed);
        EXPECT_EQ(found.count(16), 0u) << "seed " << seed;
        EXPECT_EQ(found.count(42), 1u) << "seed " << seed;
    }
}

// Candidates that share no channel with those chosen in a round join in the same round. One passed over for
// a chosen one's channels still holds its strongest peak: a smaller candidate whose strongest line lies in
// that peak took the counts there before the two were weighed against each other. Under a soft Rh beam the
// silver of a palladium white gold was passed over in the first round for a candidate whose series spans
// its L lines, and argon (Ka 27 eV below Ag La) or thorium (Ma 12 eV above it) came in alone beside it and
// left silver too little to enter at all.
TEST(GeneratedIdentification, ACandidatePassedOverInARoundKeepsItsPeakFromSmallerOnes)
{
    const LabSample* sample = Sample("palladium white gold");
    ASSERT_NE(sample, nullptr);
    GeneratorCondition condition = ExtraConditions()[2];
    condition.setup = condition.setup.Tailed(false);
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const std::set<int> found = IdentificationTally::Found(condition, *sample, seed);
        EXPECT_EQ(found.count(47), 1u) << "seed " << seed;
        EXPECT_EQ(found.count(18), 0u) << "seed " << seed;
        EXPECT_EQ(found.count(90), 0u) << "seed " << seed;
    }
}

// A line within the placements of another's makes one peak to the peak search, and the tube's scattered
// L2 lines are tied to its L3 lines as a sample element's are. Ag La lies 5 eV from Pd Lb1 and 16 eV from
// the Rh tube's Lb2 (a Sn solder at 30 kV, whose scale ends between Pd Ka2 and Ka1, so that palladium is
// judged by its L series); Cd La 14 eV below the Ag tube's Lb1 (an Ag braze under an Ag tube). The element
// is reported in every seed, and the one that took its peak when either was free is not.
TEST(GeneratedIdentification, AnElementOnAnothersOrTheTubesLineIsReportedForIt)
{
    struct Case {
        int nCondition;
        const char* sample;
        int nSought, nAbsent;
    };
    const Case cases[] = {{1, "lead-free solder", 47, 46}, {5, "Ag-Cd-Zn-Cu braze", 48, 53}};
    for (const Case& c : cases) {
        const std::vector<std::set<int>> reported = ReportedBySeed(c.sample, c.nCondition, 2);
        for (size_t i = 0; i < reported.size(); ++i) {
            EXPECT_EQ(reported[i].count(c.nSought), 1u) << c.sample << ", seed " << i + 1;
            EXPECT_EQ(reported[i].count(c.nAbsent), 0u) << c.sample << ", seed " << i + 1;
        }
    }
}

// A scattered tube line of a group the fit takes in its own amount is tied to the group's other lines:
// only what the absorption tilts between them is free. 3 % silver in a tin solder under a soft Rh beam in
// vacuum puts as many counts at Ag La as the fit gives the Rh Lb2 16 eV above it, and is silver.
TEST(GeneratedIdentification, SilverOnTheScatteredRhodiumLb2IsFound)
{
    const LabSample* sample = Sample("lead-free solder");
    ASSERT_NE(sample, nullptr);
    for (unsigned seed : {1u, 2u})
        EXPECT_EQ(IdentificationTally::Found(ExtraConditions()[2], *sample, seed).count(47), 1u) << "seed " << seed;
}

// The table holds tungsten's Ma and Mb lines only; its M2-N4 line (2.33 keV, a percent or two of the M
// series) lies on S Ka. Under a W tube tungsten is no candidate of its own, so the scattered M group
// stands for its series: a peak within that series' span holding no more than its untabulated share is
// the series' own, and a tungsten alloy shows no sulphur.
TEST(GeneratedIdentification, NoSulphurOnTheTungstenMLinesOfATungstenAlloyUnderATungstenTube)
{
    for (const char* name : {"tungsten heavy alloy", "Co-Cr-W alloy"}) {
        const std::vector<std::set<int>> reported = ReportedBySeed(name, 4, 3);
        for (size_t i = 0; i < reported.size(); ++i)
            EXPECT_EQ(reported[i].count(16), 0u) << name << ", seed " << i + 1;
    }
}

// In a tungsten heavy alloy under a W tube the W L groups hold mostly the sample's own tungsten: Ni Ka
// (7.47 keV) beside the weak W Ll (7.39 keV) is nickel, not a misfit of the scattered W L3 group.
TEST(GeneratedIdentification, NickelBesideTungstenLlInATungstenAlloyUnderATungstenTube)
{
    const std::vector<std::set<int>> reported = ReportedBySeed("tungsten heavy alloy", 4, 2);
    for (size_t i = 0; i < reported.size(); ++i) {
        EXPECT_EQ(reported[i].count(28), 1u) << "seed " << i + 1;
        EXPECT_EQ(reported[i].count(74), 1u) << "seed " << i + 1;
    }
}

namespace {

// A fast pulse processor at a high count rate, as operators set it for throughput: a 180 eV detector on
// 40 eV channels, dead for one microsecond per pulse (paralysable) and 30 % of the real time, resolving
// two pulses down to 0.1 us; rhodium tube at 50 kV, in vacuum.
GeneratorSetup HighRateSetup()
{
    GeneratorSetup s;
    s.voltageKv = 50.0;
    s.gainKeV = 0.04;
    s.fwhmAtMnKaKeV = 0.18;
    s.vacuum = true;
    s.deadTimeUs = 1.0;
    s.paralysable = true;
    s.pileUpUs = 0.1;
    s.countRate = PulseProcessor::InputRateFor(0.30, s.deadTimeUs, s.paralysable);
    return s;
}

// FWHM (keV) of the highest peak of a channel run within [low, high] keV, between its half-height
// crossings.
double PeakFwhm(const std::vector<double>& values, int nFirst, const GeneratorSetup& s, double low, double high)
{
    int top = -1;
    for (int i = 0; i < static_cast<int>(values.size()); ++i) {
        const double e = s.Energy(nFirst + i);
        if (e >= low && e <= high && (top < 0 || values[i] > values[top]))
            top = i;
    }
    if (top <= 0 || top + 1 >= static_cast<int>(values.size()))
        return 0.0;
    const double half = 0.5 * values[top];
    const auto cross = [&](int step) {
        int i = top;
        while (i + step >= 0 && i + step < static_cast<int>(values.size()) && values[i + step] > half)
            i += step;
        const int j = i + step;
        if (j < 0 || j >= static_cast<int>(values.size()))
            return double(i);
        return i + step * (values[i] - half) / (values[i] - values[j]);
    };
    return (cross(1) - cross(-1)) * s.gainKeV;
}

}  // namespace

// The detector's law FWHM² = noise² + slope * E is the generator's (silicon's Fano 0.115 and 3.65 eV a pair)
// while the nominal one the fit is given takes Fano 0.1 and 3.81 eV; both are 125 eV at Mn Ka. Granite's
// Si Ka (1.74 keV), its strongest peak, is some 6 % narrower than the nominal law says, its Fe Ka (6.4 keV)
// as wide: a law scaled by the factor found at Si Ka makes Fe Ka 7 % too narrow, one with the slope found
// between the two peaks fits both.
TEST(GeneratedIdentification, TheWidthLawFollowsTwoPeaksFarApart)
{
    const LabSample* sample = Sample("granite");
    ASSERT_NE(sample, nullptr);
    const GeneratorSetup setup = OperatorConditions()[1].For(*sample);
    const SpectrumGenerator generator(setup);
    const CSpectrumItem spectrum =
        generator.Count(generator.Expect(sample->composition, sample->arealDensityGcm2).total, 1);
    const CSpectrumItem::Channels counts = spectrum.ReadCounts();
    const double ref2 = setup.fwhmAtMnKaKeV * setup.fwhmAtMnKaKeV;
    const double nominalSlope = 5.5696 * 0.1 * 3.81e-3, slope = 5.5696 * 0.115 * 3.65e-3;
    CIdentificationFit fit({setup.zeroKeV, setup.gainKeV, setup.quadKeV},
                           [&](double e) { return std::sqrt(ref2 + nominalSlope * (e - 5.895)); }, setup.voltageKv);
    fit.SetAnode(setup.anodeZ, setup.incidenceDeg + setup.takeOffDeg);
    fit.Identify({counts.begin(), counts.end()}, {11, 12, 13, 14, 19, 20, 22, 26});
    for (double e : {1.74, 3.69, 6.4, 7.06}) {
        const double truth = std::sqrt(ref2 + slope * (e - 5.895));
        EXPECT_NEAR(fit.FittedFwhm(e), truth, 0.02 * truth) << e << " keV";
    }
}

// Two photons piled up make one pulse, measured with the detector's noise once: the fitted pile-up's
// Cr Ka + Cr Ka peak (10.83 keV) has the width and the counts of the generator's own sum peak, not the
// width of the spectrum summed with itself (which carries the noise twice: 250 eV for 211).
TEST(GeneratedIdentification, FittedPileUpPeakHasOnePulsesWidth)
{
    const GeneratorSetup setup = HighRateSetup();
    const SpectrumGenerator generator(setup);
    const SpectrumGenerator::Expected expected = generator.Expect({{24, 1.0}});
    const CSpectrumItem spectrum = generator.Count(expected.total, 1);
    const CSpectrumItem::Channels counts = spectrum.ReadCounts();
    // The generator's detector law: electronic noise and Fano statistics (0.115, 3.65 eV per pair).
    const double fano = 2.3548 * 2.3548 * 0.115 * 3.65e-3;
    const double noise2 = setup.fwhmAtMnKaKeV * setup.fwhmAtMnKaKeV - fano * 5.895;
    CIdentificationFit fit({setup.zeroKeV, setup.gainKeV, setup.quadKeV},
                           [&](double e) { return std::sqrt(noise2 + fano * e); }, setup.voltageKv);
    fit.SetAnode(setup.anodeZ, setup.incidenceDeg + setup.takeOffDeg);
    fit.Identify({counts.begin(), counts.end()}, {24});
    const CSpectrumFit::Component pileUp = fit.PileUp();
    ASSERT_FALSE(pileUp.values.empty());
    const double fitted = PeakFwhm(pileUp.values, pileUp.nFirst, setup, 10.5, 11.2);
    const double truth = PeakFwhm(expected.pileUp, 0, setup, 10.5, 11.2);
    EXPECT_NEAR(fitted, truth, 0.03 * truth) << "fitted " << fitted << " keV, generated " << truth << " keV";
    double fittedCounts = 0.0, trueCounts = 0.0;
    for (int ch = 0; ch < CSpectrumItem::kChannels; ++ch) {
        const double e = setup.Energy(ch);
        if (e < 10.4 || e > 11.3)
            continue;
        trueCounts += expected.pileUp[ch];
        const int i = ch - pileUp.nFirst;
        if (i >= 0 && i < static_cast<int>(pileUp.values.size()))
            fittedCounts += pileUp.values[i];
    }
    EXPECT_NEAR(fittedCounts, trueCounts, 0.05 * trueCounts);
}

// At that rate a Ni-Cr alloy's sum peaks (Cr Ka + Cr Ka on Bi La, Ni Ka + Cr Kb on U La) are as large as
// a weak line: the alloy's elements are found, and no element the sample does not hold.
TEST(GeneratedIdentification, SumPeaksAtThirtyPercentDeadTimeMakeNoElement)
{
    const GeneratorSetup setup = HighRateSetup();
    const SpectrumGenerator generator(setup);
    const std::vector<double> expected = generator.Expect({{28, 0.76}, {24, 0.20}, {74, 0.04}}).total;
    for (unsigned seed : {1u, 2u})
        EXPECT_EQ(IdentificationTally::Reported(generator.Count(expected, seed), setup), (std::set<int>{24, 28, 74}))
            << "seed " << seed;
}

// A silicon detector's peaks carry a low-energy tail and a shelf: in a ferrochrome those of Cr and Fe K
// make no heavy element's L lines beside them, and its 1 % Mn stays apart from the Cr Kb tail. Four
// deviations below the Ti Ka of a titanium alloy, where the tail's length decides what is left of it,
// lies Cs La: no caesium. Measured where the strong peaks' tops decide, the tails came out none under a
// Cu Ka a few eV off its table place: Tm Lb1 on its high flank.
TEST(GeneratedIdentification, TheDetectorsTailsMakeNoElementBesideStrongPeaks)
{
    const std::vector<std::pair<std::string, std::set<int>>> cases = {
        {"ferrochrome Mn 1 %", {14, 24, 25, 26}},
        {"Ti-13V-11Cr-3Al alloy", {13, 22, 23, 24}},
        {"aluminium bronze", {13, 26, 28, 29}},
    };
    GeneratorCondition condition = OperatorConditions().front();
    condition.setup = condition.setup.Tailed();
    for (const auto& [name, elements] : cases) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        EXPECT_EQ(IdentificationTally::Found(condition, *sample, 1), elements) << name;
    }
}

// Tm Ma lies 25 eV below Al Ka: in a zinc alloy under the tungsten tube at 200 eV with a tailed detector
// the forward selection gave the aluminium peak to the heavy lanthanides' M series, which their L series
// then showed absent. Aluminium, a candidate of the peak search never brought in, had no look of its own
// at its peak once they had left, and was lost in two seeds of five.
TEST(GeneratedIdentification, ACandidateWhosePeakAnAbsentSeriesHeldIsTriedAgain)
{
    const LabSample* sample = Sample("zinc die-casting alloy");
    ASSERT_NE(sample, nullptr);
    GeneratorCondition condition = OperatorConditions()[4];
    condition.setup = condition.setup.Tailed();
    for (unsigned seed : {3u, 4u})
        EXPECT_EQ(IdentificationTally::Found(condition, *sample, seed), (std::set<int>{13, 29, 30})) << "seed " << seed;
}

// Cu La (0.93 keV) lies below 1 keV, where the detector's given resolution law ends. Drawn without a
// width of its own it spread over the whole low end and the fit left the Cu L peak to the background,
// which bent down beside it, under Mg Ka: in vacuum an aluminium bronze came out with magnesium.
TEST(GeneratedIdentification, ALineBelowTheResolutionLawIsAsNarrowAsTheLawMakesIt)
{
    const LabSample* sample = Sample("aluminium bronze");
    ASSERT_NE(sample, nullptr);
    GeneratorCondition condition = OperatorConditions()[5];
    condition.setup = condition.setup.Tailed();
    EXPECT_EQ(IdentificationTally::Found(condition, *sample, 1), (std::set<int>{13, 26, 28, 29}));
}

// Charge lost near the detector's entrance face moves a peak's counts down, never up: a tailed peak's
// width is its Gaussian's, measured with a tail beside it. Under the tungsten tube at 40 eV channels and
// 200 eV a Gaussian widened by the tail below it left the fit's tails none to take: granite's Si Ka low
// flank went to the scale's freedoms and Al Ka beside it fell below its margin, and the Ta-10W alloy's
// W La, 250 eV above Ta La, was lost beside it.
TEST(GeneratedIdentification, ATailedPeaksWidthLeavesTheLinesBesideIt)
{
    const std::vector<std::pair<std::string, int>> cases = {{"granite", 13}, {"Ta-10W alloy", 74}};
    GeneratorCondition condition = OperatorConditions()[4];
    condition.setup = condition.setup.Tailed();
    for (const auto& [name, z] : cases) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        EXPECT_TRUE(IdentificationTally::Found(condition, *sample, 1).count(z)) << name << ": Z " << z;
    }
}

// The detector's shelf lies flat below every peak down to zero energy: under the tungsten tube at 40 eV
// channels and 200 eV it stands thousands of counts a channel under the light lines, where the window and
// the air leave little continuum. Read as continuum it bounded the edge steps and the scatter under them by
// its height: Si in a ferrochrome and a Portland cement and Al in a zinc die-casting alloy were lost, each
// in every seed.
TEST(GeneratedIdentification, TheDetectorsShelfIsNoContinuumUnderTheLightLines)
{
    const std::vector<std::pair<std::string, int>> cases = {
        {"ferrochrome Mn 1 %", 14}, {"Portland cement", 14}, {"zinc die-casting alloy", 13}};
    GeneratorCondition condition = OperatorConditions()[4];
    condition.setup = condition.setup.Tailed();
    for (const auto& [name, z] : cases) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        for (unsigned seed = 1; seed <= 2; ++seed)
            EXPECT_EQ(IdentificationTally::Found(condition, *sample, seed).count(z), 1u) << name << ", seed " << seed;
    }
}

// The silver tube's L1-N2,3 doublet, scattered by the sample, stands 20 eV below Te La and its cadmium
// twin 12 eV above I La; the element table holds only a part of either doublet. Neither element is
// reported.
TEST(GeneratedIdentification, TheL1N23DoubletMakesNoElementBesideIt)
{
    const std::vector<std::tuple<std::string, unsigned, int>> cases = {
        {"Ti-6Al-4V", 4, 52},
        {"Ag-Cd-Zn-Cu braze", 3, 53},
    };
    for (const auto& [name, seed, absent] : cases) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[5], *sample, seed).count(absent), 0u) << name;
    }
}

// Just above a K edge the tube's continuum is nearly spent: lanthanum at 40 kV and europium at 50 kV show
// their L series, not their K series, and are judged by it. Each case's elements are found and nothing
// else but the anode is reported.
TEST(GeneratedIdentification, ASeriesTheContinuumBarelyExcitesIsNotThePrincipalOne)
{
    struct Case {
        LabSample sample;
        std::set<int> sought;
        size_t condition;
    };
    const std::vector<Case> cases = {
        // La2O3 35, CeO2 57, Pr6O11 8 %.
        {{"lanthanum-cerium-praseodymium oxide", {{57, 0.298}, {58, 0.464}, {59, 0.066}, {8, 0.172}}}, {57, 58, 59}, 0},
        // (Y0.92Eu0.08)2O3.
        {{"europium-doped yttria 8 %", {{39, 0.711}, {63, 0.1055}, {8, 0.1835}}}, {39, 63}, 2},
    };
    for (const Case& c : cases) {
        const GeneratorCondition& condition = OperatorConditions()[c.condition];
        for (unsigned seed = 1; seed <= 2; ++seed) {
            std::set<int> found = IdentificationTally::Found(condition, c.sample, seed);
            found.erase(condition.setup.anodeZ);
            EXPECT_EQ(found, c.sought) << c.sample.name << " under " << condition.name << ", seed " << seed;
        }
    }
}

// Os La lies on Cu Kb and Os Lb1 on Au Ln in an 18 carat gold; its Lb2 falls between gold's L lines, where
// no line of gold's L series ends, but the counts there show no peak of their own over those beside it
// however the fit's background bent under Os: no osmium.
TEST(GeneratedIdentification, ANextLineWithoutAPeakOfItsOwnMakesNoElement)
{
    const LabSample* sample = Sample("18 carat gold");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[5], *sample, 2).count(76), 0u);
}

// Under a 200 eV detector As Kb stands between the flanks of Pb Ln and Lb4, where no line of lead's L series
// ends, a peak of some 40 000 counts: it is arsenic's own, though its Ka under Pb La1 holds no more than
// lead's untabulated lines may, and keeps arsenic through the elimination where that Ka, under lead's model
// error, is insignificant. So under the 160 eV detector with its tails. A lead-antimony-tin alloy under the
// same condition shows no arsenic there.
TEST(GeneratedIdentification, ANextLineOnItsNeighboursFlanksShowsItsElement)
{
    const LabSample* shot = Sample("lead shot Sb As");
    const LabSample* alloy = Sample("Pb-Sb battery alloy");
    ASSERT_NE(shot, nullptr);
    ASSERT_NE(alloy, nullptr);
    const GeneratorCondition& condition = OperatorConditions()[4];
    GeneratorCondition tailed = OperatorConditions()[2];
    tailed.setup = tailed.setup.Tailed();
    const std::vector<std::pair<const GeneratorCondition*, unsigned>> shots = {
        {&condition, 1u}, {&condition, 2u}, {&condition, 3u}, {&tailed, 1u}};
    for (const auto& [shotCondition, seed] : shots)
        EXPECT_EQ(IdentificationTally::Found(*shotCondition, *shot, seed).count(33), 1u)
            << shotCondition->name << " (tails " << (shotCondition == &tailed) << "), seed " << seed;
    for (unsigned seed : {1u, 2u, 3u})
        EXPECT_EQ(IdentificationTally::Found(condition, *alloy, seed).count(33), 0u) << "seed " << seed;
}

// A weak line on the flank of a stronger one makes no maximum of its own where the channels are coarse and
// the detector broad (40 eV channels, 180 eV): the fit's residual brings its element in. Al Ka 250 eV below
// Si Ka in a lead glaze, Sn La 160 eV below Sb La in a battery alloy; each is found in every seed.
TEST(GeneratedIdentification, AShoulderBesideAStrongerLineIsFound)
{
    for (const auto& [condition, name, sought] :
         {std::tuple{2, "lead glaze", 13}, std::tuple{2, "Pb-Sb battery alloy", 50}, std::tuple{3, "Pb-Sb battery alloy", 50}}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        for (unsigned seed = 1; seed <= 2; ++seed)
            EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[condition], *sample, seed).count(sought), 1u)
                << name << " under " << OperatorConditions()[condition].name << ", seed " << seed;
    }
}

// V Ka lies 20 eV above Ti Kb, within the reach of titanium's K satellites, and holds a quarter of Ti Kb,
// far more than the satellites beside it, though only a few per cent of the whole series: in Ti-6Al-4V
// under the Mo tube and the 160 eV detector with its tails vanadium is found in every seed.
TEST(GeneratedIdentification, ALineOnAStrongKbIsNoSatelliteOfIt)
{
    const LabSample* sample = Sample("Ti-6Al-4V");
    ASSERT_NE(sample, nullptr);
    GeneratorCondition condition = OperatorConditions()[3];
    condition.setup = condition.setup.Tailed();
    for (unsigned seed = 1; seed <= 2; ++seed)
        EXPECT_EQ(IdentificationTally::Found(condition, *sample, seed).count(23), 1u) << "seed " << seed;
}

// On 40 eV channels the search smooths no wider than the detector resolves: Mg Ka (2.4 %) between Na Ka
// and Al Ka in a soda-lime glass stays a maximum of its own and a candidate, under the 180 and the 200 eV
// detectors. Five three-channel means merged it into its neighbours there.
TEST(GeneratedIdentification, MagnesiumBetweenSodiumAndAluminiumOnCoarseChannelsIsFound)
{
    const LabSample* sample = Sample("soda-lime glass");
    ASSERT_NE(sample, nullptr);
    for (int condition : {2, 4})
        EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[condition], *sample, 1).count(12), 1u)
            << OperatorConditions()[condition].name;
}

// A heavy candidate's M lines can hold such a shoulder in the first fit (Tm Ma on Al Ka) and leave the fit
// later, its L lines showing nothing, with the shoulder unclaimed: it is sought again then. Al Ka 233 eV
// above Mg Ka in a Mg alloy and beside Si Ka in a granite, under 40 eV channels and 180 eV; found in
// every seed.
TEST(GeneratedIdentification, AShoulderALeftCandidateHeldIsFound)
{
    for (const char* name : {"Mg alloy Al 9 %", "granite"}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        for (unsigned seed = 1; seed <= 2; ++seed)
            EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[2], *sample, seed).count(13), 1u)
                << name << ", seed " << seed;
    }
}

// A left candidate's free M step can hold such a shoulder instead: the Lu M step (1.6 keV) rose over Al Ka
// in a Mg alloy under 40 eV channels and a 200 eV detector, and aluminium was never a candidate. Sought
// again once the step is gone, it is found.
TEST(GeneratedIdentification, AShoulderALeftCandidatesMStepHeldIsFound)
{
    const LabSample* sample = Sample("Mg alloy Al 9 %");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[4], *sample, 1).count(13), 1u);
}

// A left candidate's M lines that held a peak too weak for its L lines to tell anything leave that peak
// to no one: under the silver tube at 150 eV Pm Ma held Ba's M lines at 1.04 keV in barium titanate (the
// table holds no Ba M lines), where Na Ka lies. No sodium in the seeds that reported it.
TEST(GeneratedIdentification, APeakALeftCandidateHeldTooWeaklyToJudgeMakesNoElement)
{
    const LabSample* sample = Sample("barium titanate");
    ASSERT_NE(sample, nullptr);
    for (unsigned seed : {1u, 3u})
        EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[5], *sample, seed).count(11), 0u) << "seed " << seed;
}

// The tube's scattered lines lose their Si K photon in the detector like the sample's own: under a silver
// tube the escape peak of the scattered Ag La (1.24 keV) lies on Mg Ka. Left out of the fit, its residual
// read as magnesium in every steel.
TEST(GeneratedIdentification, NoMagnesiumOnTheEscapePeakOfTheScatteredAnodeLines)
{
    for (const char* name : {"stainless steel 316", "low-alloy steel", "Ti-6Al-4V"}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        for (unsigned seed = 1; seed <= 2; ++seed)
            EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[5], *sample, seed).count(12), 0u)
                << name << ", seed " << seed;
    }
}

// The continuum steps down at the W anode's M edges and the detector's Si K edge by no more than the
// absorber's jump allows of the continuum beside: free, the step at the W M5 edge (1.81 keV) rose below
// it as a peak and took Si Ka and Al Ka under a W tube and a 200 eV detector. Al in a granite and Si in a
// cement are found there.
TEST(GeneratedIdentification, AnEdgeStepOfTheAnodeTakesNoPeakBelowIt)
{
    for (const auto& [name, sought] : {std::pair{"granite", 13}, std::pair{"Portland cement", 14}}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[4], *sample, 1).count(sought), 1u) << name;
    }
}

// A main element's own K step falls at its edge by no more than its jump allows either: free, the Al K
// step (1.56 keV) rose over the knot spacing below it and took Mg Ka, 0.3 keV down, in an Al-Si-Mg
// casting alloy under 40 eV channels and a 180 eV detector.
TEST(GeneratedIdentification, AMainElementsKStepTakesNoPeakBelowIt)
{
    const LabSample* sample = Sample("Al-Si-Mg casting alloy");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[2], *sample, 1).count(12), 1u);
}

// So does a candidate's M step below Lu: free, the Tm M5 step (1.88 keV) took Si Ka in an Al-Si-Mg casting
// alloy under 40 eV channels and a 180 eV detector.
TEST(GeneratedIdentification, AnMStepBelowLutetiumTakesNoPeakBelowIt)
{
    const LabSample* sample = Sample("Al-Si-Mg casting alloy");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(IdentificationTally::Found(OperatorConditions()[2], *sample, 1).count(14), 1u);
}

// Tried without an element, the fit has no step at its K edge either: left in, the step's rise took the K
// lines 30-100 eV below the edge, and an element standing at 4-5 standard deviations in the fit explained
// less than the margin of chi-square. Na (2 %) in a lead glass under 40 eV channels and a 180 eV detector
// and under a tailed 140 eV one, Mg (2 %) in a soda-lime glass under a tailed 200 eV detector.
TEST(GeneratedIdentification, AnElementsOwnKStepTakesNoLinesOfItsWhenItIsLeftOut)
{
    struct Case {
        const char* sample;
        int nCondition;
        bool bTailed;
        unsigned nSeed;
        int nSought;
    };
    for (const Case& c : {Case{"lead crystal glass", 2, false, 4, 11}, Case{"lead crystal glass", 0, true, 1, 11},
                          Case{"soda-lime glass", 4, true, 1, 12}}) {
        const LabSample* sample = Sample(c.sample);
        ASSERT_NE(sample, nullptr) << c.sample;
        GeneratorCondition condition = OperatorConditions()[c.nCondition];
        if (c.bTailed)
            condition.setup = condition.setup.Tailed();
        EXPECT_EQ(IdentificationTally::Found(condition, *sample, c.nSeed).count(c.nSought), 1u)
            << c.sample << ", " << condition.name << (c.bTailed ? " tailed" : "");
    }
}

// Au M2-N4 (2.80 keV), which the table lacks, holds up to a third of Au Ma and lies 0.18 keV below Ag La:
// a few percent of silver in a gold under a Mo tube at 30 kV, whose scale leaves Ag K beyond it, is judged
// by its L series and is found in every seed.
TEST(GeneratedIdentification, SilverBesideGoldsM2N4LineIsFound)
{
    for (const char* name : {"18 carat gold", "14 carat yellow gold"}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        for (unsigned seed : {1u, 2u})
            EXPECT_EQ(IdentificationTally::Found(ExtraConditions()[5], *sample, seed).count(47), 1u)
                << name << ", seed " << seed;
    }
}

// The anode's own element in the sample is judged against the scatter the continuum beside its lines
// predicts: a side of them on a strong line's flank (Fe Ka above a Cr tube's Cr Kb in a steel, the Au L
// sum peaks below an Ag tube's Ag Ka in a gold, Nb Ka below a Mo tube's Mo Ka in a superalloy) reads that
// line's misfit, and the element was lost under its anode's scatter.
TEST(GeneratedIdentification, TheAnodesElementBesideAStrongLineIsFound)
{
    for (const auto& [condition, name, sought] :
         {std::tuple{ExtraConditions()[0], "stainless steel 316", 24}, std::tuple{ExtraConditions()[6], "18 carat gold", 47},
          std::tuple{OperatorConditions()[3], "Ni superalloy Nb Mo", 42}}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        EXPECT_EQ(IdentificationTally::Found(condition, *sample, 1).count(sought), 1u) << name << " under " << condition.name;
    }
}

namespace {

// The anode's element (Z) found in seeds 1 and 2 of each sample that holds it, and in none of the others.
void ExpectTheAnodesElementOnlyWhereHeld(const GeneratorCondition& condition, int nAnodeZ,
                                         std::initializer_list<std::pair<const char*, bool>> samples)
{
    for (const auto& [name, holds] : samples) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        for (unsigned seed = 1; seed <= 2; ++seed)
            EXPECT_EQ(IdentificationTally::Found(condition, *sample, seed).count(nAnodeZ), holds ? 1u : 0u)
                << name << ", seed " << seed;
    }
}

}  // namespace

// A Cr tube's Cr K lines lie among the sample's own strong lines: read beside them, the continuum took in
// their misfit (Ti Kb and V Ka below Cr Ka, Fe Ka above Cr Kb), so that chromium was lost under the scatter
// where the sample holds it (11 % in a titanium alloy, 3 % in a film with Ti, Mn and Fe) and reported
// where it holds none but titanium (a titanate, a PZT ceramic). The scattered lines' Compton profiles are
// peaks to the detector, and the fitted background gives the continuum under them.
TEST(GeneratedIdentification, UnderACrTubeChromiumIsToldFromTheScatteredCrLines)
{
    ExpectTheAnodesElementOnlyWhereHeld(ExtraConditions()[0], 24,
                                        {{"Ti-13V-11Cr-3Al alloy", true}, {"multi-element film", true},
                                         {"barium titanate", false}, {"PZT ceramic", false}});
}

// A Cu tube's Cu K lines lie between a nickel matrix's Ni Ka and its K edge: read beside them, the side on
// Ni Ka keeps nothing once the line's model has taken its counts, and the continuum drawn from nothing up
// to the reading above the edge predicted a fraction of the scatter, so copper was reported in nickel
// alloys that hold none. Across the narrow run of a K series the clean side stands for both; so does the
// side above where the alloy's tungsten puts its W L lines on it and it reads the continuum, flanked as it
// is (4 % and 10 % W). A SmCo magnet's 7 % copper is still told from the scatter.
TEST(GeneratedIdentification, UnderACuTubeANickelMatrixMakesNoCopper)
{
    ExpectTheAnodesElementOnlyWhereHeld(ExtraConditions()[1], 29,
                                        {{"Ni-Cr alloy W 1 %", false},
                                         {"Ni-Cr alloy W 4 %", false},
                                         {"Ni-Cr alloy W 10 %", false},
                                         {"Ni superalloy Nb Mo", false},
                                         {"SmCo magnet", true}});
}

namespace {

// In seeds 1 and 2 of the sample's spectrum under the condition an element it holds is found and one it
// lacks is not.
void ExpectHeldFoundAbsentNot(const GeneratorCondition& condition, const char* name, int nHeldZ, int nAbsentZ)
{
    const LabSample* sample = Sample(name);
    ASSERT_NE(sample, nullptr) << name;
    for (unsigned seed = 1; seed <= 2; ++seed) {
        const auto found = IdentificationTally::Found(condition, *sample, seed);
        EXPECT_EQ(found.count(nHeldZ), 1u) << name << ", seed " << seed;
        EXPECT_EQ(found.count(nAbsentZ), 0u) << name << ", seed " << seed;
    }
}

}  // namespace

// Below the Cu K edge a Cu tube's Cu Ka ionises a copper matrix's L subshells alone, L1 in some sixth of
// L3's share: its L1-M2,3 doublet at 1.02 keV, which the table lacks below As, stands on the high flank of
// Cu La and Lb1 and made sodium (Na Ka 1.04 keV) in an aluminium bronze that holds none.
TEST(GeneratedIdentification, UnderACuTubeCoppersL1DoubletMakesNoSodium)
{
    ExpectHeldFoundAbsentNot(ExtraConditions()[1], "aluminium bronze", 29, 11);
}

// A heavy element's free M1 step rose over its weak M1-O2,3 and M2-O4 lines as a peak would and fell at the
// edge by many times its jump: under a W tube at 60 kV and 40 % dead time the continuum fitted above lead's
// M1 edge (3.85 keV) sagged, and the sag made scandium (Sc Ka 4.09 keV) in a PZT ceramic.
TEST(GeneratedIdentification, NoElementInTheSagAboveAHeavyMatrixsM1Edge)
{
    ExpectHeldFoundAbsentNot(ExtraConditions()[3], "PZT ceramic", 82, 21);
}

// A W tube's W L lines scattered by the sample are judged as Rayleigh and Compton peaks together, the
// sample's own tungsten adding to the unshifted ones alone. Where the Compton peaks hold more than all the
// scatter predicted they took other counts, and the unshifted peaks alone stand against the prediction:
// a tantalum's Ta La under W La's Compton peak and a carbon film's continuum under the broad profiles
// made tungsten in samples that hold none, while a Ta-10W alloy and a nickel alloy's 4 % still show theirs.
TEST(GeneratedIdentification, UnderAWTubeTheComptonPeaksMakeNoTungsten)
{
    ExpectTheAnodesElementOnlyWhereHeld(OperatorConditions()[4], 74,
                                        {{"multi-element film", false}, {"Ta-10W alloy", true}, {"Ni-Cr alloy W 4 %", true}});
    ExpectTheAnodesElementOnlyWhereHeld(ExtraConditions()[3], 74, {{"tantalum Nb 2.5 %", false}});
}

// Under a W tube in air the tube's W M lines cross the air twice and the sample's own once: 1 % W in a
// nickel alloy, whose L lines are a third of the scattered ones, shows by its M lines, far above the most
// the tube's may make. Where another series meets that run (Si Ka beside W Ma, Pb Mz on W Mb) the M lines
// tell nothing, and no tungsten comes of them.
TEST(GeneratedIdentification, UnderAWTubeTheSamplesOwnMLinesShowTungsten)
{
    ExpectTheAnodesElementOnlyWhereHeld(OperatorConditions()[4], 74,
                                        {{"Ni-Cr alloy W 1 %", true},
                                         {"Al-Si-Mg casting alloy", false},
                                         {"lead crystal glass", false},
                                         {"Pb-Sb battery alloy", false}});
}

// Under a soft Rh beam in vacuum the tube's Rh L lines run from 2.4 to 3.4 keV, between the K lines of S
// below and of K and Ca above in a light matrix, whose models took all the continuum beside the run: the
// scatter predicted from those readings of nothing was a fraction of the scattered lines, and rhodium was
// reported in a glass, a cement and a film on Ca and Ti K that hold none.
TEST(GeneratedIdentification, UnderASoftRhBeamALightMatrixMakesNoRhodium)
{
    ExpectTheAnodesElementOnlyWhereHeld(ExtraConditions()[2], 45,
                                        {{"soda-lime glass", false}, {"Portland cement", false}, {"multi-element film", false},
                                         {"granite", false}});
}

// Under a soft beam only the M lines speak for a heavy matrix, and the M lines the table lacks make no
// element of their own:
// - a candidate judged against a stronger element's series while another candidate still holds part of
//   that series is judged again once that one leaves (Nb La sat on Au Mb, and Au Mz was then too large a
//   share of the Au M counts left to the fit, so Rb La on it made rubidium in a gold);
// - those lines reach below Ma down to the M5 edge less the N1 binding (Pb Mz at 1.84 keV, where Sr K is
//   not excited and Sr La at 1.81 keV stands alone for it, made strontium in a tin-lead solder).
TEST(GeneratedIdentification, NoElementOnAHeavyMatrixsUntabulatedMLines)
{
    for (const auto& [name, matrix, absent] : {std::tuple{"18 carat gold", 79, 37}, std::tuple{"tin-lead solder", 82, 38}}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        const auto found = IdentificationTally::Found(ExtraConditions()[2], *sample, 1);
        EXPECT_EQ(found.count(matrix), 1u) << name;
        EXPECT_EQ(found.count(absent), 0u) << name;
    }
}

// Under a soft beam a tantalum's strongest peak is its Ma and Mb blend, 56 eV apart; tantalum's own series
// there is L, so only single lines were tried at it. Si Ka alone, moved 16 eV onto the blend's middle, took
// the blend for a peak 20 % wider than the detector's: every low peak was then drawn too wide, and Si Ka
// filled the blend's top.
TEST(GeneratedIdentification, NoElementOnAnMBlendMeasuredAsTheStrongestPeaksWidth)
{
    for (const char* name : {"Ta-10W alloy", "tantalum Nb 2.5 %"}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        const auto found = IdentificationTally::Found(ExtraConditions()[2], *sample, 1);
        EXPECT_EQ(found.count(73), 1u) << name;
        EXPECT_EQ(found.count(14), 0u) << name;
    }
}

// A tube run above the voltages the trial material takes (W at 60 kV, 40 % dead): the fit reaches the
// tube's voltage, so a gold's Ag K lines at 22 keV are found and no Pd or Te takes its L lines' place; the
// sum peaks of a braze's Cu, Zn, Ag and Cd K lines, some 5 % of the pulses at that rate, make no element,
// nor does the misfit of a Ni-Cr alloy's Ni Kb + Cr Ka sum on U La.
TEST(GeneratedIdentification, AtSixtyKilovoltsAndFortyPercentDeadTheKLinesAreFittedAndTheirSumsMakeNoElement)
{
    const GeneratorCondition& condition = ExtraConditions()[3];
    for (const char* name : {"18 carat gold", "Ag-Cd-Zn-Cu braze", "Ni-Cr alloy W 4 %"}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        std::set<int> held{condition.setup.anodeZ};
        for (const auto& [z, w] : sample->composition)
            held.insert(z);
        const std::set<int> found = IdentificationTally::Found(condition, *sample, 1);
        std::set<int> sought = held;
        sought.erase(condition.setup.anodeZ);
        EXPECT_TRUE(std::includes(found.begin(), found.end(), sought.begin(), sought.end())) << name;
        for (int z : found)
            EXPECT_EQ(held.count(z), 1u) << name << ": Z " << z << " is not in the sample";
    }
}

// A heavy matrix's M2-N4 and M3-N5 lines, which the table lacks, grow with its excited L shell to a fifth
// of its Ma: under a Mo tube at 30 kV with a 200 eV detector, Au M2-N4 (2.80 keV) beside Au Ma made
// palladium of its La 40 eV above in a gold-tin solder and, with the Ag L lines beside it, in an 18 carat
// gold. The gold is found, no palladium.
TEST(GeneratedIdentification, NoPalladiumOnAGoldsM2N4Line)
{
    const GeneratorCondition& condition = ExtraConditions()[5];
    for (const char* name : {"gold-tin solder", "18 carat gold"}) {
        const LabSample* sample = Sample(name);
        ASSERT_NE(sample, nullptr) << name;
        const auto found = IdentificationTally::Found(condition, *sample, 1);
        EXPECT_EQ(found.count(79), 1u) << name;
        EXPECT_EQ(found.count(46), 0u) << name;
    }
}

// Those lines lose a Si K photon in the detector as any line does: under a Cr tube the escape peak of Au
// M2-N4 (1.06 keV) made sodium in a gold-tin solder measured with the detector's tails.
TEST(GeneratedIdentification, NoSodiumOnTheEscapePeakOfAGoldsM2N4Line)
{
    GeneratorCondition condition = ExtraConditions()[0];
    condition.setup = condition.setup.Tailed();
    const LabSample* sample = Sample("gold-tin solder");
    ASSERT_NE(sample, nullptr);
    for (unsigned seed = 1; seed <= 2; ++seed) {
        const auto found = IdentificationTally::Found(condition, *sample, seed);
        EXPECT_EQ(found.count(79), 1u) << "seed " << seed;
        EXPECT_EQ(found.count(11), 0u) << "seed " << seed;
    }
}

// An escape peak is a line's only where that line stands: in a lead crystal glass under a Cr tube in air,
// the little sodium the air leaves (3 600 counts at Na Ka, 60 times their noise) lies an escape below
// lead's M span, where lead's untabulated M lines could make a peak of that size by share alone; but it
// would take some 140 000 counts at 2.78 keV, where the spectrum holds 40 000 in all. Sodium is found,
// with the detector's tails too.
TEST(GeneratedIdentification, SodiumBelowLeadsMSpanIsNoEscapeOfALineTheSpectrumLacks)
{
    const LabSample* sample = Sample("lead crystal glass");
    ASSERT_NE(sample, nullptr);
    for (bool tailed : {false, true}) {
        GeneratorCondition condition = ExtraConditions()[0];
        if (tailed)
            condition.setup = condition.setup.Tailed();
        for (unsigned seed = 1; seed <= 2; ++seed) {
            const auto found = IdentificationTally::Found(condition, *sample, seed);
            EXPECT_EQ(found.count(82), 1u) << "tails " << tailed << ", seed " << seed;
            EXPECT_EQ(found.count(11), 1u) << "tails " << tailed << ", seed " << seed;
        }
    }
}

// A free L step of a false candidate of the first fit (Ga, whose L edges lie 0.1 keV above Na Ka) is gone
// with that candidate: under a W tube in air with a 200 eV detector it rose over the 4 000 counts of Na Ka
// in a lead crystal glass, some 60 times their noise, and sodium was not found.
TEST(GeneratedIdentification, AnEdgeStepOfACandidateThatLeftTakesNoPeakBelowIt)
{
    const GeneratorCondition& condition = OperatorConditions()[4];
    const LabSample* sample = Sample("lead crystal glass");
    ASSERT_NE(sample, nullptr);
    for (unsigned seed = 1; seed <= 2; ++seed) {
        const auto found = IdentificationTally::Found(condition, *sample, seed);
        EXPECT_EQ(found.count(11), 1u) << "seed " << seed;
        EXPECT_EQ(found.count(82), 1u) << "seed " << seed;
    }
}

// As Kb (11.73 keV) lies on Rn La1: at 30 kV radon, a candidate of that peak, takes it while arsenic, whose
// Ka lies under Pb La1, waits its turn in the forward selection, and leaves when lead's L series explains
// it. Arsenic is brought in again then and found by its Kb, where no line of lead's ends; nothing that is
// not in the lead shot is reported in its place.
TEST(GeneratedIdentification, ACandidatePassedOverWhileAnExplainedElementHeldItsPeakIsFound)
{
    const GeneratorCondition& condition = OperatorConditions()[1];
    const LabSample* sample = Sample("lead shot Sb As");
    ASSERT_NE(sample, nullptr);
    const std::set<int> present{33, 51, 82, condition.setup.anodeZ};
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const auto found = IdentificationTally::Found(condition, *sample, seed);
        EXPECT_EQ(found.count(33), 1u) << "seed " << seed;
        for (int z : found)
            EXPECT_EQ(present.count(z), 1u) << "seed " << seed << ": Z " << z;
    }
}

// Above its M2 edge a heavy element's M series holds only M1 lines, and those end on the O shell within
// its binding below the M1 edge: in between no line of lead's lies (3.56-3.78 keV). At 30 kV with a soft Cr
// beam tin's K lines are barely excited and its La sits on lead's untabulated M2-O lines, but its Lb1
// (3.66 keV) stands in that gap: tin is found there, no share of lead's untabulated M lines, and nothing
// that is not in the alloy is reported.
TEST(GeneratedIdentification, TinsLb1BetweenLeadsM2EdgeAndItsM1LinesIsFound)
{
    GeneratorCondition condition = ExtraConditions()[0];
    condition.setup = condition.setup.Tailed();
    const LabSample* sample = Sample("Pb-Sb battery alloy");
    ASSERT_NE(sample, nullptr);
    const std::set<int> present{50, 51, 82, condition.setup.anodeZ};
    for (unsigned seed = 1; seed <= 2; ++seed) {
        const auto found = IdentificationTally::Found(condition, *sample, seed);
        EXPECT_EQ(found.count(50), 1u) << "seed " << seed;
        for (int z : found)
            EXPECT_EQ(present.count(z), 1u) << "seed " << seed << ": Z " << z;
    }
}

// A record of 1024 channels holds nothing above them: the channels beyond read as empty, not as counted
// channels without a photon, and no line there is looked for. Over one 20 keV range at 40 kV, 1024
// channels of 20 eV report what 2048 of 10 eV do, every main element among it (Ag K and Sn K beyond the
// range, their L lines within).
TEST(GeneratedIdentification, AShorterRecordReportsWhatItsChannelsHold)
{
    const std::vector<LabSample> samples = {
        {"coin silver", {{47, 0.90}, {29, 0.10}}},
        {"tin-bismuth solder", {{83, 0.58}, {50, 0.42}}},
    };
    for (const LabSample& sample : samples)
        for (unsigned seed = 1; seed <= 2; ++seed) {
            std::vector<std::set<int>> reported;
            for (const auto& [gain, channels] : {std::pair{0.01, 2048}, {0.02, 1024}}) {
                GeneratorSetup setup;
                setup.gainKeV = gain;
                setup.channels = channels;
                const SpectrumGenerator generator(setup);
                const std::vector<double> expected = generator.Expect(sample.composition).total;
                reported.push_back(IdentificationTally::Reported(generator.Count(expected, seed), setup));
            }
            for (const auto& [z, w] : sample.composition)
                EXPECT_EQ(reported[1].count(z), 1u) << sample.name << ", Z " << z << ", seed " << seed;
            EXPECT_EQ(reported[0], reported[1]) << sample.name << ", seed " << seed;
        }
}

// A foil in the tube's beam passes the continuum below its K edge and takes nearly all of it above: the
// scattered continuum rises into the edge and drops there. The record names the foil, and the fit steps
// the continuum down at its edges by what the foil takes: the rise is no line of an element (Zn, Lu, Os,
// Re about the Cu K edge; V, Pm about the Ti K edge). A light sample scatters mostly by Compton, which
// moves the drop 0.17 keV below the edge and smears it: under a Ni foil it stood under Cu Ka and Ta La.
TEST(GeneratedIdentification, APrimaryFiltersEdgeMakesNoElement)
{
    struct Case {
        const char* sample;
        int filterZ;
        double filterMm;
    };
    const std::vector<Case> cases = {{"phosphate rock", 29, 0.1}, {"Al-Zn-Mg-Cu alloy", 22, 0.025},
                                     {"loam soil", 28, 0.025}};
    for (const Case& c : cases) {
        const auto sample = std::find_if(FurtherSamples().begin(), FurtherSamples().end(),
                                         [&](const LabSample& s) { return std::string(s.name) == c.sample; });
        ASSERT_NE(sample, FurtherSamples().end()) << c.sample;
        GeneratorSetup setup = GeneratorCondition{c.sample, GeneratorSetup{}}.For(*sample);
        setup.voltageKv = 50.0;
        setup.tubeFilterZ = c.filterZ;
        setup.tubeFilterMm = c.filterMm;
        const SpectrumGenerator generator(setup);
        const std::vector<double> expected = generator.Expect(sample->composition).total;
        for (unsigned seed = 1; seed <= 2; ++seed)
            for (int z : IdentificationTally::Reported(generator.Count(expected, seed), setup))
                EXPECT_TRUE(z == setup.anodeZ || std::any_of(sample->composition.begin(), sample->composition.end(),
                                                             [z](const auto& e) { return e.first == z; }))
                    << c.sample << " under a filter of Z " << c.filterZ << ", seed " << seed << ": Z " << z;
    }
}

// A foil passes each tube line by its own transmission: 0.1 mm of Cu lets Cr Kb through some 40 times
// more than Cr Ka, so the scattered Cr lines stand in other shares than the tube makes them. Fitted in
// the tube's shares, Kb's excess read as Mn Ka and Ka's lack left Pm La to the rest; the samples hold
// neither Cr, Mn nor Pm. A long count at a high rate lifts the filtered lines clear of the noise.
TEST(GeneratedIdentification, TheTubesLinesThroughAFilterMakeNoElement)
{
    for (const char* name : {"Cu-Zn brass As", "lead-bismuth eutectic"}) {
        const auto sample = std::find_if(FurtherSamples().begin(), FurtherSamples().end(),
                                         [&](const LabSample& s) { return std::string(s.name) == name; });
        ASSERT_NE(sample, FurtherSamples().end()) << name;
        GeneratorSetup setup = GeneratorCondition{name, GeneratorSetup{}}.For(*sample);
        setup.anodeZ = 24;
        setup.voltageKv = 35.0;
        setup.tubeFilterZ = 29;
        setup.tubeFilterMm = 0.1;
        setup.liveTimeS = 300.0;
        setup.countRate = 100000.0;
        const SpectrumGenerator generator(setup);
        const std::vector<double> expected = generator.Expect(sample->composition).total;
        for (unsigned seed = 1; seed <= 2; ++seed) {
            const std::set<int> reported = IdentificationTally::Reported(generator.Count(expected, seed), setup);
            EXPECT_EQ(reported.count(25), 0u) << name << ", seed " << seed << ": Mn on Cr Kb";
            EXPECT_EQ(reported.count(61), 0u) << name << ", seed " << seed << ": Pm on Cr Ka";
        }
    }
}

// On a 10 keV scale at 40 kV the L series of lead and bismuth is excited but La1 (10.55, 10.84 keV) lies
// beyond the last channel: only Ll and a few weak lines are in range, too weak to judge the series by.
// Their M series is the one in reach, and it shows the element.
TEST(GeneratedIdentification, AnLSeriesWhoseLa1IsBeyondTheScaleLeavesTheMSeriesToJudge)
{
    const std::vector<LabSample> samples = {
        {"tin-bismuth solder", {{83, 0.58}, {50, 0.42}}},
        {"lead-bismuth eutectic", {{83, 0.555}, {82, 0.445}}},
        {"leaded tin bronze", {{29, 0.85}, {50, 0.07}, {82, 0.05}, {30, 0.03}}},
    };
    GeneratorSetup setup;
    setup.gainKeV = 0.005;
    for (const LabSample& sample : samples) {
        const SpectrumGenerator generator(setup);
        const std::vector<double> expected = generator.Expect(sample.composition).total;
        for (unsigned seed = 1; seed <= 2; ++seed) {
            const std::set<int> reported = IdentificationTally::Reported(generator.Count(expected, seed), setup);
            for (int z : {82, 83}) {
                const bool held = std::any_of(sample.composition.begin(), sample.composition.end(),
                                              [z](const auto& e) { return e.first == z; });
                if (held) {
                    EXPECT_EQ(reported.count(z), 1u) << sample.name << ", Z " << z << ", seed " << seed;
                }
            }
        }
    }
}

namespace {

// A setting of the tube, the scale and the detector no condition table holds, counted 300 s by a pulse
// processor of a 1 us dead time at a rate that leaves 5 % dead.
GeneratorSetup CoarseSetup(int nAnodeZ, double dKv, double dGainKeV, int nChannels, double dFwhmKeV, bool bVacuum)
{
    GeneratorSetup s;
    s.deadTimeUs = 1.0;
    s.pileUpUs = 0.1;
    s.countRate = PulseProcessor::InputRateFor(0.05, s.deadTimeUs, s.paralysable);
    s.anodeZ = nAnodeZ;
    s.voltageKv = dKv;
    s.gainKeV = dGainKeV;
    s.channels = nChannels;
    s.fwhmAtMnKaKeV = dFwhmKeV;
    s.vacuum = bVacuum;
    s.liveTimeS = 300.0;
    return s;
}

// In seeds 1 and 2 the element sought is reported and the one absent (Z 0: none) is not.
void ExpectFoundAndNot(const GeneratorSetup& setup, const LabSample& sample, int nSought, int nAbsent,
                       const char* setting)
{
    const SpectrumGenerator generator(setup);
    const std::vector<double> expected = generator.Expect(sample.composition).total;
    for (unsigned seed = 1; seed <= 2; ++seed) {
        const std::set<int> reported = IdentificationTally::Reported(generator.Count(expected, seed), setup);
        std::string list;
        for (int z : reported)
            list += " " + std::to_string(z);
        EXPECT_EQ(reported.count(nSought), 1u) << sample.name << " under " << setting << ", seed " << seed << ":" << list;
        if (nAbsent > 0) {
            EXPECT_EQ(reported.count(nAbsent), 0u) << sample.name << " under " << setting << ", seed " << seed;
        }
    }
}

// A Mo tube at 25 kV through a Cu foil on a 10 keV scale at 220 eV, in vacuum: Mo K (17.5 keV) and Ag K
// (22.1 keV) lie beyond the scale.
GeneratorSetup MolybdenumTubeOnATenKeVScale()
{
    GeneratorSetup s = CoarseSetup(42, 25.0, 0.01, 1024, 0.22, true);
    s.tubeFilterZ = 29;
    s.tubeFilterMm = 0.1;
    return s;
}

const LabSample kZirconiumAlloy{"Zr-Sn-Fe-Cr alloy", {{40, 0.9815}, {50, 0.015}, {26, 0.0021}, {24, 0.0010}, {8, 0.0004}}};
const LabSample kSilverCoin{"silver coin Cu 10 %", {{47, 0.90}, {29, 0.10}}};
const LabSample kNickelMolybdenum{"Ni-Mo alloy Mo 28 %", {{28, 0.66}, {42, 0.28}, {26, 0.04}, {24, 0.01}, {27, 0.01}}};

}  // namespace

// Zirconium's K lines lie beyond a 10 keV scale (or above a 15 kV tube's reach), and its L lines at 2 keV put
// their Si escape peak at 0.3 keV, where the detector's shelf is read below the fitted range: read as shelf,
// it was taken off under the whole spectrum, left the counts 1800 a channel below zero under the L lines'
// flank, and zirconium was lost (phosphorus or radon reported in its place).
TEST(GeneratedIdentification, AnEscapePeakBelowTheFittedRangeIsNoShelf)
{
    ExpectFoundAndNot(CoarseSetup(45, 35.0, 0.01, 1024, 0.22, false), kZirconiumAlloy, 40, 15, "Rh 35 kV 10 eV x 1024");
    ExpectFoundAndNot(CoarseSetup(45, 15.0, 0.02, 2048, 0.22, false), kZirconiumAlloy, 40, 15, "Rh 15 kV 20 eV x 2048");
}

// Silver's K lines lie beyond a 10 keV scale, and its L series alone, merged at 220 eV into one hump, carries
// it against Ar Ka (27 eV below Ag La1) and Pa M. The fit parts the hump's counts among the three, so that
// each is insignificant; silver, which the counts call for, stays.
TEST(GeneratedIdentification, AMergedLSeriesIsToldFromAKPairAtOneEnergy)
{
    ExpectFoundAndNot(MolybdenumTubeOnATenKeVScale(), kSilverCoin, 47, 0, "Mo 25 kV 10 eV x 1024, Cu filter");
}

// A Mo tube's Mo K lines lie beyond a 10 keV scale, so the sample's molybdenum is judged by its L lines over
// the tube's scattered Mo L. Their Compton shift (some 15 eV) is lost in a 220 eV detector's width, and the
// fit parts the counts between the unshifted and the shifted shapes at will; both are the sample's.
TEST(GeneratedIdentification, TheAnodesElementByItsLLinesWhereTheComptonShiftIsLostInTheWidth)
{
    ExpectFoundAndNot(MolybdenumTubeOnATenKeVScale(), kNickelMolybdenum, 42, 0, "Mo 25 kV 10 eV x 1024, Cu filter");
}

// The tube's lines beyond the last channel still put counts into the range where the sample scatters
// them: the Pd tube's Ka at 21.2 keV makes a broad Compton peak at 20.2 keV on a 20.5 keV scale, strong in
// light samples. Left out of the fit, it made Rh Ka.
TEST(GeneratedIdentification, TheComptonPeakOfATubeLineBeyondTheScaleMakesNoElement)
{
    for (const char* name : {"loam soil", "phosphate rock"}) {
        const auto sample = std::find_if(FurtherSamples().begin(), FurtherSamples().end(),
                                         [&](const LabSample& s) { return std::string(s.name) == name; });
        ASSERT_NE(sample, FurtherSamples().end()) << name;
        GeneratorSetup setup = GeneratorCondition{name, GeneratorSetup{}}.For(*sample);
        setup.anodeZ = 46;
        setup.voltageKv = 35.0;
        setup.gainKeV = 0.01;
        setup.vacuum = true;
        const SpectrumGenerator generator(setup);
        const std::vector<double> expected = generator.Expect(sample->composition).total;
        for (unsigned seed = 1; seed <= 2; ++seed) {
            const std::set<int> reported = IdentificationTally::Reported(generator.Count(expected, seed), setup);
            EXPECT_EQ(reported.count(45), 0u) << name << ", seed " << seed << ": Rh on the Compton peak of Pd Ka";
        }
    }
}

// A spectrometer's scale drifts between calibrations: the spectrum states a scale some tens of eV off its
// peaks at 10 keV. Read with it, each sample still gives every element of 1 % or more and no element it does
// not hold: offsets of 20 and 40 eV, gains 0.2 and 0.4 % off, each way, on steels, a mineral, an alloy under a
// tungsten tube at 40 % dead time and a thin film; and 40 eV on a glass and a light alloy in a soft vacuum
// beam, where 40 eV is near half the light elements' FWHM and the first identification's false elements
// crowd every strong peak.
TEST(GeneratedIdentification, ADriftedScaleGivesTheElementsAndNoFalseOne)
{
    struct Case {
        const char* sample;
        bool extra;
        size_t condition;
        IdentificationTally::ScaleError error;
    };
    const std::vector<Case> cases = {
        {"stainless steel 316", false, 0, {0.020, 0.0}},
        {"Portland cement", false, 0, {-0.040, 0.0}},
        {"granite", false, 0, {0.0, -0.004}},
        {"CIGS film", false, 0, {0.0, 0.004}},
        {"Ni superalloy Nb Mo", true, 3, {0.0, 0.002}},
        {"soda-lime glass", true, 2, {0.040, 0.0}},
        {"Al-Si-Mg casting alloy", true, 2, {0.040, 0.0}},
    };
    for (const Case& c : cases) {
        const LabSample* sample = Sample(c.sample);
        ASSERT_NE(sample, nullptr) << c.sample;
        const GeneratorCondition& condition = (c.extra ? ExtraConditions() : OperatorConditions())[c.condition];
        const GeneratorSetup setup = condition.For(*sample);
        const SpectrumGenerator generator(setup);
        const std::vector<double> expected = generator.Expect(sample->composition, sample->arealDensityGcm2).total;
        for (unsigned seed = 1; seed <= 2; ++seed) {
            const CSpectrumItem drifted = IdentificationTally::Misstated(generator.Count(expected, seed), c.error);
            const std::set<int> found = IdentificationTally::Reported(drifted, setup);
            for (const auto& [z, w] : sample->composition) {
                if (w >= 0.01 && z >= 11) {
                    EXPECT_EQ(found.count(z), 1u) << c.sample << ", seed " << seed << ": Z " << z << " missed";
                }
            }
            for (int z : found) {
                EXPECT_TRUE(z == setup.anodeZ || std::any_of(sample->composition.begin(), sample->composition.end(),
                                                             [z](const auto& e) { return e.first == z; }))
                    << c.sample << ", seed " << seed << ": Z " << z << " is not in the sample";
            }
        }
    }
}
