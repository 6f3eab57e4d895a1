#include "engine/CMaterial.h"
#include "engine/CMaterialSpectrum.h"
#include "SyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

struct Search {
    CMaterial material;
    CMaterialSpectrum model;
    explicit Search(double dVoltage = SyntheticSpectrum::kVoltage)
    {
        material.SetVoltage(dVoltage);
        material.SetModel(&model);
        model.AttachMaterial(&material);
        material.Reset();
        material.SetSearchParameters(0.8, 0.5, 0.8, 4.0, 1.0, 100.0);
    }
};

// As the peaks-search request does: escape peaks removed first.
std::vector<CFoundElement> Identify(CSpectrumItem spectrum)
{
    spectrum.RemoveEscapePeaks();
    Search s(spectrum.m_dVoltage);
    std::vector<CFoundElement> found;
    EXPECT_TRUE(s.material.SearchPeaksRealSpectr(spectrum, found));
    for (const CFoundElement& f : found)
        EXPECT_TRUE(std::isfinite(f.dScore));
    return found;
}

std::vector<double> LineEnergies(int nZ)
{
    CElement e;
    e.Initialize(nZ);
    std::vector<double> energies;
    for (int i = 0; i < e.LineCount(); ++i)
        if (e.Line(i)->Energy() > 1.0 && e.Line(i)->RelIntensity() > 0.001)
            energies.push_back(e.Line(i)->Energy());
    return energies;
}

// Some line of z lies within 50 eV of some line of the present elements.
bool OverlapsPresentLine(int nZ, const std::set<int>& present)
{
    for (double e : LineEnergies(nZ))
        for (int p : present)
            for (double q : LineEnergies(p))
                if (std::fabs(e - q) <= 0.050)
                    return true;
    return false;
}

}  // namespace

// Six compositions modelled by the spectrometer model at 40 kV (rhodium anode, air path), with Poisson
// noise from fixed seeds and escape peaks removed as the peaks-search request does. Every element at
// 1 % or more is found except the misses listed with their cause; every other element found has a line
// within 50 eV of a line present in the spectrum, except the false finds listed with theirs (the anode
// is neither required nor counted).
TEST(Identification, SyntheticCompositions)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> composition;
        std::set<int> missed;
        std::set<int> falseFinds;
    };
    const std::vector<Case> cases = {
        // Mn Ka sits 48 eV below Cr Kb and Mn Kb in the flank of Fe Ka: its K series is quartered.
        {"stainless steel", {{26, 0.70}, {24, 0.18}, {28, 0.10}, {25, 0.02}}, {25}, {}},
        {"brass", {{29, 0.60}, {30, 0.38}, {82, 0.02}}, {}, {}},
        {"solder", {{50, 0.63}, {82, 0.37}}, {}, {}},
        // Al Ka (1.49 keV) is mostly absorbed on the air path; K Kb lies in the flank of Ca Ka, so the
        // unmatched peak quarters the K series below the candidate limit.
        {"soil", {{14, 0.30}, {13, 0.08}, {19, 0.03}, {20, 0.05}, {22, 0.01}, {26, 0.05}, {30, 0.01}}, {13, 19}, {}},
        // Ni Kb hides in the flank of Cu Ka: no local maximum there, so the unmatched peak quarters Ni K.
        // The Ni Ka + Ni Ka sum peak (14.956 keV) falls on Y Ka (14.958 keV) and survives the sum-peak
        // correction, so Y is reported.
        {"cupronickel", {{29, 0.70}, {28, 0.30}}, {28}, {39}},
        // A small peak near the Si Ka energy (1.74 keV) that is none of the sample's lines (its origin in
        // the model spectrum is not traced here) is reported as silicon.
        {"gold alloy", {{79, 0.75}, {47, 0.15}, {29, 0.10}}, {}, {14}},
    };
    unsigned seed = 11;
    for (const Case& c : cases) {
        const auto found = Identify(SyntheticSpectrum::FromModel(c.composition, seed++));
        std::set<int> present{SyntheticSpectrum::kAnodeZ}, foundZ;
        for (const auto& [z, conc] : c.composition)
            present.insert(z);
        for (const CFoundElement& f : found)
            foundZ.insert(f.nZ);
        std::printf("%-16s expected:", c.name);
        for (const auto& [z, conc] : c.composition) {
            CElement e;
            e.Initialize(z);
            std::printf(" %s %.0f%%%s", std::string(e.Symbol()).c_str(), conc * 100, foundZ.count(z) ? "" : " (missed)");
        }
        std::printf(" | found:");
        for (const CFoundElement& f : found)
            std::printf(" %s %.2f%s", f.strSymbol.c_str(), f.dScore,
                        present.count(f.nZ) ? "" : OverlapsPresentLine(f.nZ, present) ? " (overlap)" : " (false)");
        std::printf("\n");

        for (const auto& [z, conc] : c.composition) {
            if (conc >= 0.01) {
                EXPECT_EQ(foundZ.count(z) == 0, c.missed.count(z) == 1) << c.name << " Z " << z;
            }
        }
        for (int z : foundZ) {
            if (!present.count(z)) {
                EXPECT_EQ(OverlapsPresentLine(z, present), c.falseFinds.count(z) == 0) << c.name << " Z " << z;
            }
        }
    }
}

