#include "physics/CSpectrumItem.h"
#include "physics/XrayPhysics.h"

#include "exchange/CFileArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <limits>
#include <random>
#include <vector>

namespace {

using Channels = CSpectrumItem::Channels;

template <typename T>
T At(const CSpectrumItem& item, size_t offset)
{
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&item) + offset, sizeof value);
    return value;
}

// Gaussian peak of a given area (counts) and FWHM (keV) on a flat background, channels at c1 keV.
Channels Peaks(std::initializer_list<std::array<double, 3>> peaks, double background, double c1 = 0.01)
{
    Channels y{};
    for (int i = 0; i < CSpectrumItem::kChannels; ++i) {
        double v = background;
        for (const auto& [energy, area, fwhm] : peaks) {
            const double sigma = fwhm / 2.3548 / c1;
            const double x = i - energy / c1;
            v += area / (sigma * std::sqrt(2 * M_PI)) * std::exp(-x * x / (2 * sigma * sigma));
        }
        y[i] = v;
    }
    return y;
}

// Normal density (per keV) at e of a peak at centre with the given FWHM (keV).
double Gauss(double e, double centre, double fwhm)
{
    const double sigma = fwhm / XrayPhysics::kFwhmPerSigma;
    const double x = (e - centre) / sigma;
    return std::exp(-0.5 * x * x) / (std::sqrt(2 * M_PI) * sigma);
}

Channels WithPoisson(Channels y, unsigned seed)
{
    std::mt19937 gen(seed);
    for (double& v : y)
        v = std::poisson_distribution<long>(v)(gen);
    return y;
}

double Sum(const Channels& y, int from, int to)
{
    double s = 0.0;
    for (int i = from; i <= to; ++i)
        s += y[i];
    return s;
}

bool AllFinite(const CSpectrumItem& item)
{
    for (float v : item.m_fCounts)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

TEST(SpectrumItem, DefaultRecordBytes)
{
    CSpectrumItem item;
    ASSERT_EQ(sizeof item, 8584u);
    EXPECT_EQ(At<int32_t>(item, 232), 2048);
    EXPECT_EQ(At<double>(item, 248), 0.01);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&item);
    for (size_t i = 0; i < sizeof item; ++i) {
        if (i >= 232 && i < 236)
            continue;
        if (i >= 248 && i < 256)
            continue;
        ASSERT_EQ(bytes[i], 0) << "offset " << i;
    }
}

TEST(SpectrumItem, FieldsLandAtTheirOffsets)
{
    // A head as the shell fills it from the current mode and the configuration record.
    CSpectrumItem item;
    item.m_nMode = 2;
    item.m_nTube = 1;
    item.m_dVoltage = 40.0;
    item.m_dCurrent = 120.0;
    item.m_nFilter = 3;
    item.m_nFilterZ = 13;
    std::memcpy(item.m_szFilterSymbol, "Al", 2);
    item.m_dFilterThickness = 0.1;
    item.m_nAtmosphere = 2;
    item.m_nCountRate = 1;
    item.m_nRange = 1;
    item.m_dZero = -0.05;
    item.m_dGain = 0.0101;
    item.m_dQuad = 1e-7;
    item.m_dLiveTime = 100.0;
    item.m_dRealTime = 104.0;
    item.m_fCounts[2047] = 5.0f;
    EXPECT_EQ(At<int32_t>(item, 0), 2);
    EXPECT_EQ(At<int32_t>(item, 4), 1);
    EXPECT_EQ(At<double>(item, 8), 40.0);
    EXPECT_EQ(At<double>(item, 32), 120.0);
    EXPECT_EQ(At<int32_t>(item, 56), 3);
    EXPECT_EQ(At<int32_t>(item, 60), 13);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&item) + 64, "Al\0\0", 4), 0);
    EXPECT_EQ(At<double>(item, 72), 0.1);
    EXPECT_EQ(At<int32_t>(item, 80), 2);
    EXPECT_EQ(At<int32_t>(item, 104), 1);
    EXPECT_EQ(At<double>(item, 112), 104.0);
    EXPECT_EQ(At<double>(item, 120), 100.0);
    EXPECT_EQ(At<int32_t>(item, 132), 1);
    EXPECT_EQ(At<double>(item, 240), -0.05);
    EXPECT_EQ(At<double>(item, 248), 0.0101);
    EXPECT_EQ(At<double>(item, 256), 1e-7);
    EXPECT_EQ(At<float>(item, 384 + 4 * 2047), 5.0f);
}

