/*
 * Tests per-series model spectra built against a fixture that binds one material (Fe, 40 kV) to a
 * material spectrum whose scale is 0.01 keV per channel. Each test generates lines into a series
 * with GenerationSpectrumSeries, cuts the model into regions with FindRegions, and then either
 * matches the regions against the measured spectrum's local maxima (MatchPeaks) or matches and
 * scores them (SearchPeaks). FindRegions must run before either of those, and Measure must run
 * before matching, because matching reads the local maxima it records. Scale changes made through
 * SetZero or SetGain take effect on the next generation or width call.
 */
#include "engine/CMaterial.h"
#include "engine/CMaterialSpectrum.h"
#include "engine/CSeriesSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace {

// A material spectrum on the scale E = 0.01 keV x channel with one trial element (Fe) bound in.
struct Fixture {
    // Held by value and linked by pointer, so a Fixture must outlive every series spectrum given
    // &model.
    CMaterial material;
    CMaterialSpectrum model;
    Fixture()
    {
        material.SetModel(&model);
        model.AttachMaterial(&material);
        material.SetVoltage(40.0);
        material.AddElement(26, 1.0);
        model.SetGain(0.01);
        model.SetZero(0.0);
    }
    // Entry 0 is the only element added (Fe); the tests read its series 0 as the K series.
    CSeriesSpectrum& K() { return model.Entry(0).Series(0); }
    // Measured, processed and corrected all equal to s, local maxima from s.
    void Measure(const std::vector<double>& s)
    {
        // Corrected is set equal to measured so that a test can later replace it alone, as the
        // sum-peak test does.
        model.SetMeasured(s.data(), 2048);
        model.SetCorrected(s.data(), 2048);
        model.FindLocalMaxima(s.data(), 2048);
    }
    static void AddPeak(std::vector<double>& s, double channel, double area, double sigma)
    {
        // 2.5066 is about the square root of 2π, so each peak's counts sum to area; for area 1e5
        // and sigma 5 the top channel gets about 7979.
        for (int i = 0; i < 2048; ++i)
            s[i] += area * std::exp(-(i - channel) * (i - channel) / (2 * sigma * sigma)) / (2.5066 * sigma);
    }
};

double Sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }

}  // namespace

// The Gaussian is symmetric, so centre = g0 + 2 × side; a line on an end channel keeps g0 + side,
// which is (centre + g0) / 2.
TEST(SeriesSpectrum, LineAtEitherEndAddsOnlyItsInnerHalf)
{
    Fixture f;
    CSeriesSpectrum centre, low, high;
    for (CSeriesSpectrum* s : {&centre, &low, &high})
        s->SetMaterialSpectrum(&f.model);
    ASSERT_TRUE(centre.GenerationSpectrumSeries(10.0, 1.0, 0.0));
    ASSERT_TRUE(low.GenerationSpectrumSeries(0.0, 1.0, 0.0));     // channel 0: below 1 keV, no width
    EXPECT_EQ(Sum(low.Model()), 0.0);
    f.model.SetZero(10.0);                                         // channel 0 now lies at 10 keV
    ASSERT_TRUE(low.GenerationSpectrumSeries(10.0, 1.0, 0.0));
    // The zero is 10 − 20.47 = −10.47 keV, which puts channel 2047 at −10.47 + 20.47 = 10 keV.
    f.model.SetZero(10.0 - 0.01 * 2047);                          // channel 2047 at 10 keV
    ASSERT_TRUE(high.GenerationSpectrumSeries(10.0, 1.0, 0.0));
    // On the zero-0 scale, 10 keV is channel 10 / 0.01 = 1000, the centre line's top.
    const double g0 = centre.Model()[1000];
    EXPECT_NEAR(Sum(low.Model()), (Sum(centre.Model()) + g0) / 2, 1e-12);
    EXPECT_NEAR(Sum(high.Model()), Sum(low.Model()), 1e-12);
    // With the zero still at −10.47 keV, 30 keV falls on channel 4047, past the last channel.
    EXPECT_FALSE(centre.GenerationSpectrumSeries(30.0, 1.0, 0.0));   // channel 2048 and beyond
}

