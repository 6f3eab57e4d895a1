#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Working sample of a default device (Rh tube, 45° in, 60° out).
struct SampleFixture : ::testing::Test {
    CDevice device{CDeviceParams{}};
    CSample& sample = device.m_sample;
};

}  // namespace

TEST_F(SampleFixture, SameElementInTwoCompoundsIsOneDistinctElement)
{
    sample.SetMoleculaCount(2);
    SetCompound(sample.Molecula(0), {{26, 2}, {8, 3}}, 6.25, 6.55);
    SetCompound(sample.Molecula(1), {{20, 1}, {8, 1}}, 3.55, 3.85);
    sample.Molecula(0).m_dConcentration = 0.5;
    sample.Molecula(1).m_dConcentration = 0.5;
    sample.BuildElementList();
    ASSERT_EQ(sample.GetElementCount(), 3);  // Fe, Ca, O
    const CElement& oxygen = sample.Element(2);
    EXPECT_EQ(oxygen.Number(), 8);
    const double inFe2O3 = 0.5 * 3 * 15.999 / (2 * 55.847 + 3 * 15.999);
    const double inCaO = 0.5 * 15.999 / (40.08 + 15.999);
    EXPECT_NEAR(oxygen.GetSumConc(), inFe2O3 + inCaO, 1e-3);
    // Building twice gives the same list.
    sample.BuildElementList();
    EXPECT_EQ(sample.GetElementCount(), 3);
    EXPECT_NEAR(sample.Element(2).GetSumConc(), inFe2O3 + inCaO, 1e-3);
}

TEST_F(SampleFixture, BreakEnergiesAreUniqueAndDescending)
{
    sample.SetMoleculaCount(2);
    SetCompound(sample.Molecula(0), {{26, 1}}, 6.25, 6.55);
    SetCompound(sample.Molecula(1), {{26, 1}}, 6.25, 6.55);  // the same edges twice
    sample.Molecula(0).m_dConcentration = sample.Molecula(1).m_dConcentration = 0.5;
    Excite(sample, 30.0, 100.0);
    const auto& edges = sample.GetEdgeList();
    ASSERT_GE(edges.size(), 3u);
    EXPECT_EQ(edges.front(), 30.0);
    for (size_t i = 1; i < edges.size(); ++i)
        EXPECT_LT(edges[i], edges[i - 1]);
    EXPECT_EQ(sample.GetTubeContCount(), static_cast<int>(edges.size() - 1) * 9);
}

TEST_F(SampleFixture, BelowOneKilovoltNothingIsBuilt)
{
    sample.SetMoleculaCount(1);
    SetCompound(sample.Molecula(0), {{26, 1}}, 6.25, 6.55);
    sample.Molecula(0).m_dConcentration = 1.0;
    sample.BuildElementList();
    sample.SetAnodeVoltage(0.5);
    EXPECT_EQ(sample.CalcLines(true), 0);
    EXPECT_EQ(sample.GetTubeContCount(), 0);
}

TEST_F(SampleFixture, ZeroAngleKeepsThePreviousCosecant)
{
    sample.SetMoleculaCount(1);
    SetCompound(sample.Molecula(0), {{26, 1}}, 6.25, 6.55);
    sample.Molecula(0).m_dConcentration = 1.0;
    Excite(sample, 30.0, 100.0);
    const double before = sample.ElementLines(0)[0].dIntensity;
    sample.m_dSampleIncidenceAngle = 0.0;
    sample.CalcCosecs();
    sample.CalcIntensities();
    EXPECT_EQ(sample.ElementLines(0)[0].dIntensity, before);
}

