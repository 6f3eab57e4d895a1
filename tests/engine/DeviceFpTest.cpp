#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct FpAnalyte {
    std::vector<std::pair<int, int>> formula;
    double dPercent;   // compound concentration
    double dLow, dHigh;  // window, keV
    int nMode;
};

// Builds the working sample at its true composition, models its spectrum under the conditions and
// measures each compound's window in it (the whole window) as the analysis does; the calculation then
// starts from equal shares whatever the sample held.
void Prepare(CDevice& device, const std::vector<FpAnalyte>& analytes, const std::vector<CMeasureCondition>& conditions)
{
    CSample& sample = device.m_sample;
    sample.SetMoleculaCount(static_cast<int>(analytes.size()));
    for (size_t k = 0; k < analytes.size(); ++k) {
        SetCompound(sample.Molecula(int(k)), analytes[k].formula, analytes[k].dLow, analytes[k].dHigh,
                    analytes[k].nMode);
        sample.Molecula(int(k)).m_dConcentration = analytes[k].dPercent / 100.0;
    }
    device.m_conditionList = conditions;
    device.CalcSpectrumModel();
    std::vector<CElement> entries;
    for (size_t k = 0; k < analytes.size(); ++k)
        entries.push_back(*sample.Molecula(int(k)).Element(0));
    device.m_spectrum.CalcIntensities(entries, true, 0);
    for (size_t k = 0; k < analytes.size(); ++k) {
        CElement& first = *sample.Molecula(int(k)).Element(0);
        first.m_dIntensity2 = entries[k].m_dIntensity2;
        first.m_dGrossArea = entries[k].m_dGrossArea;
        first.m_dNetArea = entries[k].m_dNetArea;
        sample.Molecula(int(k)).m_dConcentration = 0.0;
    }
}

double Recovered(CDevice& device, int k) { return device.m_sample.Molecula(k).m_dConcentration * 100.0; }

CMeasureCondition Condition(double dKv, int nAtmosphere = 0)
{
    CMeasureCondition c(1, dKv, 100.0, 0, 100.0);
    c.m_nAtmosphere = nAtmosphere;
    return c;
}

}  // namespace

TEST(DeviceFp, BrassRoundTrip)
{
    CDevice device{CDeviceParams{}};
    const std::vector<FpAnalyte> brass{{{{29, 1}}, 60.0, 7.90, 8.20, 0},
                                     {{{30, 1}}, 38.0, 8.49, 8.79, 0},
                                     {{{82, 1}}, 2.0, 10.40, 10.70, 0}};
    Prepare(device, brass, {Condition(40.0)});
    const auto result = device.CalcConcFP();
    EXPECT_TRUE(result.bRan);
    EXPECT_TRUE(result.unresolved.empty());
    for (size_t k = 0; k < brass.size(); ++k)
        EXPECT_NEAR(Recovered(device, int(k)), brass[k].dPercent, 1e-3 * brass[k].dPercent) << "compound " << k;
    // Element concentrations are percent after the calculation.
    EXPECT_NEAR(device.m_sample.Molecula(0).Element(0)->Concentration(), 60.0, 0.06);
}

TEST(DeviceFp, OxideRoundTripOverTwoConditions)
{
    CDevice device{CDeviceParams{}};
    // Light elements at 15 kV in vacuum, iron at 40 kV in air.
    const std::vector<FpAnalyte> oxide{{{{14, 1}, {8, 2}}, 50.0, 1.66, 1.82, 0},
                                     {{{13, 2}, {8, 3}}, 20.0, 1.40, 1.60, 0},
                                     {{{20, 1}, {8, 1}}, 20.0, 3.55, 3.85, 0},
                                     {{{26, 2}, {8, 3}}, 10.0, 6.25, 6.55, 1}};
    Prepare(device, oxide, {Condition(15.0, 1), Condition(40.0)});
    const auto result = device.CalcConcFP();
    EXPECT_TRUE(result.unresolved.empty());
    for (size_t k = 0; k < oxide.size(); ++k)
        EXPECT_NEAR(Recovered(device, int(k)), oxide[k].dPercent, 1e-3 * oxide[k].dPercent) << "compound " << k;
    // Fe in Fe2O3 at 10 % compound: 6.99 % element.
    EXPECT_NEAR(device.m_sample.Molecula(3).Element(0)->Concentration(), 10.0 * 2 * 55.847 / (2 * 55.847 + 3 * 15.999),
                0.01);
}