TEST(SeriesSpectrum, WidthsFromABadScaleAreRefusedAndCapped)
{
    Fixture f;
    CSeriesSpectrum s;
    s.SetMaterialSpectrum(&f.model);
    EXPECT_EQ(s.CalcSigma(0.5, true), 0);    // resolution outside 1..51 keV
    EXPECT_GT(s.CalcSigma(6.4, true), 0);
    f.model.SetGain(0.0);
    EXPECT_EQ(s.CalcSigma(6.4, true), 0);
    f.model.SetGain(-0.01);
    EXPECT_EQ(s.CalcSigma(6.4, true), 0);
    // At 1e-9 keV per channel the width in channels is enormous, so it is clamped to kMaxProfile
    // rather than refused.
    f.model.SetGain(1e-9);
    EXPECT_EQ(s.CalcSigma(6.4, true), CSeriesSpectrum::kMaxProfile);
    std::vector<double> g(4);
    EXPECT_FALSE(s.Gaussian(g.data(), 4, -1.0, 1.0));
    EXPECT_FALSE(s.Gaussian(g.data(), 4, 1.0, -1.0));
}

TEST(SeriesSpectrum, AllocateAndFindMaximumRefuseBadArguments)
{
    CSeriesSpectrum s;
    // A count of 0 is refused, and so is 4096, which exceeds the model's 2048 channels; a second
    // Allocate on a filled model is refused too.
    EXPECT_FALSE(s.Allocate(0, 1.0));
    EXPECT_FALSE(s.Allocate(4096, 1.0));
    EXPECT_TRUE(s.Allocate(10, 2.0));
    EXPECT_FALSE(s.Allocate(10, 2.0));
    // The model always spans 2048 channels; only the first count of them takes the value.
    EXPECT_EQ(s.Model().size(), 2048u);
    EXPECT_EQ(s.Model()[9], 2.0);
    EXPECT_EQ(s.Model()[10], 0.0);
    const double v[] = {1, 3, 3, 2};
    // Channels 1 and 2 tie at 3; the first one wins.
    EXPECT_EQ(CSeriesSpectrum::FindMaximum(v, 0, 4).nChannel, 1);
    EXPECT_EQ(CSeriesSpectrum::FindMaximum(v, -1, 4).nChannel, -1);
    EXPECT_EQ(CSeriesSpectrum::FindMaximum(nullptr, 0, 4).nChannel, -1);
    EXPECT_EQ(CSeriesSpectrum::GradientSpectr(v, 3, 1), 0.0);
    // From channel 0 to channel 2 the slope is (3 − 1) / 2 = 1; the call from 3 to 1 gives 0.
    EXPECT_EQ(CSeriesSpectrum::GradientSpectr(v, 0, 2), 1.0);
    // A zero width gives a slope of 0 instead of a division by zero.
    EXPECT_EQ(CSeriesSpectrum::GaussSlope(5.0, 0.0), 0.0);
    EXPECT_FALSE(s.SetSeriesKind(3));
    EXPECT_FALSE(s.SetElementIndex(-1));
}

TEST(SeriesSpectrum, RegionStillOpenAtTheLastChannelIsClosedThere)
{
    Fixture f;
    CSeriesSpectrum s;
    s.SetMaterialSpectrum(&f.model);
    ASSERT_TRUE(s.Allocate(2048, 1.0));
    // A flat model of 1.0 forms a single region, closed at 2048 because it never drops.
    ASSERT_TRUE(s.FindRegions());
    ASSERT_EQ(s.Regions().size(), 1u);
    EXPECT_EQ(s.Regions()[0].nFirst, 0);
    EXPECT_EQ(s.Regions()[0].nEnd, 2048);
    EXPECT_EQ(s.Regions()[0].dMax, 1.0);

    // A line at the last channel: its region reaches the end as well.
    CSeriesSpectrum edge;
    edge.SetMaterialSpectrum(&f.model);
    // 20.47 keV is channel 2047 on the zero-0 scale.
    edge.GenerationSpectrumSeries(20.47, 1.0, 0.0);
    ASSERT_TRUE(edge.FindRegions());
    ASSERT_EQ(edge.Regions().size(), 1u);
    EXPECT_EQ(edge.Regions()[0].nEnd, 2048);
    EXPECT_EQ(edge.Regions()[0].nMaxChannel, 2047);
}

