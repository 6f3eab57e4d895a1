#include "engine/CMaterial.h"
#include "engine/CMaterialSpectrum.h"
#include "physics/XrayPhysics.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

struct Linked {
    CMaterial material;
    CMaterialSpectrum model;
    Linked()
    {
        material.SetModel(&model);
        model.AttachMaterial(&material);
    }
    std::vector<int> Channels() const
    {
        std::vector<int> c;
        for (int i = 0; i < model.LocalMaxima().GetSize(); ++i)
            c.push_back(model.LocalMaxima().GetAt(i).nChannel);
        return c;
    }
};

std::vector<double> Zeros() { return std::vector<double>(2048, 0.0); }

// A Gaussian peak of the given net counts at an energy (keV), as wide as the model's detector there.
void AddPeak(std::vector<double>& s, const CMaterialSpectrum& m, double energy, double counts)
{
    const double x = (energy - m.GetZero()) / m.GetGain();
    const double sigma = m.FwhmChannels(static_cast<int>(x)) / 2.3548;
    for (int ch = 0; ch < static_cast<int>(s.size()); ++ch) {
        const double d = (ch - x) / sigma;
        s[ch] += counts * std::exp(-0.5 * d * d) / (2.5066 * sigma);
    }
}

std::vector<double> Plus(std::vector<double> s, double background)
{
    for (double& v : s)
        v += background;
    return s;
}

}  // namespace

TEST(MaterialSpectrum, LocalMaximaFollowTheRisesAndFallsBelowNineTenthsOfTheVoltage)
{
    Linked l;
    auto rising = Zeros();
    for (int i = 0; i < 2048; ++i)
        rising[i] = i;
    ASSERT_TRUE(l.model.FindLocalMaxima(rising.data(), 2048));
    EXPECT_TRUE(l.Channels().empty());

    // A plateau then a fall: one maximum at the plateau's last channel.
    auto plateau = Zeros();
    plateau[100] = 5;
    plateau[101] = 9;
    plateau[102] = 9;
    plateau[103] = 9;
    plateau[104] = 2;
    l.model.FindLocalMaxima(plateau.data(), 2048);
    EXPECT_EQ(l.Channels(), std::vector<int>{103});
    EXPECT_EQ(l.model.LocalMaxima().GetAt(0).nLeft, 99);
    EXPECT_EQ(l.model.LocalMaxima().GetAt(0).nRight, 105);

    // U = 20 kV, default scale 0.02 keV from -0.96 keV: channel 948 is the last at or below 18 keV.
    auto far = Zeros();
    far[500] = 1;
    far[600] = 7;
    far[700] = 1;   // equal to the first: kept after it
    far[947] = 3;
    far[949] = 3;
    l.model.FindLocalMaxima(far.data(), 2048);
    EXPECT_EQ(l.Channels(), (std::vector<int>{600, 947, 500, 700}));
}

TEST(MaterialSpectrum, LocalMaximaRefuseBadInputAndNeedTheMaterial)
{
    CMaterialSpectrum alone;
    auto s = Zeros();
    EXPECT_FALSE(alone.FindLocalMaxima(s.data(), 2048));
    Linked l;
    EXPECT_FALSE(l.model.FindLocalMaxima(nullptr, 2048));
    EXPECT_FALSE(l.model.FindLocalMaxima(s.data(), 0));
    EXPECT_FALSE(l.model.FindLocalMaxima(s.data(), 2049));
    EXPECT_FALSE(l.model.SetMeasured(s.data(), 2049));
    EXPECT_FALSE(l.model.SetCorrected(nullptr, 10));
}

TEST(MaterialSpectrum, NearestLocalMaximumWithinOneAndAHalfWidths)
{
    Linked l;
    auto s = Zeros();
    s[100] = 10;
    s[300] = 5;
    l.model.FindLocalMaxima(s.data(), 2048);
    for (int c = 97; c <= 103; ++c)
        EXPECT_EQ(l.model.FindLocalMaxNear(c, 2.0), 0) << c;
    EXPECT_EQ(l.model.FindLocalMaxNear(96, 2.0), -1);
    EXPECT_EQ(l.model.FindLocalMaxNear(104, 2.0), -1);
    EXPECT_EQ(l.model.FindLocalMaxNear(300, 2.0), 1);
    EXPECT_EQ(l.model.FindLocalMaxNear(300, -3.0), -1);   // a negative width matches nothing
    EXPECT_EQ(l.model.FindLocalMaxNear(300, NAN), -1);
}