TEST(DeviceFp, SteelWithOverlappingWindows)
{
    // Cr Kb (5.95 keV) lies in the Mn window and Mn Kb (6.49 keV) in the Fe window. The Fe window loses
    // Mn's own share only, not the Cr Kb share of the Mn window: every element comes back.
    CDevice device{CDeviceParams{}};
    const std::vector<FpAnalyte> steel{{{{26, 1}}, 70.0, 6.25, 6.55, 0},
                                     {{{24, 1}}, 18.0, 5.25, 5.55, 0},
                                     {{{28, 1}}, 10.0, 7.33, 7.63, 0},
                                     {{{25, 1}}, 2.0, 5.75, 6.05, 0}};
    Prepare(device, steel, {Condition(40.0)});
    device.CalcConcFP();
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        sum += Recovered(device, k);
        EXPECT_NEAR(Recovered(device, k), steel[k].dPercent, 1e-3 * steel[k].dPercent) << "compound " << k;
    }
    EXPECT_NEAR(sum, 100.0, 1e-9);
}

// Alloys measured under three conditions whose windows overlap across them: each overlap term takes
// the other element's measured-to-model ratio under its own condition. Fed with the model's own
// intensities, every element comes back within 0.5 % of itself.
TEST(DeviceFp, OverlapsAcrossConditionsRecoverEveryElement)
{
    struct Case {
        const char* name;
        std::vector<FpAnalyte> alloy;
    };
    // The first is the alloy the engine benchmark times. In the second, W M lines fall into the Si
    // window, W Ll into the Ni window, Ni Kb into the W La window, Co Kb into the Ni window and Fe Kb
    // into the Co window; Si is measured in vacuum at 12 kV, W at 40 kV.
    const Case cases[] = {
        {"benchmark alloy",
         {{{{22, 1}}, 2.0, 4.36, 4.66, 2},  {{{23, 1}}, 1.0, 4.80, 5.10, 2},  {{{24, 1}}, 18.0, 5.26, 5.56, 1},
          {{{25, 1}}, 2.0, 5.75, 6.05, 1},  {{{26, 1}}, 60.0, 6.25, 6.55, 1}, {{{27, 1}}, 1.0, 6.78, 7.08, 1},
          {{{28, 1}}, 10.0, 7.33, 7.63, 1}, {{{29, 1}}, 2.0, 7.90, 8.20, 0},  {{{42, 1}}, 3.0, 17.3, 17.6, 0},
          {{{74, 1}}, 1.0, 8.25, 8.55, 0}}},
        {"Si W Ni Co alloy",
         {{{{14, 1}}, 1.0, 1.66, 1.82, 2},  {{{22, 1}}, 2.0, 4.36, 4.66, 2},  {{{24, 1}}, 20.0, 5.26, 5.56, 1},
          {{{25, 1}}, 2.0, 5.75, 6.05, 1},  {{{26, 1}}, 30.0, 6.25, 6.55, 1}, {{{27, 1}}, 15.0, 6.78, 7.08, 1},
          {{{28, 1}}, 20.0, 7.33, 7.63, 1}, {{{29, 1}}, 2.0, 7.90, 8.20, 0},  {{{42, 1}}, 3.0, 17.3, 17.6, 0},
          {{{74, 1}}, 5.0, 8.25, 8.55, 0}}},
    };
    for (const Case& c : cases) {
        CDevice device{CDeviceParams{}};
        Prepare(device, c.alloy, {Condition(40.0), Condition(25.0), Condition(12.0, 1)});
        const auto result = device.CalcConcFP();
        EXPECT_TRUE(result.unresolved.empty()) << c.name;
        for (size_t k = 0; k < c.alloy.size(); ++k)
            EXPECT_NEAR(Recovered(device, int(k)), c.alloy[k].dPercent, 5e-3 * c.alloy[k].dPercent)
                << c.name << ", Z " << device.m_sample.Molecula(int(k)).Element(0)->Number();
    }
}

TEST(DeviceFp, SingleCompoundMakesAHundredPercent)
{
    CDevice device{CDeviceParams{}};
    Prepare(device, {{{{26, 2}, {8, 3}}, 35.0, 6.25, 6.55, 0}}, {Condition(40.0)});
    device.m_sample.Molecula(0).Element(0)->m_dIntensity2 *= 0.3;  // any intensity
    device.CalcConcFP();
    const CMolecula& compound = device.m_sample.Molecula(0);
    EXPECT_NEAR(compound.Element(0)->Concentration() + compound.Element(1)->Concentration(), 100.0, 1e-9);
}