TEST(SeriesSpectrum, RegionsAreRankedByTheirMaximum)
{
    Fixture f;
    CSeriesSpectrum s;
    s.SetMaterialSpectrum(&f.model);
    // The lines fall on channels 400, 800 and 1200 with intensities 0.2, 1 and 0.5, so ranking by
    // maximum gives 800, 1200, 400.
    s.GenerationSpectrumSeries(4.0, 0.2, 0.0);
    s.GenerationSpectrumSeries(8.0, 1.0, 0.0);
    s.GenerationSpectrumSeries(12.0, 0.5, 0.0);
    ASSERT_TRUE(s.FindRegions());
    ASSERT_EQ(s.Regions().size(), 3u);
    EXPECT_NEAR(s.Regions()[0].nMaxChannel, 800, 1);
    EXPECT_NEAR(s.Regions()[1].nMaxChannel, 1200, 1);
    EXPECT_NEAR(s.Regions()[2].nMaxChannel, 400, 1);
    EXPECT_EQ(s.Regions()[2].nPlace, 2);
    // A series with nothing generated has no regions to find.
    EXPECT_FALSE(CSeriesSpectrum{}.FindRegions());
}

TEST(SeriesSpectrum, OneMatchedConfirmedPeakScoresItsCorrelationAndBonus)
{
    Fixture f;
    std::vector<double> s(2048, 0.0);
    // Sigma in channels is the FWHM in keV divided by the gain and by 2.36; the peak sits at 6.4 /
    // 0.01 = 640.
    const double sigma = f.model.Resolution(6.4) / (0.01 * 2.36);
    Fixture::AddPeak(s, 640, 1e5, sigma);
    f.Measure(s);
    CSeriesSpectrum& k = f.K();
    k.GenerationSpectrumSeries(6.4, 1.0, 0.0);
    ASSERT_TRUE(k.FindRegions());
    ASSERT_TRUE(k.SearchPeaks());
    ASSERT_EQ(k.GetPeakCount(), 1);
    const CSeriesModelPeak& p = k.Peaks()[0];
    EXPECT_TRUE(p.bMatched);
    EXPECT_TRUE(p.bConfirmed);
    EXPECT_GT(p.dCorrelation, 0.99);
    EXPECT_GT(k.GetSeriesCorrelation(), 0.5);
    // The bonus is four times the squared series correlation.
    EXPECT_NEAR(k.GetBonus(), k.GetSeriesCorrelation() * k.GetSeriesCorrelation() * 4.0, 1e-12);
    EXPECT_NEAR(k.GetScore(), p.dCorrelation + k.GetBonus(), 1e-12);
    EXPECT_EQ(k.GetPenaltyFactor(), 1.0);
    // The local maximum's index maps back to the peak and its series; the next index belongs to no
    // peak and gives −1.
    const CSeriesMatch m = k.FindByLocalMax(p.nLocalMax);
    EXPECT_EQ(m.nPeak, 0);
    EXPECT_EQ(m.nSeries, 0);
    EXPECT_EQ(k.FindByLocalMax(p.nLocalMax + 1).nPeak, -1);
}

TEST(SeriesSpectrum, EachUnmatchedPeakThatFitsQuartersTheScore)
{
    Fixture f;
    std::vector<double> s(2048, 0.0);
    Fixture::AddPeak(s, 640, 1e5, f.model.Resolution(6.4) / (0.01 * 2.36));
    f.Measure(s);
    CSeriesSpectrum& k = f.K();
    k.GenerationSpectrumSeries(6.4, 1.0, 0.0);
    // The lines at 9 and 12 keV find nothing, yet each fits, so each quarters the score: (1/4)² =
    // 1/16.
    k.GenerationSpectrumSeries(9.0, 0.5, 0.0);    // nothing measured there
    k.GenerationSpectrumSeries(12.0, 0.5, 0.0);
    k.FindRegions();
    ASSERT_TRUE(k.SearchPeaks());
    ASSERT_EQ(k.GetPeakCount(), 3);
    int quartering = 0;
    for (const CSeriesModelPeak& p : k.Peaks())
        quartering += !p.bMatched && !p.bFitFailed;
    EXPECT_EQ(quartering, 2);
    EXPECT_DOUBLE_EQ(k.GetPenaltyFactor(), 1.0 / 16.0);
    // Peaks keep generation order here, so index 1 is the 9 keV line.
    EXPECT_FALSE(k.Peaks()[1].bMatched);
}