TEST(Identification, OnlySodiumToUraniumAndEachElementOnce)
{
    // Fluorine and neon lines lie below 1 keV or are not tried; iron is reported once for both its peaks.
    const auto found = Identify(SyntheticSpectrum::Make({{26, 0.5}, {9, 0.5}}, 3));
    for (const CFoundElement& f : found) {
        EXPECT_GE(f.nZ, 11);
        EXPECT_LE(f.nZ, 92);
    }
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [](const CFoundElement& f) { return f.nZ == 26; }), 1);

    std::vector<CFoundElement> again{{26, "Fe", 0.0, 3}};
    Search s;
    s.material.SearchPeaksRealSpectr(SyntheticSpectrum::Make({{26, 1.0}}, 4), again);
    EXPECT_EQ(std::count_if(again.begin(), again.end(), [](const CFoundElement& f) { return f.nZ == 26; }), 1);
    EXPECT_EQ(again.front().nMode, 3);
}

// Hostile spectra: nothing crashes, nothing hangs, every score is finite.
TEST(Identification, DegenerateSpectraFinishWithFiniteResults)
{
    struct Case {
        const char* name;
        float fill;
        int spike;
        double gain;
        double voltage;
    };
    const Case cases[] = {
        {"empty", 0.0f, -1, 0.02, 40.0},
        {"one spike", 0.0f, 320, 0.02, 40.0},
        {"spike at the last channel", 0.0f, 2047, 0.02, 40.0},
        {"saturated", FLT_MAX, -1, 0.02, 40.0},
        {"negative", -FLT_MAX, 500, 0.02, 40.0},
        {"zero gain", 100.0f, 320, 0.0, 40.0},
        {"negative gain", 100.0f, 320, -0.02, 40.0},
        {"not a number gain", 100.0f, 320, NAN, 40.0},
        {"voltage out of range", 100.0f, 320, 0.02, 1e6},
        {"tiny gain", 100.0f, 320, 1e-12, 40.0},
    };
    for (const Case& c : cases) {
        CSpectrumItem item;
        std::fill(std::begin(item.m_fCounts), std::end(item.m_fCounts), c.fill);
        if (c.spike >= 0)
            item.m_fCounts[c.spike] = 1e6f;
        item.m_dGain = c.gain;
        item.m_dVoltage = c.voltage;
        const auto start = std::chrono::steady_clock::now();
        const auto found = Identify(item);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(seconds, 2.0) << c.name;
        if (!(c.gain > 0.0)) {
            EXPECT_TRUE(found.empty()) << c.name;
        }
    }
}

namespace {

// A list of local maxima with given candidates {Z, series, peak score, series score, element score}.
struct Candidate {
    int z, series;
    double peakScore, seriesScore, elementScore;
};

void Fill(Search& s, const std::vector<std::vector<Candidate>>& items)
{
    std::vector<double> v(2048, 0.0);
    for (size_t i = 0; i < items.size(); ++i)
        v[100 + 50 * i] = 1000.0 - i;   // falling heights keep the given order
    s.model.FindLocalMaxima(v.data(), 2048);
    ASSERT_EQ(s.model.LocalMaxima().GetSize(), int(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        for (const Candidate& c : items[i])
            s.model.AddCandidate(int(i), c.z, c.series, c.peakScore, 0, c.elementScore, 1.0, c.seriesScore, 0.0);
}

std::vector<int> Report(const Search& s)
{
    std::vector<CFoundElement> found;
    EXPECT_TRUE(s.model.ReportFound(found));
    std::vector<int> z;
    for (const CFoundElement& f : found)
        z.push_back(f.nZ);
    return z;
}

}  // namespace

TEST(Identification, CleaningSweepsWeakCandidatesAndResolvesAmbiguity)
{
    Search s;
    Fill(s, {
                {{26, 0, 0.99, 9.0, 9.0}, {63, 1, 0.6, 0.2, 0.2}},   // Eu too weak for the limit 0.8
                {},                                                   // explained by nobody
                {{24, 0, 0.95, 5.0, 5.0}, {56, 1, 0.9, 1.5, 1.5}},   // Cr wins, Ba loses its score
                {{56, 1, 0.9, 1.5, 1.5}},                             // Ba's own peak goes with it
            });
    const int removed = s.model.ClearListLocakMax(true, 2);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(Report(s), (std::vector<int>{26, 24}));
}

TEST(Identification, AmbiguityWithoutAQualifiedCandidateEmptiesTheMaximum)
{
    Search s;
    Fill(s, {
                {{26, 0, 0.99, 9.0, 9.0}},
                {{30, 0, 0.4, 3.0, 3.0}, {33, 0, 0.3, 2.0, 2.0}},   // no peak score above 0.5
            });
    s.model.ClearListLocakMax(true, 2);
    EXPECT_EQ(Report(s), std::vector<int>{26});
    EXPECT_EQ(s.model.LocalMaxima().GetSize(), 1);
}

TEST(Identification, AmbiguityOfTheHighestMaximumIsResolvedToo)
{
    Search s;
    Fill(s, {{{29, 0, 0.99, 9.0, 9.0}, {77, 1, 0.9, 2.0, 2.0}}});
    s.model.ClearListLocakMax(true, 2);
    EXPECT_EQ(Report(s), std::vector<int>{29});
}

TEST(Identification, TwoEqualSurvivorsReportNothing)
{
    Search s;
    // Neither series score above 0 counts as best: the ambiguity stays and nothing is reported.
    Fill(s, {{{29, 0, 0.99, 0.0, 9.0}, {77, 1, 0.9, -1.0, 2.0}}});
    s.model.ClearListLocakMax(true, 2);
    EXPECT_TRUE(Report(s).empty());
    EXPECT_EQ(s.model.LocalMaxima().GetAt(0).CandidateCount(), 2);
}