TEST(DeviceFp, CompoundsThatCannotBeModelledEndAtZeroAndAreReported)
{
    CDevice device{CDeviceParams{}};
    // Mo K edge (20 keV) lies above the 15 kV voltage: no Mo intensity; Fe's condition index 5 names
    // no condition.
    Prepare(device,
            {{{{29, 1}}, 50.0, 7.90, 8.20, 0}, {{{42, 1}}, 30.0, 17.3, 17.6, 0}, {{{26, 1}}, 20.0, 6.25, 6.55, 0}},
            {Condition(15.0)});
    device.m_sample.Molecula(1).Element(0)->m_dIntensity2 = 1000.0;
    device.m_sample.Molecula(2).Element(0)->m_nMode = 5;
    const auto result = device.CalcConcFP();
    EXPECT_EQ(result.unresolved, (std::vector<int>{1, 2}));
    EXPECT_EQ(Recovered(device, 1), 0.0);
    EXPECT_EQ(Recovered(device, 2), 0.0);
    EXPECT_NEAR(Recovered(device, 0), 100.0, 1e-9);
}

TEST(DeviceFp, AnElementWithNothingMeasuredIsAbsentNotUnmodelled)
{
    // Zn measured at 0 counts: it is not in the sample, and its line is modelled like any other.
    CDevice device{CDeviceParams{}};
    Prepare(device, {{{{29, 1}}, 60.0, 7.90, 8.20, 0}, {{{30, 1}}, 0.0, 8.49, 8.79, 0}, {{{26, 1}}, 40.0, 6.25, 6.55, 0}},
            {Condition(40.0)});
    CElement& zinc = *device.m_sample.Molecula(1).Element(0);
    zinc.m_dIntensity2 = zinc.m_dGrossArea = zinc.m_dNetArea = 0.0;
    const auto result = device.CalcConcFP();
    EXPECT_TRUE(result.unresolved.empty());
    EXPECT_EQ(Recovered(device, 1), 0.0);
    EXPECT_NEAR(Recovered(device, 0), 60.0, 0.06);
}

TEST(DeviceFp, NothingToDoWithoutCompoundsOrConditions)
{
    CDevice device{CDeviceParams{}};
    EXPECT_FALSE(device.CalcConcFP().bRan);
    Prepare(device, {{{{29, 1}}, 50.0, 7.90, 8.20, 0}}, {});
    EXPECT_FALSE(device.CalcConcFP().bRan);
    EXPECT_EQ(device.m_sample.Molecula(0).m_dConcentration, 0.0);
}

TEST(DeviceFp, DegenerateInputNeverGivesANumberThatIsNot)
{
    // Zero current, zero angles and zero measured intensities: every concentration stays finite.
    CDeviceParams params;
    params.tube.dIncidenceAngle = 0.0;
    params.detector.dTakeOffAngle = 0.0;
    params.detector.dSampleDistance = 0.0;
    params.detector.dWindowOffset = 0.0;
    CDevice device{params};
    CMeasureCondition zero(1, 40.0, 0.0, 0, 100.0);
    Prepare(device, {{{{29, 1}}, 50.0, 7.90, 8.20, 0}, {{{30, 1}}, 50.0, 8.49, 8.79, 0}}, {zero});
    device.m_sample.Molecula(0).Element(0)->m_dIntensity2 = 0.0;
    device.CalcConcFP();
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(std::isfinite(device.m_sample.Molecula(k).m_dConcentration));
        EXPECT_TRUE(std::isfinite(device.m_sample.Molecula(k).Element(0)->Concentration()));
    }
}

TEST(DeviceFp, TwelveCompoundsInOneWideWindowFinish)
{
    // Every window covers every line: the correction is one pass over the overlap lists, not a
    // recursion over every chain of overlapping elements, which would run for hours here and meet the
    // test's timeout (a pass takes well under a second even under a sanitizer); the benchmarks judge
    // speed.
    CDevice device{CDeviceParams{}};
    std::vector<FpAnalyte> analytes;
    for (int z : {22, 23, 24, 25, 26, 27, 28, 29, 30, 40, 42, 50})
        analytes.push_back({{{z, 1}}, 100.0 / 12.0, 1.0, 30.0, 0});
    Prepare(device, analytes, {Condition(40.0)});
    device.CalcConcFP();
    double sum = 0.0;
    for (int k = 0; k < 12; ++k)
        sum += Recovered(device, k);
    EXPECT_TRUE(std::isfinite(sum));
}

TEST(DeviceFp, IndexesOutsideTheArraysGiveTheFallbacks)
{
    CDevice device{CDeviceParams{}};
    Prepare(device, {{{{29, 1}}, 100.0, 7.90, 8.20, 0}}, {Condition(40.0), Condition(20.0)});
    device.CalcConcFP();
    EXPECT_EQ(device.Condition(1).m_dVoltage, 20.0);
    EXPECT_EQ(device.Condition(-1).m_dVoltage, 0.0);
    EXPECT_EQ(device.Condition(2).m_nChannelCount, 2048);
    EXPECT_EQ(device.Sample(0).GetMoleculaCount(), 1);
    EXPECT_EQ(device.Sample(2).GetMoleculaCount(), 0);
    EXPECT_EQ(&device.Sample(-1), &device.Sample(2));
}