TEST_F(SampleFixture, IronEnhancesChromiumBySecondaryFluorescence)
{
    // Fe K lines (6.40, 7.06 keV) lie above the Cr K edge (5.99 keV): in Fe-Cr alloys the enhancement
    // of Cr Ka is published at some 10-30 % of its primary intensity.
    sample.SetMoleculaCount(2);
    SetCompound(sample.Molecula(0), {{24, 1}}, 5.25, 5.55);
    SetCompound(sample.Molecula(1), {{26, 1}}, 6.25, 6.55);
    sample.Molecula(0).m_dConcentration = 0.2;
    sample.Molecula(1).m_dConcentration = 0.8;
    CSample primary = sample;
    Excite(primary, 40.0, 100.0, 0, 1, false);
    primary.CalcOverlaps(device.m_detector);
    Excite(sample, 40.0, 100.0, 0, 1, true);
    sample.CalcOverlaps(device.m_detector);
    const double ratio = ModelIntensity(sample, 0) / ModelIntensity(primary, 0) - 1.0;
    EXPECT_GT(ratio, 0.03);
    EXPECT_LT(ratio, 0.5);
    // Nothing above the Fe K edge in the alloy except the tube: Fe is not enhanced.
    EXPECT_NEAR(ModelIntensity(sample, 1), ModelIntensity(primary, 1), 1e-9 * ModelIntensity(primary, 1));
}

TEST_F(SampleFixture, ComptonPeakOfRhodiumKalphaAtNinetyDegrees)
{
    sample.m_dSampleIncidenceAngle = 45.0;
    sample.m_dSampleEmergenceAngle = 45.0;
    sample.CalcCosecs();
    sample.SetMoleculaCount(1);
    SetCompound(sample.Molecula(0), {{6, 1}}, 0.2, 0.3);
    sample.Molecula(0).m_dConcentration = 1.0;
    Excite(sample, 40.0, 100.0);
    const int n = sample.GetTubeLineCount();
    std::vector<double> e(n), shifted(n), coh(n), inc(n);
    sample.GetCohLineEnergy(e);
    sample.GetNoCohLineEnergy(shifted);
    sample.GetCohLineIntens(coh);
    sample.GetNoCohLineIntens(inc);
    bool found = false;
    for (int l = 0; l < n; ++l)
        if (std::fabs(e[l] - 20.216) < 0.01) {
            found = true;
            const double compton = e[l] / (1.0 + (e[l] / 510.999) * (1.0 - std::cos(3.14159265358979 / 2)));
            EXPECT_NEAR(shifted[l], compton, 0.001);
            // Light matrix: Compton scattering dominates Rayleigh.
            EXPECT_GT(inc[l], coh[l]);
            EXPECT_GT(coh[l], 0.0);
        }
    EXPECT_TRUE(found);
}

TEST_F(SampleFixture, VacuumAndHeliumSkipOnlyTheAirTerm)
{
    sample.SetMoleculaCount(1);
    SetCompound(sample.Molecula(0), {{14, 1}}, 1.65, 1.85);
    sample.Molecula(0).m_dConcentration = 1.0;
    double si[4] = {};
    for (int kind = 0; kind < 4; ++kind) {
        CSample s = sample;
        Excite(s, 30.0, 100.0, 0, kind);
        s.CalcOverlaps(device.m_detector);
        si[kind] = ModelIntensity(s, 0);
    }
    EXPECT_DOUBLE_EQ(si[1], si[2]);
    EXPECT_DOUBLE_EQ(si[0], si[3]);
    // Si Ka through 2 × 10 mm of air (tube side and detector side) is strongly absorbed.
    EXPECT_LT(si[0], 0.5 * si[1]);
    EXPECT_GT(si[0], 0.0);
}

