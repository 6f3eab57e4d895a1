#include "EspFixture.h"

#include "controls/CEsp.h"
#include "platform/ScriptedPrompt.h"

#include <QTabBar>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(EspModel, ConstructionHoldsTheDefaults)
{
    CEsp esp;
    EXPECT_EQ(esp.ChannelCount(), 1024);
    EXPECT_DOUBLE_EQ(esp.Gain(), 0.01);
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), 1.0);
    EXPECT_DOUBLE_EQ(esp.ChannelToEnergy(0), 0.005);
    EXPECT_EQ(esp.Caption(), QStringLiteral("Здесь будет имя спектра"));
    EXPECT_TRUE(esp.IsEnergyReadout());
    EXPECT_EQ(esp.TabHeight(), 0);
    EXPECT_EQ(esp.EnergyCursorX(), -1);
}

// Every channel's centre energy converts back to that channel, whatever the calibration.
TEST(EspConversions, ChannelEnergyChannelHoldsForEveryChannel)
{
    struct Case {
        double zero, gain;
    };
    const Case cases[] = {{0.0, 0.01}, {-0.13, 0.01}, {0.02, 0.0195}, {0.5, 0.003}, {-1.0, 0.04}};
    for (const Case& c : cases) {
        CEsp esp;
        LoadSynthetic(esp);
        esp.SetEnergyScale(c.zero, c.gain);
        const int n = esp.ChannelCount();
        ASSERT_EQ(n, 2049);
        for (int ch = 0; ch < n; ++ch)
            ASSERT_EQ(esp.EnergyToChannel(esp.ChannelToEnergy(ch)), ch) << "zero " << c.zero << " gain " << c.gain;
    }
}

TEST(EspConversions, EnergyToChannelWithGainZeroIsZero)
{
    CEsp esp;
    esp.SetEnergyScale(0.3, 0.0);
    EXPECT_EQ(esp.EnergyToChannel(6.4), 0);
}

class EspLaidOut : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadSynthetic(esp);
        LayOut(esp, 1280, 640);
        plot = esp.PlotRect();
    }
    CEsp esp;
    EspRect plot;
};

TEST_F(EspLaidOut, PixelConversionsAtTheEdgesAndZoomed)
{
    // Autoscaled: the whole curve across the plot.
    EXPECT_EQ(esp.FirstChannel(), 0);
    EXPECT_EQ(esp.PixelToChannel(plot.left), 0);
    EXPECT_EQ(esp.PixelToChannel(plot.left - 40), -1);  // the margin reads no channel
    EXPECT_LE(esp.PixelToChannel(plot.right - 1), esp.ChannelCount() - 1);
    EXPECT_GE(esp.PixelToChannel(plot.right - 1), esp.ChannelCount() - 4);
    EXPECT_EQ(esp.PixelToChannel(plot.right + 200), -1);
    EXPECT_EQ(esp.ChannelToPixel(-1), -1);

    // Zoomed: x 4 and 10 pixels per channel, panned into the middle.
    for (double p : {4.0, 10.0, 25.0}) {
        esp.SetXScale(p);
        esp.SetFirstChannel(600);
        ASSERT_EQ(esp.FirstChannel(), 600);
        EXPECT_EQ(esp.PixelToChannel(plot.left), 600);
        EXPECT_EQ(esp.ChannelToPixel(599), -1);
        const int last = esp.PixelToChannel(plot.right - 1);
        EXPECT_NEAR(last, 600 + (plot.Width() - 1) / p, 1.0);
        for (int ch = 600; ch <= last; ++ch) {
            const int x = esp.ChannelToPixel(ch);
            ASSERT_EQ(esp.PixelToChannel(x), ch) << "p " << p;
            ASSERT_NEAR(x, plot.left + (ch - 600 + 0.5) * p, 1.0);
        }
    }
}

TEST_F(EspLaidOut, ValueAndRowConvertBothWaysOnBothScales)
{
    esp.SetYScale(0.5);
    const int base = esp.Baseline();
    EXPECT_EQ(base, plot.bottom);
    EXPECT_EQ(esp.ValueToY(100.0), base - 50);
    EXPECT_DOUBLE_EQ(esp.YToValue(base - 50), 100.0);
    EXPECT_EQ(esp.ValueToY(1e30), plot.top);  // above the plot: drawn at its top
    EXPECT_EQ(esp.ValueToY(std::numeric_limits<double>::quiet_NaN()), base);
    EXPECT_EQ(esp.ValueToY(-std::numeric_limits<double>::infinity()), plot.bottom);

    esp.SetLogarithmic(true);
    esp.SetYScale(60.0);
    EXPECT_EQ(esp.ValueToY(0.0), base);
    EXPECT_EQ(esp.ValueToY(-5.0), base);
    EXPECT_EQ(esp.ValueToY(0.001), base);
    EXPECT_EQ(esp.ValueToY(1.0), base - 180);  // log10(1000) decades of 60 pixels
    EXPECT_EQ(esp.ValueToY(100.0), base - 300);
    EXPECT_NEAR(esp.YToValue(base - 300), 100.0, 1e-9);
    EXPECT_EQ(esp.ValueToY(std::numeric_limits<double>::quiet_NaN()), base);
}