TEST(MaterialSpectrum, MovingAverageKeepsTheEnds)
{
    std::vector<double> v(2048);
    for (int i = 0; i < 2048; ++i)
        v[i] = (i % 3) * 3.0;
    auto w = v;
    ASSERT_TRUE(CMaterialSpectrum::MovingAverage(3, w.data(), 2048));
    EXPECT_EQ(w[0], v[0]);
    EXPECT_EQ(w[2047], v[2047]);
    for (int i = 1; i < 2047; ++i)
        EXPECT_DOUBLE_EQ(w[i], (v[i - 1] + v[i] + v[i + 1]) / 3.0);
    for (int window : {1, 2}) {
        auto u = v;
        CMaterialSpectrum::MovingAverage(window, u.data(), 2048);
        EXPECT_EQ(u, v);
    }
    EXPECT_FALSE(CMaterialSpectrum::MovingAverage(3, w.data(), 2047));
}

// A series model is zero but near its lines. The runs of zeros are not walked, and every channel comes
// out as the running sum gives it, bit for bit: the rounding the sum keeps past the last line included.
TEST(MaterialSpectrum, MovingAverageOfASparseModelIsTheRunningSums)
{
    for (int window : {3, 5}) {
        std::vector<double> v(2048, 0.0);
        for (int i = 0; i < 40; ++i) {
            v[300 + i] = 0.1 * (i % 7) + 1e-3 * i;
            v[900 + i] = 1e5 / (1 + i) + 0.3;
        }
        v[2] = 0.7;   // near the left end, where the first channels stay as they are
        const int h = (window - 1) / 2;
        std::vector<double> expected = v;
        double sum = 0.0;
        for (int k = 0; k <= 2 * h; ++k)
            sum += v[k];
        for (int j = h; j < 2048 - h; ++j) {
            expected[j] = sum / window;
            if (j + h + 1 < 2048)
                sum += v[j + h + 1] - v[j - h];
        }
        auto w = v, hinted = v;
        ASSERT_TRUE(CMaterialSpectrum::MovingAverage(window, w.data(), 2048));
        // Told where the values that are not +0 lie, it gives the same.
        ASSERT_TRUE(CMaterialSpectrum::MovingAverage(window, hinted.data(), 2048, 2, 940));
        for (int i = 0; i < 2048; ++i) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(w[i]), std::bit_cast<std::uint64_t>(expected[i])) << window << " " << i;
            ASSERT_EQ(std::bit_cast<std::uint64_t>(hinted[i]), std::bit_cast<std::uint64_t>(expected[i])) << window << " " << i;
        }
        EXPECT_NE(w[2000], 0.0);   // the sum's rounding past the last line, kept as it was
    }
    std::vector<double> zeros(2048, 0.0);
    ASSERT_TRUE(CMaterialSpectrum::MovingAverage(3, zeros.data(), 2048));
    EXPECT_EQ(zeros, std::vector<double>(2048, 0.0));
    ASSERT_TRUE(CMaterialSpectrum::MovingAverage(3, zeros.data(), 2048, 2048, 0));   // nothing drawn
    EXPECT_EQ(zeros, std::vector<double>(2048, 0.0));
}

TEST(MaterialSpectrum, EnergyScaleRoundTripsAndRefusesWhatIsNoChannel)
{
    CMaterialSpectrum m;
    for (int x : {0, 1, 48, 1000, 2047})
        EXPECT_EQ(m.ChannelOfEnergy(m.EnergyOfChannel(x)), x);
    m.SetQuadratic(1e-6);
    for (int x : {0, 500, 2047})
        EXPECT_EQ(m.ChannelOfEnergy(m.EnergyOfChannel(x)), x);
    m.SetQuadratic(-1e-3);
    EXPECT_EQ(m.ChannelOfEnergy(100.0), 0);   // negative discriminant
    m.SetQuadratic(0.0);
    EXPECT_EQ(m.ChannelOfEnergy(NAN), -1);
    EXPECT_EQ(m.ChannelOfEnergy(1e300), -1);
    m.SetGain(0.0);
    EXPECT_EQ(m.ChannelOfEnergy(5.0), 0);
}

