#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

namespace {

// A device searching voltages lo..hi kV (no filter but the empty one, unless the parameters give some)
// for a sample of pure elements.
struct Search {
    CDevice device;
    Search(const std::vector<int>& elements, int nMinKv, int nMaxKv, const CDeviceParams& params = {})
        : device(params)
    {
        device.m_nMinVoltage = nMinKv;
        device.m_nMaxVoltage = nMaxKv;
        device.m_sample.SetMoleculaCount(static_cast<int>(elements.size()));
        for (size_t i = 0; i < elements.size(); ++i) {
            SetCompound(device.m_sample.Molecula(static_cast<int>(i)), {{elements[i], 1}}, 0.0, 0.0);
            device.m_sample.Molecula(static_cast<int>(i)).m_dConcentration = 1.0 / elements.size();
        }
    }
    double Voltage() const
    {
        EXPECT_FALSE(device.m_conditionList.empty());
        return device.m_conditionList.empty() ? 0.0 : device.m_conditionList[0].m_dVoltage;
    }
};

}  // namespace

TEST(OptimalConditions, LightElementsAskForALowerVoltageThanHeavyKLines)
{
    Search light({12, 13, 14}, 5, 50);
    light.device.CalcOptimalConditions();
    Search heavy({38, 40, 42}, 5, 50);
    heavy.device.CalcOptimalConditions();
    CElement mo;
    mo.Initialize(42);
    std::printf("light %.0f kV, heavy %.0f kV (%zu and %zu conditions)\n", light.Voltage(), heavy.Voltage(),
                light.device.m_conditionList.size(), heavy.device.m_conditionList.size());
    EXPECT_LT(light.Voltage(), heavy.Voltage());
    for (const CMeasureCondition& c : heavy.device.m_conditionList)
        EXPECT_GT(c.m_dVoltage, mo.Edge(0)->GetEnergy());
    EXPECT_EQ(heavy.device.GetProgress(), 100.0);
    EXPECT_EQ(heavy.device.m_nModelCount, 46);
}

TEST(OptimalConditions, ProgressRisesToOneHundredAndNoFurther)
{
    Search s({26}, 10, 39);   // 30 voltages: 100/30 does not add up to 100 exactly
    std::atomic<bool> done{false};
    double highest = 0.0, previous = 0.0;
    bool falling = false;
    std::thread watcher([&] {
        while (!done) {
            const double p = s.device.GetProgress();
            highest = std::max(highest, p);
            falling = falling || p < previous;
            previous = p;
        }
    });
    s.device.CalcOptimalConditions();
    done = true;
    watcher.join();
    EXPECT_EQ(s.device.GetProgress(), 100.0);
    EXPECT_LE(highest, 100.0);
    EXPECT_FALSE(falling);
}

TEST(OptimalConditions, BreakFromAnotherThreadStopsWithinOneModelEvaluation)
{
    Search s({26, 29, 30, 38, 42}, 1, 100);
    s.device.m_conditionList = {CMeasureCondition(1, 33.0, 50.0, 0, 10.0)};
    int countAtBreak = 0;
    std::thread breaker([&] {
        while (s.device.m_nModelCount < 3)
            std::this_thread::yield();
        s.device.m_bBreak = true;
        countAtBreak = s.device.m_nModelCount;
    });
    s.device.CalcOptimalConditions();
    breaker.join();
    // The model under way when the break came is finished; no further one is begun.
    EXPECT_LE(s.device.m_nModelCount, countAtBreak + 1);
    EXPECT_LT(s.device.m_nModelCount, 100);
    ASSERT_EQ(s.device.m_conditionList.size(), 1u);   // the list stays as it was
    EXPECT_EQ(s.device.m_conditionList[0].m_dVoltage, 33.0);
}

