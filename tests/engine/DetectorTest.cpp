#include "engine/CDetector.h"
#include "engine/CDevice.h"
#include "engine/CIdentificationSetup.h"
#include "engine/CMaterialSpectrum.h"
#include "engine/CSpectrum.h"
#include "physics/XrayPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

TEST(Detector, ResolutionFollowsTheFanoLaw)
{
    CDetector d;
    d.m_dGain = 0.01;
    d.SetResolution(5.9, 0.2);
    EXPECT_NEAR(d.Resolution(5.9), 0.2, 1e-12);
    d.SetResolution(5.9, 0.15);
    EXPECT_NEAR(d.Resolution(0.0), std::sqrt(0.15 * 0.15 - 2.44e-3 * 5.9), 1e-9);
    EXPECT_NEAR(d.Resolution(10.0), 0.1803, 1e-4);
}

// A detector record states its FWHM at the peak it was measured on, Mn Ka unless it names another: each
// user of the width finds the stated width there, and at Mn Ka the width the silicon law carries it to,
// sqrt(R^2 - 2440 eV^2/keV (E - 5.9 keV)).
TEST(Detector, EveryWidthMeetsTheRecordAtItsPeakEnergy)
{
    struct Case {
        double peak, fwhm;      // the record, keV
        double stated, atMnKa;  // keV: where the width is R (Mn Ka for a record without a peak), the width at Mn Ka
    };
    const Case cases[] = {
        {8.04, 0.150, 8.04, 0.1314473},   // Cu Ka
        {6.40, 0.145, 6.40, 0.1407302},   // Fe Ka
        {0.0, 0.135, 5.9, 0.135},         // no peak energy
    };
    for (const Case& c : cases) {
        CDeviceParams params;
        params.detector.dPeakEnergy = c.peak;
        params.detector.dPeakResolution = c.fwhm;
        const CDevice device{params};   // the FP model, its windows and the simulated device
        CSpectrum regions;              // fitted and overlay regions
        regions.SetDetectorReference(c.peak, c.fwhm);
        const CIdentificationSetup setup = CIdentificationSetup::Of(params);
        CMaterialSpectrum identification;
        ASSERT_TRUE(identification.SetResolution(setup.dReferenceEnergy, setup.dFwhm));
        const std::pair<const char*, std::function<double(double)>> paths[] = {
            {"device", [&](double e) { return device.m_detector.Resolution(e); }},
            {"regions", [&](double e) { return regions.Fwhm(e); }},
            // the energy calibration and the element windows take one width, at Mn Ka
            {"at Mn Ka",
             [&](double e) { return XrayPhysics::DetectorFwhm(e, XrayPhysics::FwhmAtMnKa(c.fwhm, c.peak), 5.9); }},
        };
        for (const auto& [name, fwhm] : paths) {
            EXPECT_NEAR(fwhm(c.stated), c.fwhm, 1e-9) << name << " " << c.peak;
            EXPECT_NEAR(fwhm(5.9), c.atMnKa, 1e-7) << name << " " << c.peak;
        }
        // Identification draws its own law through the same stated width.
        EXPECT_NEAR(identification.Resolution(c.stated), c.fwhm, 1e-9) << c.peak;
    }
}

TEST(Detector, ResolutionNeverBelowOneChannel)
{
    // A stored FWHM of 0.05 keV makes the radicand negative at low energy: the width stays one channel.
    CDetector d;
    d.m_dGain = 0.02;
    d.SetResolution(5.9, 0.05);
    EXPECT_DOUBLE_EQ(d.Resolution(0.5), 0.02);
    EXPECT_TRUE(std::isfinite(d.Resolution(-100.0)));
}

TEST(Detector, PeaksAreaCountsLinesStrictlyInsideTheWindow)
{
    CDetector d;
    d.m_dThickness = 3.0;
    const std::vector<CDetector::LineValue> lines{{6.40, 100.0}, {6.0, 50.0}, {7.0, 25.0}, {0.05, 1000.0}};
    EXPECT_EQ(d.CalcPeaksArea(lines, 7.0, 6.0), 0.0);
    const double eff = d.Efficiency(6.5);
    EXPECT_NEAR(d.CalcPeaksArea(lines, 6.0, 7.0), 100.0 * eff, 1e-9);  // lines on the edges stay out
    EXPECT_NEAR(d.CalcPeaksArea(lines, 0.0, 6.9), 150.0 * d.Efficiency(3.45), 1e-9);  // 0.05 keV is below 0.1
    // A 3 mm Si crystal absorbs nearly everything at 6.5 keV and lets hard radiation through.
    EXPECT_GT(eff, 0.99);
    EXPECT_LT(d.Efficiency(60.0), 0.5);
}

