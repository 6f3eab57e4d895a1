#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Analyte {
    int nZ;
    double dPercent;
    double dLow, dHigh;
};

// The model's window totals of the compounds at a composition, under one condition.
std::vector<double> Intensities(CDevice& device, const std::vector<Analyte>& analytes, const std::vector<double>& percent)
{
    CSample sample = device.m_sample;
    for (size_t k = 0; k < analytes.size(); ++k)
        sample.Molecula(int(k)).m_dConcentration = percent[k] / 100.0;
    Excite(sample, 40.0, 100.0);
    sample.CalcOverlaps(device.m_detector);
    std::vector<double> totals;
    for (size_t k = 0; k < analytes.size(); ++k)
        totals.push_back(sample.Element(sample.CompoundElement(int(k))).m_dTotalWindowIntensity);
    return totals;
}

void Prepare(CDevice& device, const std::vector<Analyte>& analytes)
{
    CSample& sample = device.m_sample;
    sample.SetMoleculaCount(static_cast<int>(analytes.size()));
    for (size_t k = 0; k < analytes.size(); ++k)
        SetCompound(sample.Molecula(int(k)), {{analytes[k].nZ, 1}}, analytes[k].dLow, analytes[k].dHigh, 0);
    device.m_conditionList = {CMeasureCondition(1, 40.0, 100.0, 0, 100.0)};
}

} // namespace

TEST(DeviceAlpha, BrassFromAStandardOfAnotherComposition)
{
    CDevice device{CDeviceParams{}};
    const std::vector<Analyte> brass{{29, 60.0, 7.90, 8.20}, {30, 38.0, 8.49, 8.79}, {82, 2.0, 10.40, 10.70}};
    Prepare(device, brass);
    const std::vector<double> truth{60.0, 38.0, 2.0};
    const std::vector<double> standard{70.0, 27.0, 3.0};
    const auto measured = Intensities(device, brass, truth);
    const auto standardIntensities = Intensities(device, brass, standard);
    for (size_t k = 0; k < brass.size(); ++k)
        device.m_sample.Molecula(int(k)).Element(0)->m_dIntensity2 = measured[k];

    const auto q = device.CalcAlphaConcentrations({standard}, {standardIntensities});
    ASSERT_EQ(q.size(), 3u);
    for (size_t k = 0; k < q.size(); ++k) {
        EXPECT_NEAR(q[k], truth[k], 0.01 * truth[k]) << "compound " << k;
        EXPECT_EQ(device.m_sample.Molecula(int(k)).Element(0)->Concentration(), q[k]);
    }
}

TEST(DeviceAlpha, NothingToWorkOnAndUnusableInput)
{
    CDevice device{CDeviceParams{}};
    EXPECT_TRUE(device.CalcAlphaConcentrations({{50.0}}, {{100.0}}).empty());  // no compound
    Prepare(device, {{26, 100.0, 6.25, 6.55}});
    EXPECT_TRUE(device.CalcAlphaConcentrations({}, {}).empty());  // no standard
    // A standard of zero concentration or intensity gives 0, never a number that is not.
    device.m_sample.Molecula(0).Element(0)->m_dIntensity2 = 1000.0;
    for (const auto& [conc, intens] : {std::pair{0.0, 100.0}, std::pair{50.0, 0.0}}) {
        const auto q = device.CalcAlphaConcentrations({{conc}}, {{intens}});
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0], 0.0);
    }
}