TEST(MaterialSpectrum, ResolutionAndStatistics)
{
    CMaterialSpectrum m;
    EXPECT_NEAR(m.Resolution(5.9), 0.135, 1e-12);
    EXPECT_EQ(m.Resolution(0.99), -1.0);
    EXPECT_EQ(m.Resolution(51.01), -1.0);
    EXPECT_EQ(m.Resolution(NAN), -1.0);

    const double a[] = {1, 2, 3, 4};
    const double b[] = {2, 4, 6, 8};
    const double flat[] = {5, 5, 5, 5};
    const double zero[] = {0, 0, 0, 0};
    EXPECT_NEAR(CMaterialSpectrum::Correlation(a, b, 4), 1.0, 1e-12);
    EXPECT_EQ(CMaterialSpectrum::Correlation(a, flat, 4), -2.0);
    EXPECT_EQ(CMaterialSpectrum::Mean(nullptr, 4), 0.0);

    std::vector<double> model(2048, 0.0), measured(2048, 0.0);
    for (int i = 10; i < 20; ++i) {
        model[i] = i;
        measured[i] = 2 * i;
    }
    EXPECT_NEAR(CMaterialSpectrum::RangeCorrelation(model.data(), measured.data(), 10, 20), 1.0, 1e-12);
    EXPECT_EQ(CMaterialSpectrum::RangeCorrelation(model.data(), measured.data(), 20, 20), 0.0);
    EXPECT_EQ(CMaterialSpectrum::RangeCorrelation(model.data(), measured.data(), 10, 2048), 0.0);
    EXPECT_EQ(CMaterialSpectrum::RangeCorrelation(model.data(), measured.data(), 30, 40), 0.0);   // no model
    EXPECT_EQ(CMaterialSpectrum::RangeCorrelation(model.data(), zero, 0, 4), 0.0);
    std::vector<double> none(2048, 0.0);
    EXPECT_EQ(CMaterialSpectrum::RangeCorrelation(model.data(), none.data(), 10, 20), -2.0);
}

TEST(MaterialSpectrum, ResetKeepsSpectraAndMaximaButRestoresTheSettings)
{
    Linked l;
    auto s = Zeros();
    s[100] = 10;
    l.model.SetMeasured(s.data(), 2048);
    l.model.FindLocalMaxima(s.data(), 2048);
    l.model.SetGain(0.01);
    EXPECT_FALSE(l.model.SetWidthFactor(0.0));
    l.model.SetWidthFactor(2.0);
    l.model.Reset();
    EXPECT_EQ(l.model.GetGain(), 0.02);
    EXPECT_EQ(l.model.GetZero(), -0.96);
    EXPECT_EQ(l.model.GetWidthFactor(), 1.0);
    EXPECT_EQ(l.model.GetMeasured()[100], 10.0);
    ASSERT_EQ(l.model.LocalMaxima().GetSize(), 1);
    EXPECT_EQ(l.model.LocalMaxima().GetAt(0).nChannel, 100);
}

// A one-channel dip in a peak's top splits it into two maxima: each still rises above its valleys beyond
// the detector's FWHM. A wiggle of the counting noise on the background rises above none.
TEST(MaterialSpectrum, NoiseSplitTopStaysAPeakAndAWiggleDoesNot)
{
    Linked l;
    auto s = Zeros();
    AddPeak(s, l.model, 6.0, 20000.0);
    const int top = l.model.ChannelOfEnergy(6.0);
    s[top] -= 200.0;
    ASSERT_LT(s[top], s[top - 1]);
    ASSERT_LT(s[top], s[top + 1]);
    const int wiggle = l.model.ChannelOfEnergy(10.0);
    s[wiggle] = 20.0;
    const auto measured = Plus(s, 200.0);
    l.model.SetMeasured(measured.data(), 2048);
    l.model.FindLocalMaxima(s.data(), 2048);
    l.model.RemoveInsignificantMaxima();
    const std::vector<int> kept = l.Channels();
    ASSERT_FALSE(kept.empty());
    for (int c : kept)
        EXPECT_LE(std::abs(c - top), 2) << c;
}