TEST_F(EspLaidOut, XScaleLimitsAndTheCursorAnchor)
{
    const double p = esp.PixelsPerChannel();
    esp.SetXScale(0.05);
    esp.SetXScale(30.0);
    esp.SetXScale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), p);

    // Shrinking below the curve's length grows the scale back until the curve fills the plot.
    esp.SetXScale(0.1);
    EXPECT_GT(esp.PixelsPerChannel(), 0.1);
    EXPECT_LE(esp.PixelToChannel(plot.right - 1), esp.ChannelCount() - 1);
}

TEST(EspScales, AShortCurveOnAWidePlotStopsAtTwentyFive)
{
    CEsp esp;
    const std::vector<double> values(30, 5.0);
    esp.SetData(30, values.data(), false);
    LayOut(esp, 1280, 640);
    esp.SetXScale(25.0);
    EXPECT_DOUBLE_EQ(esp.PixelsPerChannel(), 25.0);
    EXPECT_EQ(esp.FirstChannel(), 0);
}

TEST(EspScales, YScaleIsBoundedOnBothScales)
{
    CEsp esp;
    esp.SetYScale(20000.0);
    EXPECT_DOUBLE_EQ(esp.YScale(), 10000.0);
    esp.SetYScale(0.0);
    EXPECT_DOUBLE_EQ(esp.YScale(), 1e-5);
    esp.SetLogarithmic(true);
    esp.SetYScale(0.0);
    EXPECT_DOUBLE_EQ(esp.YScale(), 30.0);
    esp.SetYScale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(esp.YScale(), 30.0);
}

TEST_F(EspLaidOut, AutoScaleFillsNineTenthsLinearAndLogarithmic)
{
    double m = 0.0;
    for (double v : esp.WorkingValues())
        m = std::max(m, v);
    EXPECT_NEAR(esp.Baseline() - esp.ValueToY(m), 0.9 * plot.Height(), 1.5);
    esp.SetLogarithmic(true);
    esp.AutoScaleY();
    // The peak, not the floor of 30 pixels per decade, sets the logarithmic scale.
    EXPECT_NEAR(esp.Baseline() - esp.ValueToY(m), 0.9 * plot.Height(), 1.5);
    esp.SetLogarithmic(false);
    esp.SetBipolar(true);
    LayOut(esp, 1280, 640);
    EXPECT_EQ(esp.Baseline(), plot.bottom - plot.Height() / 2);
    EXPECT_NEAR(esp.Baseline() - esp.ValueToY(m), 0.45 * plot.Height(), 1.5);
}

// A measured set of 20 eV channels is shown on 10 eV bins (4097 of them): in a narrow plot such as the
// archive browser's preview, more bins than ten a pixel, it is still fitted whole, and keeps being so
// when the plot narrows further. It once kept the view it had, 0.3 to 3.6 keV with no peak in it.
TEST(EspNarrowPlot, FineBinsAreFittedWholeAndStaySoWhenResized)
{
    CEsp esp;
    const std::vector<double> s = SyntheticSpectrum();
    esp.SetSpectrumCount(1);
    esp.SetSpectrum(0, 2048, s.data(), 0.0, 0.02, 0.0, QStringLiteral("Сталь"));
    ASSERT_GT(esp.ChannelCount(), 4000);
    for (int width : {480, 300}) {
        if (width == 480)
            LayOut(esp, width, 300);
        else
            Render(esp, width, 300, CEsp::Scheme::Screen);
        const EspRect plot = esp.PlotRect();
        ASSERT_LT(plot.Width() * 10, esp.ChannelCount()) << width;
        EXPECT_EQ(esp.PixelToChannel(plot.left), 0) << width;
        EXPECT_GE(esp.PixelToChannel(plot.right - 1), esp.ChannelCount() - 1 - esp.ChannelCount() / plot.Width()) << width;
    }
}