TEST(SpectrumItem, AssignmentKeepsReservedBytesAndInitKeepsRealTime)
{
    CSpectrumItem source, target;
    source.m_dVoltage = 50.0;
    source.m_nFlags = 3;
    source.m_fCounts[7] = 9.0f;
    std::memset(source.m_reserved273, 0x11, sizeof source.m_reserved273);
    source.m_reserved8576 = 0x22;
    std::memset(target.m_reserved273, 0x33, sizeof target.m_reserved273);
    target.m_reserved8576 = 0x44;

    target = source;
    EXPECT_EQ(target.m_dVoltage, 50.0);
    EXPECT_EQ(target.m_nFlags, 3);
    EXPECT_EQ(target.m_fCounts[7], 9.0f);
    for (uint8_t b : target.m_reserved273)
        ASSERT_EQ(b, 0x33);
    EXPECT_EQ(target.m_reserved8576, 0x44);

    target.m_dRealTime = 12.5;
    target.Init();
    EXPECT_EQ(target.m_dRealTime, 12.5);
    EXPECT_EQ(target.m_dVoltage, 0.0);
    EXPECT_EQ(target.m_nFlags, 0);
    EXPECT_EQ(target.m_reserved8576, 0);
}

TEST(SpectrumItem, ChannelOfEnergy)
{
    struct Case { double c0, c1, c2, energy; int channel; };
    const Case cases[] = {
        {0.0, 0.01, 0.0, 1.74, 174},
        {0.0, 0.01, 0.0, 6.404, 640},
        {0.0, 0.01, 0.0, 6.406, 641},
        {0.0, 0.0, 0.0, 6.4, 0},            // no gain: channel 0
        {0.1, 0.01, 1e-6, 0.1 + 0.01 * 500 + 1e-6 * 500 * 500, 500},
        {0.0, 0.01, -1e-3, 100.0, 0},       // negative discriminant
        {0.0, 1e-12, 0.0, 5.0, 1000000000}, // clamped before truncation
        {0.0, 1e-12, 0.0, -5.0, -1000000000},
        {0.0, 0.01, 1e-18, 6.406, 641},     // a quad far below the gain must not cancel it away
    };
    for (const Case& c : cases) {
        CSpectrumItem item;
        item.m_dZero = c.c0;
        item.m_dGain = c.c1;
        item.m_dQuad = c.c2;
        EXPECT_EQ(item.Channel(c.energy), c.channel) << c.c0 << " " << c.c1 << " " << c.c2 << " " << c.energy;
    }
    CSpectrumItem item;
    for (int ch = 0; ch < CSpectrumItem::kChannels; ++ch)
        ASSERT_EQ(item.Channel(item.Energy(ch)), ch);
    item.m_dZero = 0.05;
    item.m_dQuad = 4e-6;
    for (int ch = 0; ch < CSpectrumItem::kChannels; ++ch)
        ASSERT_EQ(item.Channel(item.Energy(ch)), ch) << "curved";
}

TEST(SpectrumItem, SmoothingKeepsEdgesAndAverages)
{
    CSpectrumItem item;
    item.m_fCounts[0] = 30.0f;
    item.m_fCounts[10] = 30.0f;
    item.SmoothWindow(3);
    EXPECT_EQ(item.m_fCounts[0], 30.0f);
    EXPECT_FLOAT_EQ(item.m_fCounts[1], 10.0f);
    EXPECT_FLOAT_EQ(item.m_fCounts[9], 10.0f);
    EXPECT_FLOAT_EQ(item.m_fCounts[10], 10.0f);
    EXPECT_FLOAT_EQ(item.m_fCounts[11], 10.0f);
    CSpectrumItem untouched = item;
    item.SmoothWindow(0);
    item.SmoothWindow(-7);
    EXPECT_EQ(std::memcmp(item.m_fCounts, untouched.m_fCounts, sizeof item.m_fCounts), 0);
}