// A maximum where two strong peaks sum is a pile-up peak only as far as the pulse-pair resolution time
// lets it be: the strongest peak's own sum peak shows how long that time is in this measurement.
TEST(MaterialSpectrum, SumPeakMaximumIsAnArtefactAsFarAsTheStrongestPeaksOwnSumAllows)
{
    const double liveTime = 100.0;   // s
    const struct {
        double selfSum;   // counts of the 4 keV peak summed with itself, at 8 keV
        bool kept;
    } cases[] = {{0.0, true}, {5000.0, false}};
    for (const auto& c : cases) {
        Linked l;
        auto s = Zeros();
        AddPeak(s, l.model, 4.0, 1e6);
        AddPeak(s, l.model, 6.0, 5e5);
        AddPeak(s, l.model, 10.0, 3000.0);   // where 4 and 6 keV sum
        if (c.selfSum > 0.0)
            AddPeak(s, l.model, 8.0, c.selfSum);
        const auto measured = Plus(s, 100.0);
        l.model.SetMeasured(measured.data(), 2048);
        l.model.FindLocalMaxima(s.data(), 2048);
        l.model.RemoveArtefactMaxima(liveTime);
        const int sum = l.model.ChannelOfEnergy(10.0);
        EXPECT_EQ(l.model.FindLocalMaxNear(sum, 2.0) >= 0, c.kept) << c.selfSum;
    }
}

// The search's spectrum has the modelled escape share taken away: a maximum at a strong peak's escape
// place is an escape only up to the share the crystal may give beyond that one.
TEST(MaterialSpectrum, MaximumAtAnEscapePlaceIsAnArtefactOnlyUpToTheShareLeftAfterRemoval)
{
    const double parent = 1e6, share = XrayPhysics::SiliconEscapeFraction(4.0);
    const struct {
        double times;   // the maximum's counts in escape shares of the parent
        bool kept;
    } cases[] = {{0.3, false}, {1.8, true}};
    for (const auto& c : cases) {
        Linked l;
        auto s = Zeros();
        AddPeak(s, l.model, 4.0, parent);
        AddPeak(s, l.model, 4.0 - XrayPhysics::kSiliconEscapeKeV, c.times * share * parent);
        const auto measured = Plus(s, 100.0);
        l.model.SetMeasured(measured.data(), 2048);
        l.model.FindLocalMaxima(s.data(), 2048);
        l.model.RemoveArtefactMaxima(0.0);
        const int escape = l.model.ChannelOfEnergy(4.0 - XrayPhysics::kSiliconEscapeKeV);
        EXPECT_EQ(l.model.FindLocalMaxNear(escape, 2.0) >= 0, c.kept) << c.times;
    }
}

// The search's smoothing follows the detector, not the channels: Mg Ka at half the height of Na Ka and Al
// Ka beside it (180 eV at Mn Ka) stays a maximum of its own on 10, 20 and 40 eV channels, where five
// three-channel means on 40 eV channels merged it into them; and the noise left after the smoothing is the
// noise the significance of a maximum is judged by.
TEST(MaterialSpectrum, SearchSmoothingKeepsResolvedLinesApartAndItsNoiseIsTheJudgedOne)
{
    for (double gain : {0.01, 0.02, 0.04}) {
        Linked l;
        l.model.SetGain(gain);
        l.model.SetZero(0.0);
        ASSERT_TRUE(l.model.SetResolution(5.9, 0.18));
        auto s = Zeros();
        AddPeak(s, l.model, 1.041, 1e5);
        AddPeak(s, l.model, 1.254, 0.5e5);
        AddPeak(s, l.model, 1.487, 1e5);
        ASSERT_TRUE(l.model.SmoothForSearch(s.data(), 2048));
        l.model.FindLocalMaxima(s.data(), 2048);
        EXPECT_EQ(l.model.LocalMaxima().GetSize(), 3) << gain << " keV per channel";

        // Flat counts with the spread of Poisson noise, smoothed: their spread is what ProcessedNoise says.
        std::mt19937 random(7);
        std::normal_distribution<double> noise(1000.0, std::sqrt(1000.0));
        std::vector<double> flat(2048);
        for (double& v : flat)
            v = noise(random);
        l.model.SetMeasured(Plus(Zeros(), 1000.0).data(), 2048);
        ASSERT_TRUE(l.model.SmoothForSearch(flat.data(), 2048));
        double sum = 0.0, squares = 0.0;
        const int first = 100, last = 1900;
        for (int c = first; c < last; ++c) {
            sum += flat[c];
            squares += flat[c] * flat[c];
        }
        const double n = last - first, spread = std::sqrt(squares / n - (sum / n) * (sum / n));
        EXPECT_NEAR(spread / l.model.ProcessedNoise(1000), 1.0, 0.12) << gain << " keV per channel";
    }
}
