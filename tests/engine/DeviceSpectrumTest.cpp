#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

CMeasureCondition ModelCondition(double dKv, int nFilter = 0)
{
    CMeasureCondition c(1, dKv, 100.0, nFilter, 100.0);
    c.m_nChannelCount = 2048;
    c.m_dGain = 0.01;
    c.m_dZero = 0.0;
    return c;
}

// Channel of the largest count within ±w channels of the channel nearest to E.
int PeakNear(const std::vector<double>& y, double dEnergy, double dGain, int w)
{
    const int c = static_cast<int>(dEnergy / dGain + 0.5);
    int best = c - w;
    for (int j = c - w; j <= c + w; ++j)
        if (y[j] > y[best])
            best = j;
    return best;
}

}  // namespace

TEST(DeviceSpectrum, PureIronShowsItsKLinesAtTheTableEnergies)
{
    CDevice device{CDeviceParams{}};
    device.m_sample.SetMoleculaCount(1);
    SetCompound(device.m_sample.Molecula(0), {{26, 1}}, 6.25, 6.55);
    device.m_sample.Molecula(0).m_dConcentration = 1.0;
    device.m_conditionList = {ModelCondition(40.0)};
    device.CalcSpectrumModel();
    ASSERT_EQ(device.m_spectrum.GetModeCount(), 1);
    const auto& y = device.m_spectrum.Item(0).m_channels;
    ASSERT_EQ(y.size(), 2048u);
    CElement fe;
    fe.Initialize(26);
    const double ka = fe.Line(0)->Energy();
    const double kb = fe.Line(2)->Energy();
    const int kaPeak = PeakNear(y, ka, 0.01, 20);
    // Ka1/Ka2 (13 eV apart) merge into one peak; Kb1 stands alone.
    EXPECT_LE(std::abs(kaPeak - static_cast<int>(ka / 0.01 + 0.5)), 1);
    EXPECT_LE(std::abs(PeakNear(y, kb, 0.01, 20) - static_cast<int>(kb / 0.01 + 0.5)), 1);
    // Ka over Kb about 7 (relative intensities), and Ka well above the scatter background.
    EXPECT_GT(y[kaPeak], 4.0 * y[PeakNear(y, kb, 0.01, 20)]);
    EXPECT_GT(y[kaPeak], 50.0 * y[static_cast<int>(5.0 / 0.01)]);
    EXPECT_EQ(device.m_spectrum.Item(0).m_dVoltage[0], 40.0);
    for (double v : y)
        ASSERT_TRUE(std::isfinite(v) && v >= 0.0);
}

TEST(DeviceSpectrum, ModelNeedsCompounds)
{
    CDevice device{CDeviceParams{}};
    device.m_conditionList = {ModelCondition(40.0)};
    device.CalcSpectrumModel();
    EXPECT_EQ(device.m_spectrum.GetModeCount(), 0);
}

TEST(DeviceSpectrum, PrimarySpectrumOfTheTube)
{
    CDevice device{CDeviceParams{}};
    device.m_conditionList = {ModelCondition(40.0), ModelCondition(20.0)};
    EXPECT_EQ(device.CalcPrimarySpectrum(), 2);
    ASSERT_EQ(device.m_spectrum.GetModeCount(), 2);
    const auto& hard = device.m_spectrum.Item(0).m_channels;
    const auto& soft = device.m_spectrum.Item(1).m_channels;
    // Rh Ka at 40 kV, not at 20 kV (K edge 23.2 keV); no continuum above the voltage.
    CElement rh;
    rh.Initialize(45);
    const int ka = static_cast<int>(rh.Line(0)->Energy() / 0.01 + 0.5);
    EXPECT_GT(hard[ka], 10.0 * hard[ka - 60]);
    EXPECT_EQ(soft[ka], 0.0);
    EXPECT_EQ(std::accumulate(soft.begin() + 2001, soft.end(), 0.0), 0.0);
    EXPECT_GT(std::accumulate(soft.begin(), soft.begin() + 1900, 0.0), 0.0);
}