TEST(SpectrumItem, ClearOutsideClampsItsBounds)
{
    CSpectrumItem item;
    std::fill(std::begin(item.m_fCounts), std::end(item.m_fCounts), 1.0f);
    item.ClearOutside(-5, 3000);
    EXPECT_EQ(Sum(item.ReadCounts(), 0, 2047), 2048.0);
    item.ClearOutside(10, 20);
    EXPECT_EQ(Sum(item.ReadCounts(), 0, 2047), 10.0);
    EXPECT_EQ(item.m_fCounts[9], 0.0f);
    EXPECT_EQ(item.m_fCounts[10], 1.0f);
    EXPECT_EQ(item.m_fCounts[20], 0.0f);
}

TEST(SpectrumItem, BackgroundOfMonotoneSpectraIsTheSmoothedSpectrum)
{
    for (int direction : {+1, -1}) {
        CSpectrumItem item;
        for (int i = 0; i < 2048; ++i)
            item.m_fCounts[i] = static_cast<float>(direction > 0 ? i : 2047 - i);
        CSpectrumItem smoothed = item;
        smoothed.Smooth();
        item.Background(20, 2.0);
        for (int i = 0; i < 2048; ++i)
            ASSERT_NEAR(item.m_fCounts[i], smoothed.m_fCounts[i], 1e-3) << direction << " " << i;
    }
}

TEST(SpectrumItem, BackgroundRemovalKeepsPeakAreas)
{
    // Fe Ka and Cu Ka on a sloping background with noise: the net peaks keep their areas.
    Channels y = Peaks({{{6.40, 40000.0, 0.16}}, {{8.04, 25000.0, 0.17}}}, 0.0);
    for (int i = 0; i < 2048; ++i)
        y[i] += 200.0 - 0.05 * i;
    CSpectrumItem item;
    item.WriteCounts(WithPoisson(y, 7));
    item.Background(32, 2.0);
    const Channels net = item.ReadCounts();
    const double fe = Sum(net, 610, 670), cu = Sum(net, 770, 838);
    // On this fixture the clipping keeps 100.0 % of the Fe area and 101.1 % of the Cu area.
    EXPECT_NEAR(fe / 40000.0, 1.000, 0.01);
    EXPECT_NEAR(cu / 25000.0, 1.011, 0.01);
    // Away from the peaks the background is gone.
    EXPECT_LT(Sum(net, 100, 500), 0.01 * Sum(y, 100, 500));
}

// A weak peak (Mg Ka) between a stronger one (Na Ka) and the steep flank of a far stronger one (Si Ka), on
// 40 eV channels: the clipping splits at the valleys between them, and the weak peak's net falls from its
// top to the valley as its counts do. Each side of a split once ended on the channel beside the valley,
// whose counts over the outer chord stayed there as a spike.
TEST(SpectrumItem, BackgroundBesideAValleyLeavesNoSpike)
{
    const double c1 = 0.04;
    Channels y = Peaks({{{1.041, 3.0e5, 0.150}}, {{1.254, 1.0e5, 0.155}}, {{1.740, 5.0e6, 0.165}}, {{6.400, 1.0e6, 0.200}}},
                       0.0, c1);
    for (int i = 0; i < 2048; ++i)
        y[i] += 20000.0 * std::exp(-i * c1 / 4.0);
    CSpectrumItem item;
    item.WriteCounts(y);
    item.Background(10, 2.0, [](Channels&) {});
    const Channels net = item.ReadCounts();
    // From the net top beside Mg Ka to the valley before Si Ka.
    const int top = static_cast<int>(std::max_element(net.begin() + 30, net.begin() + 35) - net.begin());
    const int valley = static_cast<int>(std::min_element(y.begin() + top, y.begin() + 43) - y.begin());
    ASSERT_GT(net[top], 0.0);
    ASSERT_GT(valley, top + 2);
    for (int i = top; i < valley; ++i)
        EXPECT_LE(net[i + 1], net[i]) << i;
}

