#include "engine/CMaterial.h"
#include "engine/CMaterialSpectrum.h"
#include "engine/SeriesExcitation.h"
#include "SyntheticSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// The modelled device's anode and geometry, and the detector the model spectra are made with, as the
// peaks-search request reads them from the device records.
CIdentificationSetup ModelledDevice(double dFwhm = SyntheticSpectrum::Counting{}.dDetectorFwhm)
{
    CDeviceParams device;
    device.detector.dPeakResolution = dFwhm;
    return CIdentificationSetup::Of(device);
}

// As the peaks-search request does: the spectrum as measured.
std::vector<CFoundElement> Identify(const CSpectrumItem& spectrum, const CIdentificationSetup& setup = ModelledDevice())
{
    const std::vector<CFoundElement> found = CMaterial::Found(CMaterial::Identify(spectrum, setup));
    for (const CFoundElement& f : found)
        EXPECT_TRUE(std::isfinite(f.dScore));
    return found;
}

}  // namespace

// Compositions modelled by the spectrometer model at 40 kV (rhodium anode, a silicon drift detector),
// its sum and escape peaks included, counted as a laboratory does (20 000 counts per second, 100 to
// 300 s live, Poisson noise from fixed seeds), escape peaks removed as the peaks-search request does.
// Light-element samples are measured in vacuum, the alloys in air. Every element at 1 % or more is
// found but the one listed with its cause, and nothing is reported that is not in the sample except
// the anode, whose scattered lines are in every spectrum.
TEST(Identification, ModelledCompositionsAtLaboratoryCounting)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> composition;
        SyntheticSpectrum::Counting counting;
        std::set<int> missed = {};   // elements at 1 % or more that cannot be found, each with its cause
        std::set<int> mistaken = {}; // elements not in the sample that are reported, each with its cause
    };
    const SyntheticSpectrum::Counting air100{100.0, 20000.0, 0}, air300{300.0, 20000.0, 0};
    const SyntheticSpectrum::Counting vacuum300{300.0, 20000.0, 1};
    const std::vector<Case> cases = {
        {"stainless steel", {{26, 0.656}, {24, 0.18}, {28, 0.12}, {42, 0.024}, {25, 0.016}, {29, 0.002}}, air300},
        {"cupronickel", {{29, 0.70}, {28, 0.30}}, air100},
        // Ra La (12.34 keV) lies 33 eV from Pb Lb4, a weak L1 line whose table share is known to a factor
        // two: that freedom of the Pb Lb4 peak's height, fitted, leaves no radium.
        {"brass", {{29, 0.60}, {30, 0.38}, {82, 0.02}}, air100},
        {"solder", {{50, 0.63}, {82, 0.37}}, air100},
        {"gold alloy", {{79, 0.75}, {47, 0.15}, {29, 0.10}}, air100},
        {"soil oxides", {{8, 0.50}, {14, 0.26}, {13, 0.08}, {26, 0.05}, {20, 0.05}, {19, 0.03}, {12, 0.015},
                         {22, 0.01}, {25, 0.002}, {30, 0.001}}, vacuum300},
        // V Ka (4.95 keV) lies 20 eV from Ti Kb (4.93 keV): the fit of both decides. In vacuum the scattered
        // continuum rises to a hump at 0.95-1.05 keV, where the windows cut it off, and the search takes it
        // for Na Ka at 4-6 standard deviations in about 2 of 5 noise draws of this spectrum (14 of 40 seeds
        // with the scatter 1.41 times too strong against the lines, 18 of 40 since): this one is among them.
        {"titanium alloy", {{22, 0.90}, {13, 0.06}, {23, 0.04}}, vacuum300, {}, {11}},
        // A light carrier with neighbouring transition metals at 1-5 %, as a thin multi-element standard.
        {"thin film", {{6, 0.77}, {20, 0.02}, {22, 0.01}, {24, 0.03}, {25, 0.02}, {26, 0.05}, {27, 0.01},
                       {28, 0.03}, {29, 0.04}, {30, 0.02}}, air300},
        {"tin bronze", {{29, 0.88}, {50, 0.10}, {30, 0.02}}, air100},
        {"high-speed steel", {{26, 0.82}, {74, 0.06}, {42, 0.05}, {24, 0.04}, {23, 0.02}, {6, 0.01}}, air300},
    };
    unsigned seed = 11;
    for (const Case& c : cases) {
        const auto found = Identify(SyntheticSpectrum::FromModel(c.composition, seed++, c.counting));
        std::set<int> present{SyntheticSpectrum::kAnodeZ}, foundZ;
        for (const auto& [z, conc] : c.composition)
            present.insert(z);
        for (const CFoundElement& f : found)
            foundZ.insert(f.nZ);
        std::printf("%-16s expected:", c.name);
        for (const auto& [z, conc] : c.composition) {
            CElement e;
            e.Initialize(z);
            std::printf(" %s %.1f%%%s", std::string(e.Symbol()).c_str(), conc * 100, foundZ.count(z) ? "" : " (missed)");
        }
        std::printf(" | found:");
        for (const CFoundElement& f : found)
            std::printf(" %s %.2f%s", f.strSymbol.c_str(), f.dScore, present.count(f.nZ) ? "" : " (false)");
        std::printf("\n");

        // Carbon and oxygen have no line above 1 keV: no identification can see them.
        for (const auto& [z, conc] : c.composition)
            if (conc >= 0.01 && z >= 11) {
                EXPECT_EQ(foundZ.count(z), c.missed.count(z) ? 0u : 1u) << c.name << " Z " << z;
            }
        for (int z : foundZ)
            EXPECT_EQ(present.count(z) + c.mistaken.count(z), 1u) << c.name << " reports Z " << z;
        for (int z : c.mistaken)
            EXPECT_EQ(foundZ.count(z), 1u) << c.name << " no longer mistakes Z " << z << ": drop it from the case";
    }
}

