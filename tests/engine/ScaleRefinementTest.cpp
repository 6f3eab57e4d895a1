// The energy scale refined on a spectrum's own peaks: peaks drawn on the true scale, read with a stated
// scale that has drifted.
#include "engine/CScaleRefinement.h"
#include "physics/CLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kGain = 0.02;   // keV per channel
constexpr int kChannels = 2048;

double Fwhm(double e) { return std::sqrt(0.12 * 0.12 + 0.00245 * (e - 5.895)); }

// Each element's K series (Ka1 to Kb3, in their table weights) with the given counts, over a flat
// continuum, on the true scale E = gain ch.
std::vector<double> Spectrum(const std::vector<std::pair<int, double>>& elements)
{
    std::vector<double> counts(kChannels, 50.0);
    for (const auto& [z, area] : elements) {
        double total = 0.0;
        for (int i = 0; i < 5; ++i)
            total += CLine::TableWeight(z, i);
        for (int i = 0; i < 5; ++i) {
            const double e = CLine::LineEnergy(z, i), sigma = Fwhm(e) / 2.3548;
            if (!(e > 0.0))
                continue;
            for (int c = 0; c < kChannels; ++c) {
                const double d = (c * kGain - e) / sigma;
                counts[c] += area * CLine::TableWeight(z, i) / total * kGain * std::exp(-0.5 * d * d) /
                             (sigma * std::sqrt(2.0 * M_PI));
            }
        }
    }
    return counts;
}

std::vector<CIdentificationFit::Reported> Reported(const std::vector<std::pair<int, double>>& elements)
{
    std::vector<CIdentificationFit::Reported> reported;
    for (const auto& [z, area] : elements)
        reported.push_back({z, area, 100.0, 100.0, CLine::LineEnergy(z, 0)});
    return reported;
}

}  // namespace

// Peaks across the range (Ca, Fe, Cu and Sr K) read on a scale off by an offset, a gain or both: the
// refined scale puts each line back to within a few eV; the true scale itself is left as it is.
TEST(ScaleRefinement, RefinedScalePlacesThePeaksWhereTheTablePutsThem)
{
    const std::vector<std::pair<int, double>> elements = {{20, 2e5}, {26, 1e6}, {29, 3e5}, {38, 2e5}};
    const std::vector<double> counts = Spectrum(elements);
    struct Case {
        double offset, gain;
    };
    for (const Case c : {Case{0.040, 0.0}, Case{-0.020, 0.0}, Case{0.0, 0.004}, Case{0.0, -0.002},
                         Case{-0.010, 0.003}}) {
        const CEnergyScale stated{c.offset, (1.0 + c.gain) * kGain, 0.0};
        const CScaleRefinement refinement(stated, Fwhm, 40.0, 0, 90.0);
        const std::vector<CScaleRefinement::Peak> peaks = refinement.Located(counts, Reported(elements));
        ASSERT_EQ(peaks.size(), 4u) << c.offset << " keV, gain " << c.gain;
        const std::optional<CEnergyScale> refined = refinement.Refined(peaks);
        ASSERT_TRUE(refined) << c.offset << " keV, gain " << c.gain;
        for (double e : {3.692, 6.404, 8.048, 14.165})
            EXPECT_NEAR(refined->Energy(e / kGain), e, 0.003) << c.offset << " keV, gain " << c.gain << " at " << e;
    }
    const CScaleRefinement exact({0.0, kGain, 0.0}, Fwhm, 40.0, 0, 90.0);
    EXPECT_FALSE(exact.Refined(exact.Located(counts, Reported(elements))));
}

// A peak that another element's strong line shares (Mn Ka on Cr Kb, 50 eV apart) is not read for the scale:
// the shared peak's top lies between the two. Nor is a peak among the anode's scattered lines.
TEST(ScaleRefinement, PeaksSharedWithAStrongerLineOrTheScatterAreNotUsed)
{
    const std::vector<std::pair<int, double>> elements = {{24, 1e6}, {25, 2e4}, {45, 1e5}};
    const CScaleRefinement rhodiumTube({0.030, kGain, 0.0}, Fwhm, 40.0, 45, 90.0);
    const std::vector<CScaleRefinement::Peak> peaks = rhodiumTube.Located(Spectrum(elements), Reported(elements));
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_DOUBLE_EQ(peaks[0].dEnergy, CLine::LineEnergy(24, 0));
    EXPECT_NEAR(peaks[0].dShift, 0.030, 0.004);
}

// Read 40 eV off, a strong Fe Ka peak has its misplaced flank explained by a false element's line (Dy La1,
// 90 eV above) carrying a sixth of its counts: no peak stands clear of the reported lines, but the coarse
// estimate reads the Fe peak, which the counts alone make, at its drifted place, and moves the scale there.
TEST(ScaleRefinement, ACoarseEstimateReadsAPeakThatOnlyAFlankSizedLineCrowds)
{
    const std::vector<std::pair<int, double>> iron = {{26, 1e6}};
    std::vector<CIdentificationFit::Reported> reported = Reported(iron);
    reported.push_back({66, 3e5, 10.0, 10.0, CLine::LineEnergy(66, 5)});
    const CScaleRefinement drifted({0.040, kGain, 0.0}, Fwhm, 40.0, 0, 90.0);
    const std::vector<double> counts = Spectrum(iron);
    EXPECT_TRUE(drifted.Located(counts, reported).empty());
    const std::vector<CScaleRefinement::Peak> peaks =
        drifted.Located(counts, reported, CScaleRefinement::Isolation::Coarse);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_DOUBLE_EQ(peaks[0].dEnergy, CLine::LineEnergy(26, 0));
    EXPECT_NEAR(peaks[0].dShift, 0.040, 0.004);
    const std::optional<CEnergyScale> coarse = drifted.Coarse(peaks);
    ASSERT_TRUE(coarse);
    EXPECT_NEAR(coarse->Energy(CLine::LineEnergy(26, 0) / kGain), CLine::LineEnergy(26, 0), 0.005);
    // 15 eV, an eighth of the FWHM, is no more than the sample's own overlapping line could pull the peak.
    const CScaleRefinement nearlyExact({0.015, kGain, 0.0}, Fwhm, 40.0, 0, 90.0);
    EXPECT_FALSE(nearlyExact.Coarse(nearlyExact.Located(counts, reported, CScaleRefinement::Isolation::Coarse)));
    // A line stronger than any flank still keeps the peak out.
    reported[1].dCounts = 3e6;
    for (const CScaleRefinement::Peak& p : drifted.Located(counts, reported, CScaleRefinement::Isolation::Coarse))
        EXPECT_NE(p.dEnergy, CLine::LineEnergy(26, 0));
}