TEST(SpectrumItem, FitPeakSignificance)
{
    std::vector<double> s(2048, 50.0), w(2048, 0.0);
    for (int i = 95; i <= 105; ++i)
        w[i] = 8.0;  // nothing above 10: insignificant, cleared
    EXPECT_FALSE(CSpectrumItem::FitPeak(2048, s.data(), w.data(), 100, 2.0, 0.0, 0));
    for (int i = 95; i < 106; ++i)
        ASSERT_EQ(w[i], 0.0) << i;

    std::vector<double> kept(w);
    kept[100] = 500.0;
    std::vector<double> given = kept;
    EXPECT_FALSE(CSpectrumItem::FitPeak(2048, s.data(), given.data(), 100, 2.0, 100.0, 5));
    EXPECT_EQ(given, kept);  // a given area of 100 or less changes nothing
    EXPECT_TRUE(CSpectrumItem::FitPeak(2048, s.data(), given.data(), 100, 2.0, 5000.0, 5));

    std::vector<double> peak(2048, 0.0);
    for (int i = 90; i <= 110; ++i)
        peak[i] = 1000.0;
    EXPECT_TRUE(CSpectrumItem::FitPeak(2048, s.data(), peak.data(), 100, 2.0, 0.0, 0));
    EXPECT_FALSE(CSpectrumItem::FitPeak(2048, s.data(), peak.data(), 4000, 2.0, 0.0, 0));
}

TEST(SpectrumItem, EscapePeaksComeFrom174ChannelsHigherAndOnlyAboveTheSiliconKEdge)
{
    // 10 eV a channel from 0: channel c is c / 100 keV.
    CSpectrumItem item;
    item.m_fCounts[180] = 10000.0f;  // 1.80 keV, below the Si K edge: no escape
    item.m_fCounts[6] = 1000.0f;
    item.m_fCounts[190] = 10000.0f;
    item.m_fCounts[16] = 1000.0f;
    item.m_fCounts[191] = 10000.0f;  // its escape would take channel 17 below 0: floored
    item.m_fCounts[17] = 10.0f;
    item.RemoveEscapePeaks();
    EXPECT_EQ(item.m_fCounts[6], 1000.0f);
    EXPECT_NEAR(item.m_fCounts[16], 1000.0 - XrayPhysics::SiliconEscapeFraction(1.90) * 10000.0, 1e-3);
    EXPECT_EQ(item.m_fCounts[17], 0.0f);
}

TEST(SpectrumItem, EscapeRemovalTakesAwayTheSiliconEscapeOfIronKa)
{
    const double area = 1e6;
    const double escapeArea = XrayPhysics::SiliconEscapeFraction(6.40) * area;
    CSpectrumItem item;
    item.WriteCounts(Peaks({{{6.40, area, 0.16}}, {{6.40 - 1.74, escapeArea, 0.16}}}, 0.0));
    const double before = Sum(item.ReadCounts(), 436, 496);
    item.RemoveEscapePeaks();
    const double after = Sum(item.ReadCounts(), 436, 496);
    EXPECT_NEAR(before, escapeArea, 0.01 * escapeArea);
    EXPECT_LT(after, 0.1 * before);
}

// An escape peak is as narrow as the detector at its own energy and lies 1.74 keV below its parent
// wherever the channels fall: removal leaves no residue of either the width or the sub-channel shift.
TEST(SpectrumItem, EscapeRemovalFollowsTheEscapeWidthAndTheScaleBetweenChannels)
{
    struct Case {
        double zero, gain, quad, fwhm;
        std::vector<double> parents;
    };
    const Case cases[] = {
        {-0.05, 0.04, 0.0, 0.200, {2.12}},        // half a channel off, 7 % narrower escape
        {-0.05, 0.04, 0.0, 0.200, {8.15, 8.40}},  // overlapping parents
        {0.0, 0.01, 2e-7, 0.125, {2.12}},         // escape 40 % narrower than its parent
        {0.013, 0.02, 1e-6, 0.160, {6.40}},
    };
    for (const Case& k : cases) {
        CSpectrumItem item;
        item.m_dZero = k.zero;
        item.m_dGain = k.gain;
        item.m_dQuad = k.quad;
        const auto fwhm = [&k](double e) {
            return XrayPhysics::DetectorFwhm(e, k.fwhm, XrayPhysics::kResolutionPeakKeV);
        };
        const double area = 1e6;
        Channels full{}, measured{};
        double escapeArea = 0.0;
        for (int c = 0; c < CSpectrumItem::kChannels; ++c) {
            const double e = item.Energy(c), width = item.Scale().Width(c);
            for (double parent : k.parents) {
                const double esc = parent - XrayPhysics::kSiliconEscapeKeV;
                const double share = XrayPhysics::SiliconEscapeFraction(parent);
                const double g = Gauss(e, parent, fwhm(parent)) * width * area;
                const double ge = Gauss(e, esc, fwhm(esc)) * width * area * share;
                full[c] += g;
                measured[c] += g + ge;
                escapeArea += ge;
            }
        }
        item.WriteCounts(measured);
        item.RemoveEscapePeaks(fwhm);
        const Channels after = item.ReadCounts();
        double residue = 0.0;
        for (int c = 0; c < CSpectrumItem::kChannels; ++c)
            residue += std::abs(after[c] - full[c]);
        EXPECT_LT(residue, 0.05 * escapeArea) << residue / escapeArea;
    }
}