// Each line spreads with the resolution at its own energy on the scale with its zero, both kernel sets
// (the second twice as wide), keeping its counts; a wide line reaches its full tails.
TEST(Detector, ConvolutionSpreadsALineIntoAGaussianOfItsWidth)
{
    CDetector d;
    d.m_dGain = 0.02;
    d.m_dZero = -0.3;
    d.SetResolution(5.9, 0.15);
    const int n = 1024;
    d.SetKernels1(n);
    d.SetKernels2(n);
    struct Case {
        double energy;
        int set;
    };
    for (const Case& c : {Case{1.5, 1}, Case{6.4, 1}, Case{17.5, 1}, Case{1.5, 2}, Case{17.5, 2}}) {
        std::vector<double> v(n, 0.0);
        const int centre = static_cast<int>(std::lround((c.energy - d.m_dZero) / d.m_dGain));
        v[centre] = 1000.0;
        c.set == 1 ? d.Convolve1(v) : d.Convolve2(v);
        EXPECT_NEAR(std::accumulate(v.begin(), v.end(), 0.0), 1000.0, 1e-6) << c.energy << " keV, set " << c.set;
        // Half maximum, interpolated between channels, lies FWHM/2 from the centre on either side.
        const double half = v[centre] / 2.0;
        int right = centre;
        while (v[right + 1] > half)
            ++right;
        const double crossing = right + (v[right] - half) / (v[right] - v[right + 1]);
        const double fwhm = 2.0 * (crossing - centre) * d.m_dGain;
        const double expected = c.set * d.Resolution(d.Energy(centre));
        EXPECT_NEAR(fwhm, expected, 0.02 * expected) << c.energy << " keV, set " << c.set;
        // The Gaussian 4 sigma out: a kernel cut short there would leave nothing.
        const double sigma = expected / XrayPhysics::kFwhmPerSigma / d.m_dGain;
        const int far = centre + static_cast<int>(std::lround(4.0 * sigma));
        const double gaussian = std::exp(-0.5 * std::pow((far - centre) / sigma, 2.0)) / (sigma * std::sqrt(2.0 * XrayPhysics::kPi));
        EXPECT_NEAR(v[far] / 1000.0, gaussian, 0.1 * gaussian) << c.energy << " keV, set " << c.set;
    }
}

TEST(Detector, SumPeaksNeedAThroughput)
{
    CDetector d;
    d.m_dGain = 0.02;
    std::vector<double> v(1024, 0.0);
    const std::vector<CDetector::LineValue> lines{{6.4, 10.0}};
    d.m_dDetectorThroughput = 0.5;
    d.CalcSumPeaks(lines, v, 1.0);
    EXPECT_EQ(std::accumulate(v.begin(), v.end(), 0.0), 0.0);
    d.m_dDetectorThroughput = 50.0;
    d.CalcSumPeaks(lines, v, 1.0);
    EXPECT_DOUBLE_EQ(v[640], 100.0);  // (50/50)² · 10 · 10 at 12.8 keV
}

TEST(Detector, EscapePeakLiesSiliconKalphaBelow)
{
    CDetector d;
    d.m_dGain = 0.01;
    std::vector<double> v(1024, 0.0);
    v[800] = 1000.0;  // 8.0 keV
    v[100] = 1000.0;  // 1.0 keV: its escape would fall below channel 0
    d.AddEscapePeaks(v);
    EXPECT_NEAR(v[626], XrayPhysics::SiliconEscapeFraction(8.0) * 1000.0, 1e-9);
    EXPECT_EQ(std::accumulate(v.begin(), v.begin() + 100, 0.0), 0.0);
}