TEST(DeviceSpectrum, IronSumPeakSitsAtTwiceKaOnTheEnergyScale)
{
    // At 12 kV nothing but sum peaks lies above 12.4 keV. The Ka+Ka pairs (Ka1 and Ka2, 11 eV apart)
    // centre at 12.80 keV: the model must put them there on the scale E = c gain + zero, whatever the
    // zero, as a measured spectrum has them.
    for (double zero : {-0.1, 0.0, 0.05}) {
        CDevice device{CDeviceParams{}};
        device.m_sample.SetMoleculaCount(1);
        SetCompound(device.m_sample.Molecula(0), {{26, 1}}, 6.25, 6.55);
        device.m_sample.Molecula(0).m_dConcentration = 1.0;
        CMeasureCondition condition = ModelCondition(12.0);
        condition.m_nChannelCount = 1024;
        condition.m_dGain = 0.02;
        condition.m_dZero = zero;
        device.m_conditionList = {condition};
        device.CalcSpectrumModel();
        ASSERT_EQ(device.m_spectrum.GetModeCount(), 1);
        const auto& y = device.m_spectrum.Item(0).m_channels;
        double sum = 0.0, moment = 0.0;
        for (int c = 0; c < static_cast<int>(y.size()); ++c) {
            const double e = c * 0.02 + zero;
            if (e > 12.5 && e < 13.1) {
                sum += y[c];
                moment += y[c] * e;
            }
        }
        ASSERT_GT(sum, 0.0) << zero;
        EXPECT_NEAR(moment / sum, 12.80, 0.015) << "zero " << zero;
    }
}

TEST(DeviceSpectrum, CurvedScaleKeepsLinesAtTheirEnergiesAndCountsPerKeV)
{
    // The same iron-molybdenum sample on a straight scale and on a curved one (channel 2047 at 37 keV
    // instead of 20.5): each line peaks at the channel its scale gives its energy, and the counts
    // between two energies do not depend on how many channels the scale spends on them.
    struct Model {
        CEnergyScale scale;
        std::vector<double> y;
    };
    std::vector<Model> models = {{{0.05, 0.01, 0.0}, {}}, {{0.05, 0.01, 4e-6}, {}}};
    for (Model& m : models) {
        CDevice device{CDeviceParams{}};
        device.m_sample.SetMoleculaCount(2);
        SetCompound(device.m_sample.Molecula(0), {{26, 1}}, 6.25, 6.55);
        SetCompound(device.m_sample.Molecula(1), {{42, 1}}, 17.2, 17.7);
        device.m_sample.Molecula(0).m_dConcentration = 0.5;
        device.m_sample.Molecula(1).m_dConcentration = 0.5;
        CMeasureCondition condition = ModelCondition(40.0);
        condition.m_dZero = m.scale.dZero;
        condition.m_dGain = m.scale.dGain;
        condition.m_dQuad = m.scale.dQuad;
        device.m_conditionList = {condition};
        device.CalcSpectrumModel();
        ASSERT_EQ(device.m_spectrum.GetModeCount(), 1);
        m.y = device.m_spectrum.Item(0).m_channels;
        ASSERT_EQ(m.y.size(), 2048u);
    }
    const auto between = [](const Model& m, double low, double high) {
        double sum = 0.0;
        for (int c = m.scale.Channel(low); c < m.scale.Channel(high); ++c)
            sum += m.y[c];
        return sum;
    };
    for (const double e : {6.404, 17.479}) {  // Fe and Mo Ka1; the Ka1-Ka2 blend peaks a little lower
        std::vector<double> peaks;
        for (const Model& m : models) {
            const int at = m.scale.Channel(e);
            int top = at - 15;
            for (int c = at - 15; c <= at + 15; ++c)
                if (m.y[c] > m.y[top])
                    top = c;
            peaks.push_back(m.scale.Energy(top));
            EXPECT_NEAR(peaks.back(), e, 0.05) << "quad " << m.scale.dQuad;
        }
        EXPECT_NEAR(peaks[1], peaks[0], 0.02) << e << " keV";
        const double straight = between(models[0], e - 0.4, e + 0.4), curved = between(models[1], e - 0.4, e + 0.4);
        EXPECT_NEAR(curved, straight, 0.03 * straight) << e << " keV";
    }
    const double straight = between(models[0], 8.0, 15.0), curved = between(models[1], 8.0, 15.0);
    EXPECT_NEAR(curved, straight, 0.03 * straight) << "continuum 8-15 keV";
}