TEST(SpectrumItem, SumPeaks)
{
    CSpectrumItem item;
    item.m_fCounts[300] = 1e6f;
    item.m_dLiveTime = 0.0;
    CSpectrumItem untouched = item;
    item.RemoveSumPeaks(1e-6);
    EXPECT_EQ(std::memcmp(&item, &untouched, sizeof item), 0);

    // One line at channel 300 piles up at index 2*(300-1) of the rate array: channel 599.
    item.m_dLiveTime = 10.0;
    item.m_fCounts[599] = 1000.0f;
    CSpectrumItem dead = item;
    item.RemoveSumPeaks(1e-6);
    const double rate = 1e6 * 1e-6 / 10.0;
    EXPECT_NEAR(item.m_fCounts[599], 1000.0 - 10.0 * rate * rate, 1e-3);
    EXPECT_EQ(item.m_fCounts[300], 1e6f);
    dead.m_dDeadTime = 99.5;  // f <= 0.01 counts as 1
    dead.RemoveSumPeaks(1e-6);
    EXPECT_EQ(dead.m_fCounts[599], item.m_fCounts[599]);
}

// The pair loop the transform replaced, kept as the reference: every pair of channels whose pile-up
// index lands inside the rate array, O(N^2).
Channels SumPeaksByPairs(const CSpectrumItem& item, double tau)
{
    double f = 1.0 - item.m_dDeadTime / 100.0;
    if (f <= 0.01)
        f = 1.0;
    const double t = item.m_dLiveTime;
    Channels counts = item.ReadCounts();
    const int first = item.Channel(0.0) + 1;
    const int n = std::min(item.m_nChannels, CSpectrumItem::kChannels) - 1 - first;
    if (t <= 0.0 || n <= 0)
        return counts;
    const int lo = std::max(first, 0), hi = std::min(first + n - 1, CSpectrumItem::kChannels - 1);
    Channels rate{};
    for (int c = lo; c <= hi; ++c)
        rate[c] = counts[c] * tau / (t * f);
    Channels result = counts;
    for (int target = lo; target <= hi; ++target) {
        double sum = 0.0;
        for (int c1 = lo; c1 <= hi; ++c1) {
            const int c2 = target - c1 + first;
            if (c2 >= lo && c2 <= hi)
                sum += rate[c1] * rate[c2];
        }
        result[target] -= t * sum;
    }
    return result;
}