// A line is in the recorded spectrum only where a channel holds its energy (0-10.235 keV here), with its
// Si escape peak 1.74 keV below; beyond the end nothing of it is left but that escape peak, with the escape
// share of what the crystal absorbs at the line's energy, and only where it falls on the scale; a line
// below the first channel leaves nothing.
TEST(Detector, LineOutsideTheScaleIsNotRecorded)
{
    CDetector d;
    d.m_dGain = 0.01;
    d.m_dThickness = 0.5;
    d.SetResolution(5.9, 0.14);
    const int n = 1024;
    d.SetKernels1(n);
    d.SetKernels2(n);
    d.SetChannelEnergies(n);
    struct Case {
        double energy, zero;
        double counted, escaped;   // shares of the line at its energy and at its escape's
    };
    const auto escape = [&](double e) { return XrayPhysics::SiliconEscapeFraction(e) * d.Efficiency(e); };
    for (const Case& c : {Case{22.7, 0.0, 0.0, 0.0}, Case{11.0, 0.0, 0.0, escape(11.0)},
                          Case{9.5, 0.0, 1.0, escape(9.5)}, Case{0.9, 1.0, 0.0, 0.0}}) {
        d.m_dZero = c.zero;
        d.SetChannelEnergies(n);
        std::vector<double> first(n, 0.0), second(n, 0.0), out(n, 0.0);
        d.PlaceLine(c.energy, 1.0e6, first);
        d.Record(first, second, out);
        const auto counts = [&](double lo, double hi) {
            double sum = 0.0;
            for (int j = 0; j < n; ++j)
                sum += d.Energy(j) >= lo && d.Energy(j) <= hi ? out[j] : 0.0;
            return sum;
        };
        const double e = c.energy - 1.74, total = std::accumulate(out.begin(), out.end(), 0.0);
        EXPECT_NEAR(counts(c.energy - 0.5, c.energy + 0.5), 1.0e6 * c.counted * d.Efficiency(c.energy),
                    1e-3 * 1.0e6 * c.counted + 1e-9) << c.energy << " keV";
        EXPECT_NEAR(counts(e - 0.5, e + 0.5), 1.0e6 * c.escaped, 0.01 * 1.0e6 * c.escaped + 1e-9) << c.energy;
        if (c.counted == 0.0) {
            EXPECT_NEAR(total, 1.0e6 * c.escaped, 0.01 * 1.0e6 * c.escaped + 1e-9) << c.energy << " keV";
        }
    }
}

TEST(Detector, ShelfAndTailAddOnlyBelowAPeak)
{
    CDetector d;
    d.m_dGain = 0.01;
    d.m_dShelfFactor = 0.01;
    d.m_dTailAmplitude = 0.1;
    d.m_dTailSlope = 5.0;
    std::vector<double> v(200, 0.0);
    v[150] = 100.0;
    d.AddTail(v);
    d.AddShelf(v);
    EXPECT_EQ(v[151], 0.0);
    EXPECT_GT(v[149], 0.0);
    EXPECT_GT(v[10], 0.0);
}

TEST(Detector, Correlation)
{
    const std::vector<double> x{1, 2, 3, 4}, y{2, 4, 6, 8}, z{4, 3, 2, 1}, flat{5, 5, 5, 5};
    EXPECT_NEAR(CDetector::Correlation(x, y), 1.0, 1e-12);
    EXPECT_NEAR(CDetector::Correlation(x, z), -1.0, 1e-12);
    EXPECT_EQ(CDetector::Correlation(x, flat), 0.0);
    EXPECT_EQ(CDetector::Correlation(std::vector<double>{1.0}, std::vector<double>{2.0}), 0.0);
}

TEST(Detector, SumPeakIsPlacedOnTheEnergyScaleWithItsZero)
{
    // Fe Ka + Fe Ka = 12.808 keV lies in channel round((12.808 - zero) / gain).
    struct Case { double zero; int channel; };
    for (const Case& c : {Case{-0.1, 645}, Case{0.0, 640}, Case{0.05, 638}}) {
        CDetector d;
        d.m_dGain = 0.02;
        d.m_dZero = c.zero;
        d.m_dDetectorThroughput = 50.0;
        std::vector<double> v(1024, 0.0);
        const std::vector<CDetector::LineValue> lines{{6.404, 10.0}};
        d.CalcSumPeaks(lines, v, 1.0);
        EXPECT_DOUBLE_EQ(v[c.channel], 100.0) << c.zero;
        EXPECT_DOUBLE_EQ(std::accumulate(v.begin(), v.end(), 0.0), 100.0) << c.zero;
    }
}