TEST(OptimalConditions, InvertedOrEmptyVoltageRangeEvaluatesNothing)
{
    Search s({26}, 40, 30);
    s.device.m_conditionList = {CMeasureCondition(1, 33.0, 50.0, 0, 10.0)};
    s.device.CalcOptimalConditions();
    EXPECT_EQ(s.device.m_nModelCount, 0);
    ASSERT_EQ(s.device.m_conditionList.size(), 1u);
    EXPECT_EQ(s.device.m_conditionList[0].m_dVoltage, 33.0);

    Search none({}, 5, 50);
    none.device.CalcOptimalConditions();
    EXPECT_EQ(none.device.m_nModelCount, 0);
}

TEST(OptimalConditions, KLinesAboveTwentyKeVLieInsideTheModelOverABackground)
{
    // The K lines of Ag-Sb lie at 22-30 keV, beyond the 1024 channels of 0.02 keV the model once had.
    for (const std::vector<int>& elements : {std::vector<int>{47, 48, 50, 51}, std::vector<int>{50, 82}}) {
        Search s(elements, 5, 50);
        s.device.CalcOptimalConditions();
        const CDetector& detector = s.device.m_detector;
        const double end = (s.device.m_nModelChannels - 1) * detector.m_dGain + detector.m_dZero;
        EXPECT_GT(end, 50.0 + detector.Resolution(50.0));
        for (int k = 0; k < s.device.m_sample.GetMoleculaCount(); ++k) {
            const CElement& e = *s.device.m_sample.Molecula(k).Element(0);
            ASSERT_NE(e.m_pAnalyticalLine, nullptr) << e.Symbol();
            std::printf("%s %s %.2f-%.2f keV: net %.0f, background %.0f\n", std::string(e.Symbol()).c_str(),
                        std::string(e.m_pAnalyticalLine->Name()).c_str(), e.m_dWindowLow, e.m_dWindowHigh, e.m_dNet,
                        e.m_dBackground);
            EXPECT_LT(e.m_dWindowHigh, end) << e.Symbol();
            EXPECT_GT(e.m_dBackground, 0.0) << e.Symbol();
        }
    }
}

TEST(OptimalConditions, ChoiceStaysWhenTheModelHasTwiceTheChannels)
{
    CDeviceParams filtered;
    filtered.filters = {{"Al", 0.1f}, {"Cu", 0.05f}, {"Mo", 0.1f}};
    const std::vector<std::vector<int>> sets{{47, 48, 50, 51}, {50, 82}, {26, 24, 28, 25}, {11, 12, 13, 14}, {82, 83, 80}};
    for (const CDeviceParams& params : {CDeviceParams{}, filtered})
        for (const std::vector<int>& elements : sets) {
            Search once(elements, 5, 50, params), twice(elements, 5, 50, params);
            once.device.CalcOptimalConditions();
            twice.device.m_nOptimalChannels = 2 * once.device.m_nModelChannels;
            twice.device.CalcOptimalConditions();
            EXPECT_EQ(twice.device.m_nModelChannels, 2 * once.device.m_nModelChannels);
            const auto& a = once.device.m_conditionList;
            const auto& b = twice.device.m_conditionList;
            ASSERT_EQ(a.size(), b.size()) << elements[0] << " with " << params.filters.size() << " filters";
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(a[i].m_dVoltage, b[i].m_dVoltage) << elements[0] << " with " << params.filters.size();
                EXPECT_EQ(a[i].m_nFilter, b[i].m_nFilter) << elements[0] << " with " << params.filters.size();
                EXPECT_EQ(a[i].m_dCurrent, b[i].m_dCurrent) << elements[0] << " with " << params.filters.size();
                EXPECT_NEAR(a[i].m_dTime, b[i].m_dTime, 0.5) << elements[0] << " with " << params.filters.size();
            }
        }
}