TEST(SpectrumItem, SumPeakRemovalAgreesWithThePairLoopOnMeasuredSizedSpectra)
{
    // A steel at about 50 000 counts/s for 100 s (Cr, Mn, Fe, Ni K lines and Rh scatter on a
    // continuum). The pile-up goes as tau squared over the live time; these tau make the sum peaks
    // hundreds of counts high, so a shifted or lost pair shows.
    const Channels steel = WithPoisson(Peaks({{5.41, 4e5, 0.13}, {5.95, 6e4, 0.14}, {5.90, 5e4, 0.14},
                                               {6.40, 3e6, 0.14}, {7.06, 4.5e5, 0.15}, {7.48, 2e5, 0.15},
                                               {8.26, 3e4, 0.16}, {20.2, 2e5, 0.25}, {19.2, 4e5, 0.3}},
                                             200.0),
                                       7);
    struct Case { double zero, gain, quad, live, dead, tau; };
    for (const Case c : {Case{0.0, 0.01, 0.0, 100.0, 0.0, 3e-4}, Case{-0.96, 0.02, 0.0, 100.0, 12.0, 3e-4},
                         Case{0.3, 0.01, 0.0, 50.0, 30.0, 2e-4}, Case{-0.2, 0.0105, -1e-7, 100.0, 5.0, 5e-4}}) {
        CSpectrumItem item;
        item.WriteCounts(steel);
        item.m_dZero = c.zero;
        item.m_dGain = c.gain;
        item.m_dQuad = c.quad;
        item.m_dLiveTime = c.live;
        item.m_dDeadTime = c.dead;
        const Channels reference = SumPeaksByPairs(item, c.tau);
        item.RemoveSumPeaks(c.tau);
        double removed = 0.0;
        for (int i = 0; i < CSpectrumItem::kChannels; ++i)
            removed = std::max(removed, std::fabs(steel[i] - reference[i]));
        ASSERT_GT(removed, 100.0) << c.zero;  // the case really removes pile-up
        for (int i = 0; i < CSpectrumItem::kChannels; ++i) {
            const double stored = static_cast<float>(reference[i]);
            ASSERT_NEAR(item.m_fCounts[i], stored, 1e-6 * std::max(std::fabs(stored), 1.0) + 1e-9 * removed)
                << "zero " << c.zero << " channel " << i;
        }
    }
}

TEST(SpectrumItem, OffsetCalibrationsNeverLeaveTheChannels)
{
    // c0 above 1.74 keV puts the escape start and the first sum channel below 0.
    for (double c0 : {2.5, 40.0, -30.0}) {
        CSpectrumItem item;
        item.m_dZero = c0;
        item.m_dLiveTime = 100.0;
        std::fill(std::begin(item.m_fCounts), std::end(item.m_fCounts), 1000.0f);
        item.RemoveEscapePeaks();
        item.RemoveSumPeaks(1e-5);
        EXPECT_TRUE(AllFinite(item)) << c0;
    }
}

TEST(SpectrumItem, NonFiniteValuesAreProcessedAsZero)
{
    CSpectrumItem item;
    item.WriteCounts(Peaks({{{5.9, 1e6, 0.15}}}, 100.0));
    item.m_fCounts[10] = std::numeric_limits<float>::quiet_NaN();
    item.m_fCounts[11] = std::numeric_limits<float>::infinity();
    item.m_dLiveTime = std::numeric_limits<double>::quiet_NaN();
    item.m_dDeadTime = std::numeric_limits<double>::infinity();
    CSpectrumItem copy = item;
    copy.Background(20, 2.0);
    EXPECT_TRUE(AllFinite(copy));
    copy = item;
    copy.RemoveEscapePeaks();
    copy.RemoveSumPeaks(1e-6);
    EXPECT_TRUE(AllFinite(copy));
    copy = item;
    copy.m_dGain = std::numeric_limits<double>::quiet_NaN();
    copy.FilterNet(20);
    EXPECT_TRUE(AllFinite(copy));
    // A scale that places no escape peak still writes the channels back finite.
    copy = item;
    copy.m_dGain = 0.0;
    copy.RemoveEscapePeaks();
    EXPECT_TRUE(AllFinite(copy));
    EXPECT_EQ(copy.ResolutionGost().status, CSpectrumItem::GostResult::Status::Degenerate);
}

TEST(SpectrumItem, ResolutionLaw)
{
    EXPECT_NEAR(CSpectrumItem::Resolution(5.9), 0.135, 1e-12);
    EXPECT_NEAR(CSpectrumItem::Resolution(10.0), std::sqrt(135.0 * 135.0 + 2440 * (10.0 - 5.9)) / 1000, 1e-12);
    EXPECT_EQ(CSpectrumItem::Resolution(-100.0), 0.0);
    EXPECT_EQ(CSpectrumItem::GaussNorm(0.0), 1.0);
    const double sigma = 0.15 / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    EXPECT_NEAR(CSpectrumItem::GaussNorm(0.15), 1.0 / (std::sqrt(2.0 * std::numbers::pi) * std::pow(sigma, 3)), 1e-9);
}