TEST_F(EspLaidOut, ResizingKeepsTheVisibleRange)
{
    esp.SetXScale(2.0);
    esp.SetFirstChannel(500);
    const int lastBefore = esp.PixelToChannel(plot.right - 1);
    Render(esp, 640, 640, CEsp::Scheme::Screen);
    EXPECT_EQ(esp.FirstChannel(), 500);
    EXPECT_NEAR(esp.PixelToChannel(esp.PlotRect().right - 1), lastBefore, 2);
}

TEST(EspRebinning, SpectrumOfTwoThousandChannelsGivesTwoThousandAndFortyNine)
{
    CEsp esp;
    esp.SetSpectrumCount(1);
    const std::vector<double> s = SyntheticSpectrum();
    ASSERT_TRUE(esp.SetSpectrum(0, 2048, s.data(), 0.0, 0.01, 0.0, QString()));
    EXPECT_EQ(esp.ChannelCount(), 2049);
    EXPECT_EQ(esp.TabStrip()->tabText(0), QStringLiteral("Набор 1"));
    // The same grid: display channel j is source channel j (channel 0 is left empty).
    for (int j : {1, 100, 640, 804, 2046})
        EXPECT_NEAR(esp.WorkingValues()[j], s[j], 1e-6 * s[j]) << j;
}

TEST(EspRebinning, QuadraticCalibrationPutsPeaksAtTheirEnergies)
{
    struct Case {
        double zero, gain, quadratic;
    };
    const Case cases[] = {{0.0, 0.01, 0.0}, {0.12, 0.009, 0.0}, {-0.05, 0.0095, 3e-7}, {0.02, 0.011, -2e-7}};
    for (const Case& c : cases) {
        CEsp esp;
        esp.SetSpectrumCount(1);
        const std::vector<double> s = SyntheticSpectrum(c.zero, c.gain, c.quadratic);
        ASSERT_TRUE(esp.SetSpectrum(0, 2048, s.data(), c.zero, c.gain, c.quadratic, QStringLiteral("q")));
        const auto& w = esp.WorkingValues();
        auto peakNear = [&](double keV) {
            const int centre = esp.EnergyToChannel(keV);
            int best = centre - 20;
            for (int ch = centre - 20; ch <= centre + 20; ++ch)
                if (w[ch] > w[best])
                    best = ch;
            return best;
        };
        EXPECT_NEAR(peakNear(6.405), esp.EnergyToChannel(6.405), 1) << c.zero << " " << c.quadratic;
        EXPECT_NEAR(peakNear(8.045), esp.EnergyToChannel(8.045), 1) << c.zero << " " << c.quadratic;
        // Counts are kept: the Fe Ka area over the display equals the source's.
        double area = 0.0;
        for (int ch = esp.EnergyToChannel(6.1); ch < esp.EnergyToChannel(6.7); ++ch)
            area += w[ch] - 10.0;
        EXPECT_NEAR(area, 1000.0 * 0.05 * std::sqrt(2.0 * M_PI) / 0.01, 60.0);
    }
}

TEST(EspRebinning, ABinStartingBelowTheFirstChannelTakesOnlyItsOverlap)
{
    CEsp esp;
    esp.SetSpectrumCount(1);
    const std::vector<double> flat(2048, 1.0);
    ASSERT_TRUE(esp.SetSpectrum(0, 2048, flat.data(), 0.013, 0.01, 0.0, QString()));
    EXPECT_NEAR(esp.WorkingValues()[1], 0.7, 1e-9);  // [0.010, 0.020) keV, the source from 0.013
    EXPECT_NEAR(esp.WorkingValues()[2], 1.0, 1e-9);
    EXPECT_NEAR(esp.WorkingValues()[1000], 1.0, 1e-9);
}

TEST(EspRebinning, FileValuesOutsideReasonAreRefusedAndKeepTheCurve)
{
    CEsp esp;
    LoadSynthetic(esp);
    const std::vector<double> before = esp.WorkingValues();
    const std::vector<double> s(2048, 1.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double zero, gain, quadratic;
    };
    const Case bad[] = {{nan, 0.01, 0.0}, {0.0, nan, 0.0}, {0.0, 0.01, nan}, {0.0, inf, 0.0},
                        {0.0, 1e6, 0.0},  {0.0, -0.01, 0.0}, {-100.0, 0.01, 0.0}, {0.0, 0.01, 1.0}};
    for (const Case& c : bad)
        EXPECT_FALSE(esp.SetSpectrum(0, 2048, s.data(), c.zero, c.gain, c.quadratic, QString()))
            << c.zero << " " << c.gain << " " << c.quadratic;
    EXPECT_FALSE(esp.SetSpectrum(1, 2048, s.data(), 0.0, 0.01, 0.0, QString()));
    EXPECT_EQ(esp.WorkingValues(), before);

    ScriptedPrompt prompt;
    EXPECT_FALSE(esp.SetSpectrum(0, 2048, s.data(), 0.0, 0.0, 0.0, QString()));
    EXPECT_EQ(prompt.Notices(), std::vector<std::string>{"Коэффициент = 0."});
}