// The trial search reads only the matches: matching alone finds the peaks, their maxima and their
// correlations as the whole search does, and leaves the series unscored.
TEST(SeriesSpectrum, MatchingAloneGivesTheSearchsMatchesUnscored)
{
    Fixture f;
    std::vector<double> s(2048, 0.0);
    Fixture::AddPeak(s, 640, 1e5, f.model.Resolution(6.4) / (0.01 * 2.36));
    // A weaker second peak at 7.06 keV, where the second generated line falls.
    Fixture::AddPeak(s, 706, 2e4, f.model.Resolution(7.06) / (0.01 * 2.36));
    f.Measure(s);
    CSeriesSpectrum matched, searched;
    for (CSeriesSpectrum* k : {&matched, &searched}) {
        k->SetMaterialSpectrum(&f.model);
        k->GenerationSpectrumSeries(6.4, 1.0, 0.0);
        k->GenerationSpectrumSeries(7.06, 0.15, 0.0);
        k->GenerationSpectrumSeries(12.0, 0.5, 0.0);   // nothing measured there
        ASSERT_TRUE(k->FindRegions());
    }
    ASSERT_TRUE(matched.MatchPeaks());
    ASSERT_TRUE(searched.SearchPeaks());
    ASSERT_EQ(matched.Peaks().size(), searched.Peaks().size());
    ASSERT_EQ(matched.GetPeakCount(), 3);
    EXPECT_EQ(matched.GetStrongestPeak(), searched.GetStrongestPeak());
    int found = 0;
    for (size_t i = 0; i < matched.Peaks().size(); ++i) {
        const CSeriesModelPeak &m = matched.Peaks()[i], &r = searched.Peaks()[i];
        EXPECT_EQ(m.nChannel, r.nChannel);
        EXPECT_EQ(m.bMatched, r.bMatched);
        EXPECT_EQ(m.nLocalMax, r.nLocalMax);
        EXPECT_EQ(m.dCorrelation, r.dCorrelation);
        if (m.bMatched) {
            ++found;
            EXPECT_EQ(matched.FindByLocalMax(m.nLocalMax).dCorrelation, r.dCorrelation);
        }
    }
    EXPECT_EQ(found, 2);
    // Matching alone leaves the score at −1, which marks the series as unscored.
    EXPECT_EQ(matched.GetScore(), -1.0);
    EXPECT_GT(searched.GetScore(), 0.0);
}

TEST(SeriesSpectrum, SeriesOfSumPeaksOnlyIsRejectedWhole)
{
    Fixture f;
    std::vector<double> s(2048, 0.0), corrected(2048, 0.0);
    Fixture::AddPeak(s, 640, 1e5, 5.0);
    f.Measure(s);
    // The measured peak remains while the corrected spectrum holds nothing, so every peak is
    // flagged as a sum peak.
    f.model.SetCorrected(corrected.data(), 2048);   // the sum-peak removal took the whole peak away
    CSeriesSpectrum& k = f.K();
    k.GenerationSpectrumSeries(6.4, 1.0, 0.0);
    k.FindRegions();
    ASSERT_TRUE(k.SearchPeaks());
    for (const CSeriesModelPeak& p : k.Peaks()) {
        EXPECT_TRUE(p.bSumPeak);
        EXPECT_FALSE(p.bMatched);
        EXPECT_TRUE(p.bRejected);
    }
    EXPECT_TRUE(k.IsAllRejected());
    // A series whose peaks are all rejected scores 0.
    EXPECT_EQ(k.GetScore(), 0.0);
}

// The model's widths follow the energy the scale gives a channel, its zero included: Fe Ka at 6.4 keV
// on channel 80 of a scale that starts at 5.6 keV is as wide as the detector makes it at 6.4 keV, and
// matches its peak.
TEST(SeriesSpectrum, WidthsFollowTheScalesEnergyAndChannelWidth)
{
    Fixture f;
    f.model.SetZero(5.6);
    std::vector<double> s(2048, 0.0);
    Fixture::AddPeak(s, 80, 1e5, 5.0);
    f.Measure(s);
    // With the zero at 5.6 keV, channel 80 is 5.6 + 80 × 0.01 = 6.4 keV.
    ASSERT_EQ(f.model.LocalMaxima().GetAt(0).nChannel, 80);
    CSeriesSpectrum& k = f.K();
    ASSERT_TRUE(k.GenerationSpectrumSeries(6.4, 1.0, 0.0));
    k.FindRegions();
    ASSERT_TRUE(k.SearchPeaks());
    ASSERT_FALSE(k.Peaks().empty());
    const CSeriesModelPeak& ka = k.Peaks().front();
    // The expected sigma in channels is the detector's FWHM at that channel's own energy, divided
    // by 0.01 keV and by 2.3548.
    EXPECT_NEAR(ka.dSigma, f.model.Resolution(f.model.EnergyOfChannel(ka.nChannel)) / 0.01 / 2.3548, 0.01);
    EXPECT_TRUE(ka.bMatched);
}