TEST(SpectrumItem, ManganeseResolution)
{
    using Status = CSpectrumItem::GostResult::Status;
    const double sigma = 0.150 / 2.3548 / 0.01;
    auto withPeak = [sigma](double height) {
        CSpectrumItem item;
        Channels y{};
        for (int i = 0; i < 2048; ++i)
            y[i] = height * std::exp(-(i - 590.0) * (i - 590.0) / (2 * sigma * sigma));
        item.WriteCounts(y);
        return item;
    };
    const auto weak = withPeak(9999.0).ResolutionGost();
    EXPECT_EQ(weak.status, Status::LowIntensity);
    EXPECT_EQ(weak.dFwhm, 0.135);
    EXPECT_NE(weak.Message().find("= 9999\n"), std::string::npos);

    const auto exact = withPeak(1e5).ResolutionGost();
    ASSERT_EQ(exact.status, Status::Measured);
    EXPECT_NEAR(exact.dFwhm, 0.1454, 0.005 * 0.1454);  // the method's baseline cut biases it ~3 % low
    EXPECT_NE(exact.Message().find("равно 145."), std::string::npos);

    CSpectrumItem noisy;
    noisy.WriteCounts(WithPoisson(withPeak(1e5).ReadCounts(), 3));
    const auto measured = noisy.ResolutionGost();
    ASSERT_EQ(measured.status, Status::Measured);
    EXPECT_NEAR(measured.dFwhm, exact.dFwhm, 0.01 * exact.dFwhm);

    EXPECT_EQ(withPeak(10000.0).ResolutionGost().status, Status::Measured);
    CSpectrumItem coarse;
    coarse.m_dGain = 0.1;  // 0.0675 keV is less than one channel: no fit window
    coarse.m_fCounts[59] = 1e5f;
    EXPECT_EQ(coarse.ResolutionGost().dFwhm, 0.0);
    coarse.m_dGain = -0.01;
    EXPECT_EQ(coarse.ResolutionGost().dFwhm, 0.0);
}

TEST(SpectrumItem, DigitalFilterKeepsZerosAndFiniteValues)
{
    CSpectrumItem item;
    item.WriteCounts(WithPoisson(Peaks({{{6.40, 1e5, 0.16}}}, 50.0), 11));
    item.m_fCounts[100] = 0.0f;
    item.DigitalFilter();
    EXPECT_EQ(item.m_fCounts[100], 0.0f);
    EXPECT_TRUE(AllFinite(item));
    // The filtered peak stays where it was.
    const Channels y = item.ReadCounts();
    EXPECT_NEAR(std::max_element(y.begin() + 500, y.begin() + 800) - y.begin(), 640, 3);
    for (double v : y)
        ASSERT_GE(v, 0.0);

    CSpectrumItem huge;
    std::fill(std::begin(huge.m_fCounts), std::end(huge.m_fCounts), 3e38f);
    huge.m_fCounts[1000] = 0.0f;
    huge.m_dGain = 1e-9;  // a tiny gain makes the rescale factor enormous: clamped to the float range
    huge.DigitalFilter();
    EXPECT_TRUE(AllFinite(huge));
}

TEST(SpectrumItem, SharedFileRoundTrip)
{
    const auto folder = std::filesystem::temp_directory_path() / ("tx-spectrum-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("TELLARIX_FILES", folder.c_str(), 1);

    CFileArray<CSpectrumItem> spectra;
    spectra.SetName("CMultiSpectrumFileArray");
    spectra.SetSize(2);
    spectra[1].m_nMode = 1;
    spectra[1].m_dVoltage = 45.0;
    spectra[1].m_fCounts[640] = 1234.5f;
    ASSERT_EQ(spectra.Save(), IoStatus::Ok);
    EXPECT_EQ(std::filesystem::file_size(folder / "CMultiSpectrumFileArray.sav"), 84u + 2u * 8584u);

    CFileArray<CSpectrumItem> loaded;
    loaded.SetName("CMultiSpectrumFileArray");
    ASSERT_EQ(loaded.Load(), IoStatus::Ok);
    ASSERT_EQ(loaded.GetSize(), 2);
    EXPECT_EQ(loaded[1].m_nMode, 1);
    EXPECT_EQ(loaded[1].m_dVoltage, 45.0);
    EXPECT_EQ(loaded[1].m_fCounts[640], 1234.5f);
    EXPECT_EQ(loaded[0].m_dGain, 0.01);
    std::filesystem::remove_all(folder);
}