TEST_F(SampleFixture, OverlappingWindowsShareTheirPeakAreas)
{
    // Mn Kb (6.49 keV) falls into the Fe Ka window and Cr Kb (5.95 keV) into the Mn window; no other
    // line reaches the Cr window.
    sample.SetMoleculaCount(3);
    SetCompound(sample.Molecula(0), {{26, 1}}, 6.25, 6.55);
    SetCompound(sample.Molecula(1), {{25, 1}}, 5.75, 6.05);
    SetCompound(sample.Molecula(2), {{24, 1}}, 5.25, 5.55);
    sample.Molecula(0).m_dConcentration = 0.6;
    sample.Molecula(1).m_dConcentration = 0.2;
    sample.Molecula(2).m_dConcentration = 0.2;
    Excite(sample, 40.0, 100.0);
    sample.CalcOverlaps(device.m_detector);
    const CElement& fe = sample.Element(0);
    const CElement& cr = sample.Element(2);
    EXPECT_EQ(fe.m_aOverlap[0].dValue, 0.0);
    EXPECT_EQ(fe.m_aOverlap[1].nElement, 1);
    EXPECT_GT(fe.m_aOverlap[1].dValue, 0.0);
    EXPECT_EQ(fe.m_aOverlap[2].dValue, 0.0);
    EXPECT_NEAR(fe.m_dTotalWindowIntensity, fe.m_dModelIntensity + fe.m_aOverlap[1].dValue, 1e-9);
    EXPECT_DOUBLE_EQ(cr.m_dTotalWindowIntensity, cr.m_dModelIntensity);

    // Measured windows of a sample with twice the manganese of the model: every term is taken at its
    // element's own measured-to-model ratio, so each element gets back its own share of its window,
    // Mn twice its model, Fe and Cr exactly theirs, although Mn's window also holds Cr Kb.
    const CElement& mn = sample.Element(1);
    const double ratio[3] = {1.0, 2.0, 1.0};
    for (int k = 0; k < 3; ++k) {
        const CElement& e = sample.Element(k);
        double m = 0.0;
        for (int j = 0; j < 3; ++j)
            m += ratio[j] * (j == k ? e.m_dModelIntensity : e.m_aOverlap[j].dValue);
        sample.Molecula(k).Element(0)->m_dIntensity2 = m;
    }
    ASSERT_GT(mn.m_aOverlap[2].dValue, 0.0);
    sample.CorrectOverlaps();
    const auto corrected = [&](int k) { return sample.Molecula(k).Element(0)->m_dCorrectedIntensity; };
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(corrected(k), ratio[k] * ModelIntensity(sample, k), 1e-9 * ModelIntensity(sample, k)) << k;
    // A negative measured value is never passed on.
    sample.Molecula(2).Element(0)->m_dIntensity2 = -5.0;
    sample.CorrectOverlaps();
    EXPECT_EQ(sample.Molecula(2).Element(0)->m_dCorrectedIntensity, 0.0);
}

// A K shell 0.2 keV below the voltage is excited by the continuum alone, which falls to the voltage as
// (V/E - 1)^x: the share of its line from above an energy c is close to ((V - c) / (V - Ec))^(1 + x),
// and moves with c as smoothly as the continuum does, between the grid's points (26 eV apart) as
// across them; all of it comes from above the edge, none from above the voltage. 40 kV above, the top
// 2 % gives the line next to nothing.
TEST_F(SampleFixture, TheTopOfTheContinuumGivesALineItsShareOfTheIntegral)
{
    sample.SetMoleculaCount(1);
    SetCompound(sample.Molecula(0), {{29, 1}}, 7.9, 8.2);
    sample.Molecula(0).m_dConcentration = 1.0;
    const double kv = 9.2;
    Excite(sample, kv, 100.0);
    const double edge = sample.Element(0).Edge(0)->GetEnergy();
    const double x = 1.0314 - 0.0032 * 45 + 0.0047 * kv;   // the Rh tube's exponent at 9.2 kV
    for (const double r : {0.13, 0.31, 0.5, 0.77, 0.93}) {
        const double share = sample.ContinuumShareAbove(0, 7.9, 8.2, kv - r * (kv - edge));
        EXPECT_NEAR(share / std::pow(r, 1.0 + x), 1.0, 0.05) << r;
    }
    // Half an electronvolt moves the share by at most the continuum's densest half electronvolt, about
    // 0.5 %; cut at the nearest point, or with the cut segment misweighed, it jumps by 1.5 % and more.
    double before = 1.0;
    for (double c = edge; c <= kv; c += 0.0005) {
        const double share = sample.ContinuumShareAbove(0, 7.9, 8.2, c);
        EXPECT_LE(share, before) << c;
        EXPECT_LT(before - share, 0.01) << c;
        before = share;
    }
    EXPECT_NEAR(sample.ContinuumShareAbove(0, 7.9, 8.2, edge - 0.01), 1.0, 1e-12);
    EXPECT_EQ(sample.ContinuumShareAbove(0, 7.9, 8.2, kv), 0.0);
    EXPECT_EQ(sample.ContinuumShareAbove(0, 6.0, 7.0, edge), 0.0);   // no line of Cu there
    Excite(sample, 40.0, 100.0);
    EXPECT_LT(sample.ContinuumShareAbove(0, 7.9, 8.2, 0.98 * 40.0), 0.01);
}