// The Compton peak of Rh Ka (19.2 keV at the device's angle) lies on Ru Ka (19.28 keV): alone it makes
// no ruthenium, in a light matrix that scatters much and in a metal; ruthenium that is there, with its
// Kb beside the Compton Rh Kb, is still found. Told no anode, the search takes the scatter for Ru.
TEST(Identification, TheAnodesComptonPeakMakesNoElementOfItsOwn)
{
    const SyntheticSpectrum::Counting counting{300.0, 20000.0, 0};
    const auto has = [](const std::vector<CFoundElement>& found, int z) {
        return std::any_of(found.begin(), found.end(), [z](const CFoundElement& f) { return f.nZ == z; });
    };
    const CSpectrumItem water = SyntheticSpectrum::FromModel({{8, 0.889}, {1, 0.111}}, 3, counting);
    const CSpectrumItem carbon = SyntheticSpectrum::FromModel({{6, 0.97}, {26, 0.03}}, 4, counting);
    const CSpectrumItem steel = SyntheticSpectrum::FromModel({{26, 0.80}, {24, 0.18}, {28, 0.02}}, 5, counting);
    EXPECT_FALSE(has(Identify(water), 44));
    EXPECT_FALSE(has(Identify(carbon), 44));
    EXPECT_FALSE(has(Identify(steel), 44));

    CIdentificationSetup unknownAnode = ModelledDevice();
    unknownAnode.nAnodeZ = 0;
    EXPECT_TRUE(has(Identify(carbon, unknownAnode), 44)) << "the scatter peak alone would be taken for Ru";

    EXPECT_TRUE(has(Identify(SyntheticSpectrum::FromModel({{26, 0.77}, {24, 0.18}, {44, 0.05}}, 6, counting)), 44));
    EXPECT_TRUE(has(Identify(SyntheticSpectrum::FromModel({{6, 0.97}, {44, 0.03}}, 7, counting)), 44));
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

    // A list the caller holds already keeps its entry: the element is not appended twice.
    std::vector<CFoundElement> again{{26, "Fe", 0.0, 3}};
    CMaterial material;
    CMaterialSpectrum model;
    material.SetModel(&model);
    model.AttachMaterial(&material);
    material.Reset();
    material.SearchPeaksRealSpectr(SyntheticSpectrum::Make({{26, 1.0}}, 4), again);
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
        const auto found = Identify(item);
        if (!(c.gain > 0.0)) {
            EXPECT_TRUE(found.empty()) << c.name;
        }
    }
}

// A spectrum holding more counts than any detector counts in a day is no measurement: its counting
// noise is lost to the rounding of the fit's sums, and the rounding made a dozen elements of a flat
// spectrum (Ge, Sr, Tc, ... U at 1e11 counts a channel). A long measurement at a high rate is identified.
TEST(Identification, CountsBeyondAnyDetectorsIdentifyNothing)
{
    for (const float fill : {1e11f, 1e12f}) {
        CSpectrumItem flat;
        std::fill(std::begin(flat.m_fCounts), std::end(flat.m_fCounts), fill);
        flat.m_dGain = 0.02;
        flat.m_dVoltage = 40.0;
        EXPECT_TRUE(Identify(flat).empty()) << fill;
    }
    SyntheticSpectrum::Counting day;
    day.dLiveTime = 36000.0;
    day.dRate = 1e6;  // 3.6e10 counts
    const auto found = Identify(SyntheticSpectrum::FromModel({{26, 0.7}, {24, 0.2}, {28, 0.1}}, 1, day));
    for (const int z : {24, 26, 28})
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [z](const CFoundElement& f) { return f.nZ == z; })) << z;
}

// The tube's continuum excites a K shell only between its edge and the voltage: close above the edge the
// L series is the stronger (La at 40 kV, Ba at 40 kV, Eu at 50 kV), well above it the K series (La at
// 50 kV, Sb and Cu at 40 kV) even where a heavy matrix absorbs the L lines.
TEST(Identification, ThePrincipalSeriesIsTheOneTheContinuumExcitesMost)
{
    struct Case {
        int nZ;
        double dVoltage;
        bool bK;
    };
    const Case cases[] = {{57, 40.0, false}, {56, 40.0, false}, {63, 50.0, false},
                          {57, 50.0, true},  {51, 40.0, true},  {29, 40.0, true}};
    for (const Case& c : cases) {
        CElement element;
        element.Initialize(c.nZ);
        EXPECT_EQ(SeriesExcitation::KBeforeL(element, c.dVoltage), c.bK) << "Z " << c.nZ << " at " << c.dVoltage << " kV";
    }
}
