#include "physics/CElement.h"
#include "physics/XrayPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A spectrum of an element's lines (relative intensities as weights) on a flat background.
std::vector<double> LineSpectrum(const CElement& element, double area, double zero, double gain, int n,
                                 double r)
{
    std::vector<double> y(n, 20.0);
    for (int l = 0; l < element.LineCount(); ++l) {
        const CLine* line = element.Line(l);
        if (line->Energy() <= 0.0)
            continue;
        const double fwhm = XrayPhysics::DetectorFwhm(line->Energy(), r, XrayPhysics::kResolutionPeakKeV);
        const double sigma = fwhm / 2.3548 / gain;
        const double centre = (line->Energy() - zero) / gain;
        for (int i = 0; i < n; ++i) {
            const double x = i - centre;
            y[i] += area * line->RelIntensity() / (sigma * 2.5066) * std::exp(-x * x / (2 * sigma * sigma));
        }
    }
    return y;
}

CElement Element(int z)
{
    CElement element;
    element.Initialize(z);
    return element;
}

} // namespace

TEST(ElementPeakWindows, FwhmFollowsTheResolutionLaw)
{
    using XrayPhysics::DetectorFwhm;
    EXPECT_NEAR(DetectorFwhm(5.9, 0.15, 5.9), 0.15, 1e-12);
    EXPECT_NEAR(DetectorFwhm(20.0, 0.15, 5.9), std::sqrt(150.0 * 150.0 + 2440.0 * (20.0 - 5.9)) / 1000.0, 1e-12);
    EXPECT_EQ(DetectorFwhm(-100.0, 0.0, 5.9), 0.0);  // no root of a negative
    // The width is the record's at its own peak, and a record without one (0, negative, not a number)
    // states it at Mn Ka.
    EXPECT_NEAR(DetectorFwhm(8.04, 0.15, 8.04), 0.15, 1e-12);
    EXPECT_NEAR(DetectorFwhm(5.9, 0.15, 8.04), std::sqrt(150.0 * 150.0 - 2440.0 * (8.04 - 5.9)) / 1000.0, 1e-12);
    for (double none : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(DetectorFwhm(8.04, 0.15, none), DetectorFwhm(8.04, 0.15, 5.9)) << none;
    // 100 eV at 20 keV is below the charge statistics (221 eV): no width at Mn Ka but its own.
    EXPECT_EQ(XrayPhysics::FwhmAtMnKa(0.1, 20.0), 0.1);
    // The floor holds where the law falls below it or gives no finite width.
    EXPECT_DOUBLE_EQ(DetectorFwhm(0.1, 0.01, 5.9, 0.02), 0.02);
    EXPECT_DOUBLE_EQ(DetectorFwhm(std::numeric_limits<double>::quiet_NaN(), 0.15, 5.9, 0.02), 0.02);
    EXPECT_NEAR(DetectorFwhm(5.9, 0.15, 5.9, 0.02), DetectorFwhm(5.9, 0.15, 5.9), 1e-15);
}

TEST(ElementPeakWindows, SmoothWindowThree)
{
    std::vector<double> y{3, 0, 3, 0, 9, 0};
    CElement::Smooth(static_cast<int>(y.size()), y.data(), 3);
    EXPECT_EQ(y, (std::vector<double>{3, 2, 1, 4, 3, 0}));
    CElement::Smooth(0, y.data(), 3);
    CElement::Smooth(6, nullptr, 3);
    CElement::Smooth(6, y.data(), -1);
    EXPECT_EQ(y, (std::vector<double>{3, 2, 1, 4, 3, 0}));
}

TEST(ElementPeakWindows, FindPeakBoundsBracketsTheStrongestLine)
{
    struct Case { int z; double expected; };
    // Fe and Cu by Ka1; Pb has no K line below the limit, so its La1 window.
    for (const Case& c : {Case{26, 6.404}, Case{29, 8.048}, Case{82, 10.551}}) {
        const CElement element = Element(c.z);
        std::vector<double> y = LineSpectrum(element, 1e5, 0.0, 0.01, 2048, 0.15);
        double left = 0, right = 0;
        element.FindPeakBounds(left, right, 19.48, 2048, y.data(), {0.0, 0.01}, 0.15);
        EXPECT_LT(left, c.expected) << c.z;
        EXPECT_GT(right, c.expected) << c.z;
        EXPECT_LT(right - left, 1.0) << c.z;
        EXPECT_GT(right - left, 0.1) << c.z;
    }
}

TEST(ElementPeakWindows, FindPeakBoundsRefusesWhatItCannotPlace)
{
    std::vector<double> y(2048, 100.0);
    double left = -1, right = -1;
    Element(82).FindPeakBounds(left, right, 0.5, 2048, y.data(), {0.0, 0.01}, 0.15);  // every line above the limit
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(right, 0.0);
    left = right = -1;
    Element(26).FindPeakBounds(left, right, 19.0, 2048, y.data(), {0.0, 0.0}, 0.15);  // no gain
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(right, 0.0);
    left = right = -1;
    Element(26).FindPeakBounds(left, right, 19.0, 0, y.data(), {0.0, 0.01}, 0.15);
    EXPECT_EQ(left, 0.0);
    // A short array with the line's window running past its end reads nothing outside it.
    std::vector<double> shortSpectrum(650, 100.0);
    Element(26).FindPeakBounds(left, right, 19.0, 650, shortSpectrum.data(), {0.0, 0.01}, 0.15);
    EXPECT_LE(right, 6.49 + 1e-9);
    // Hydrogen's Ka1 of energy 0 with a positive zero offset lies left of channel 0.
    Element(1).FindPeakBounds(left, right, 19.0, 2048, y.data(), {0.5, 0.01}, 0.15);
    EXPECT_EQ(left, 0.0);
    EXPECT_EQ(right, 0.0);
}

// Without a spectrum (all counts 0, or flat) no valley bounds a line: each element gets its strongest
// line's own window, one FWHM either side, and the windows of neighbours do not overlap (the whole Cr
// K family would reach past Mn Ka).
TEST(ElementPeakWindows, CountsWithoutStructureGiveTheLineOwnWindow)
{
    const double r = 0.2;
    double previousRight = 0.0;
    for (int z : {24, 25, 26, 28}) {  // Cr, Mn, Fe, Ni
        for (double level : {0.0, 50.0}) {
            std::vector<double> y(4096, level);
            double left = 0, right = 0;
            const CElement element = Element(z);
            element.FindPeakBounds(left, right, 39.96, 4096, y.data(), {0.0, 0.01}, r);
            const double ka = element.Line(0)->Energy();
            const double fwhm = XrayPhysics::DetectorFwhm(ka, r, XrayPhysics::kResolutionPeakKeV);
            EXPECT_NEAR(left, ka - fwhm, 0.011) << z;
            EXPECT_NEAR(right, ka + fwhm, 0.011) << z;
            EXPECT_GT(left, previousRight) << z;
        }
        double left = 0, right = 0;
        std::vector<double> y(4096, 0.0);
        Element(z).FindPeakBounds(left, right, 39.96, 4096, y.data(), {0.0, 0.01}, r);
        previousRight = right;
    }
}

TEST(ElementPeakWindows, LowLinesNeverWin)
{
    // Fe La1 (0.705 keV) is below 1 keV: even a huge peak there does not take the window from Ka1.
    const CElement fe = Element(26);
    std::vector<double> y(2048, 10.0);
    for (int i = 60; i < 80; ++i)
        y[i] = 1e6;
    double left = 0, right = 0;
    fe.FindPeakBounds(left, right, 19.0, 2048, y.data(), {0.0, 0.01}, 0.15);
    EXPECT_GT(left, 5.5);
}

TEST(ElementPeakWindows, ProfileMaximumAndBounds)
{
    const CElement fe = Element(26);
    EXPECT_EQ(fe.ProfileMaximum(7.0, 6.0, 0.15), 0.0);
    EXPECT_EQ(fe.ProfileMaximum(6.0, 6.0, 0.15), 0.0);
    EXPECT_EQ(fe.ProfileMaximum(6.0, 7.0, 0.0), 0.0);
    EXPECT_EQ(fe.ProfileMaximum(0.0, 7.0, 0.15), 0.0);
    EXPECT_NEAR(fe.ProfileMaximum(6.0, 6.8, 0.15), 6.40, 0.01);

    double left = 0, right = 0;
    fe.ProfileBounds(6.40, 0.01, 0.16, left, right);
    EXPECT_LT(left, 6.30);
    EXPECT_GT(right, 6.50);
    for (double step : {0.0, -0.01, std::nan("")}) {
        fe.ProfileBounds(6.40, step, 0.16, left, right);
        EXPECT_EQ(left, 6.40);
        EXPECT_EQ(right, 6.40);
    }
    fe.ProfileBounds(6.40, 0.01, 0.0, left, right);  // zero width: no profile
    EXPECT_EQ(left, 6.40);
    EXPECT_EQ(fe.ProfileValue(-1.0, 0.16), 0.0);
    EXPECT_EQ(fe.ProfileValue(6.4, 0.0), 0.0);
}