TEST(OptimalConditions, WindowsSitOnTheirLinesWhateverTheZeroOfTheEnergyScale)
{
    // The model places every line by the energy scale, zero included; a window mapped without the zero
    // would sit zero/gain channels beside its peak and weigh the peak's flank as background. Whole-channel
    // zeros, so that only the zero moves and the windows' edges fall on the same channel fractions.
    Search reference({26, 24, 28, 25}, 5, 30);
    reference.device.CalcOptimalConditions();
    for (double zero : {-0.1, 0.06}) {
        CDeviceParams params;
        params.dZero = zero;
        Search shifted({26, 24, 28, 25}, 5, 30, params);
        shifted.device.CalcOptimalConditions();
        ASSERT_EQ(shifted.device.m_detector.m_dZero, zero);
        for (int k = 0; k < reference.device.m_sample.GetMoleculaCount(); ++k) {
            const CElement& a = *reference.device.m_sample.Molecula(k).Element(0);
            const CElement& b = *shifted.device.m_sample.Molecula(k).Element(0);
            EXPECT_NEAR(b.m_dNet, a.m_dNet, 0.02 * a.m_dNet) << a.Symbol() << " zero " << zero;
            EXPECT_NEAR(b.m_dBackground, a.m_dBackground, 0.1 * a.m_dBackground + 1.0) << a.Symbol() << " zero " << zero;
        }
        EXPECT_EQ(shifted.Voltage(), reference.Voltage()) << "zero " << zero;
    }
}

TEST(OptimalConditions, ProposedModesAreOnesTheTubeRunsInTheAtmosphereModelled)
{
    // Light elements count slowly at the low voltages that excite them best, so the model asks for a
    // high current there. A current beyond the tube's power, beyond 20 µA per kV (what the conditions
    // grid marks as too much) or outside the tube's range is a mode the device cannot measure; rounded
    // to tens it must stay inside them too.
    CDeviceParams weak;
    weak.tube.dMaxPower = 9.0;
    weak.tube.dMinCurrent = 24.0;
    weak.tube.dMaxCurrent = 995.0;
    struct Case {
        const char* name;
        CDeviceParams params;
        int nAtmosphere;
    };
    for (const Case& c : {Case{"default tube, vacuum", CDeviceParams{}, 1}, Case{"9 W tube, air", weak, 0}}) {
        Search s({11, 12, 13, 14}, 5, 50, c.params);
        s.device.m_nAtmosphere = c.nAtmosphere;
        s.device.CalcOptimalConditions();
        ASSERT_FALSE(s.device.m_conditionList.empty()) << c.name;
        const auto& tube = c.params.tube;
        for (const CMeasureCondition& m : s.device.m_conditionList) {
            std::printf("%s: %.0f kV %.0f µA filter %d\n", c.name, m.m_dVoltage, m.m_dCurrent, m.m_nFilter);
            EXPECT_LE(m.m_dVoltage * m.m_dCurrent, 1000.0 * tube.dMaxPower) << c.name;
            EXPECT_LE(m.m_dCurrent, 20.0 * m.m_dVoltage) << c.name;
            EXPECT_GE(m.m_dCurrent, tube.dMinCurrent) << c.name;
            EXPECT_LE(m.m_dCurrent, tube.dMaxCurrent) << c.name;
            EXPECT_EQ(m.m_nAtmosphere, c.nAtmosphere) << c.name;
        }
    }
}

TEST(OptimalConditions, ATubeThatGivesItsLeastCurrentAtNoVoltageIsRefused)
{
    // 1 W allows 41 µA at 24 kV, below the tube's least 100 µA: no mode to choose from.
    CDeviceParams weak;
    weak.tube.dMaxPower = 1.0;
    weak.tube.dMinCurrent = 100.0;
    Search refused({26}, 20, 24, weak);
    EXPECT_EQ(refused.device.OptimalConditionsRefusal(),
              "Трубка ни при одном напряжении от 20 до 24 кВ не дает наименьшего тока, 100 µA, в пределах мощности 1 Вт.");
    weak.tube.dMaxPower = 3.0;   // 125 µA at 24 kV
    EXPECT_EQ(Search({26}, 20, 24, weak).device.OptimalConditionsRefusal(), "");
    EXPECT_EQ(Search({26}, 5, 50).device.OptimalConditionsRefusal(), "");
}