TEST(EspModel, CurveSetsTabsAndCaption)
{
    CEsp esp;
    LoadSynthetic(esp, 2);
    esp.SetSpectrumName(0, QStringLiteral("Сталь"));
    esp.SetSpectrumName(5, QStringLiteral("ignored"));
    EXPECT_EQ(esp.Caption(), QStringLiteral("Сталь"));
    EXPECT_EQ(esp.TabStrip()->count(), 2);
    EXPECT_EQ(esp.TabHeight(), 20);

    esp.SetOverlayCount(3);
    const std::vector<double> o(2048, 2.0);
    ASSERT_TRUE(esp.SetOverlay(0, 2048, o.data(), 0.0, 0.01, 0.0, QStringLiteral("Эталон")));
    esp.SetOverlayName(0, QStringLiteral("Эталон"));
    EXPECT_EQ(esp.Caption(), QStringLiteral("Сталь / Эталон"));
    EXPECT_EQ(esp.TabStrip()->count(), 3);

    // A mode with a contour only: the working curve keeps its length and shows zeros.
    esp.SelectMode(2);
    EXPECT_EQ(esp.GetCurrentMode(), 2);
    EXPECT_EQ(esp.ChannelCount(), 2049);
    EXPECT_EQ(esp.WorkingValues()[640], 0.0);
    esp.SelectMode(-4);
    EXPECT_EQ(esp.GetCurrentMode(), 0);
    esp.SelectMode(99);
    EXPECT_EQ(esp.GetCurrentMode(), 2);

    // The user picks a tab.
    esp.TabStrip()->setCurrentIndex(1);
    EXPECT_EQ(esp.GetCurrentMode(), 1);

    double out[4000];
    QString name;
    EXPECT_EQ(esp.GetSpectrum(0, 4000, out, &name), 2049);
    EXPECT_EQ(name, QStringLiteral("Сталь"));
    EXPECT_EQ(out[3000], 0.0);
    EXPECT_EQ(esp.GetSpectrum(7, 10, out, nullptr), 0);
    EXPECT_EQ(esp.GetSpectrumSize(-1), 0);
    EXPECT_EQ(esp.GetOverlayName(9), QString());
}

TEST(EspModel, SpectrumDataAppendsReplacesAndFeedsTheCurrentMode)
{
    CEsp esp;
    const std::vector<double> a(100, 3.0);
    const std::vector<double> b(100, 7.0);
    esp.SetSpectrumData(0, 100, a.data(), false);  // == count: appended
    EXPECT_EQ(esp.GetSpectrumCount(), 1);
    EXPECT_EQ(esp.GetSpectrumName(0), QStringLiteral("AutoAdd0"));
    esp.SetSpectrumData(0, 100, b.data(), false);
    EXPECT_EQ(esp.WorkingValues()[10], 7.0);
    esp.SetSpectrumData(5, 100, a.data(), false);  // beyond: ignored
    EXPECT_EQ(esp.GetSpectrumCount(), 1);
    esp.MakeEmptySpectra(3);
    EXPECT_EQ(esp.GetSpectrumCount(), 3);
    EXPECT_EQ(esp.GetSpectrumSize(2), 2048);
    EXPECT_EQ(esp.GetSpectrumName(2), QStringLiteral("3"));
}

TEST(EspModel, ShorterCurveNeverLeavesTheViewPastItsEnd)
{
    CEsp esp;
    LoadSynthetic(esp);
    LayOut(esp, 1280, 640);
    esp.SetXScale(10.0);
    esp.SetFirstChannel(1900);
    ASSERT_GT(esp.FirstChannel(), 1500);
    const std::vector<double> shortCurve(50, 1.0);
    esp.SetData(50, shortCurve.data(), true);
    EXPECT_LT(esp.FirstChannel(), 50);
    Render(esp, 1280, 640, CEsp::Scheme::Screen);  // no read past the curve (ASan)
    const std::vector<double> one(1, 4.0);
    esp.SetData(1, one.data(), true);
    Render(esp, 400, 300, CEsp::Scheme::Screen);
    esp.SetData(0, nullptr, true);
    Render(esp, 400, 300, CEsp::Scheme::Screen);
    EXPECT_EQ(esp.PixelToChannel(esp.PlotRect().left), -1);
}

} // namespace
