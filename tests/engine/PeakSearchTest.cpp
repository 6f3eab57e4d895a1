#include "EngineFixtures.h"
#include "engine/ChannelRanges.h"
#include "engine/CIdentCandidateList.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/DataFolderFixture.h"
#include "LabSamples.h"
#include "SpectrumGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class PeakSearch : public DataFolderFixture {
protected:
    // Brass measured at 40 kV: the model spectrum as the device would have recorded it.
    static void MeasureBrass(CDevice& device)
    {
        CSample& sample = device.m_sample;
        sample.SetMoleculaCount(2);
        SetCompound(sample.Molecula(0), {{29, 1}}, 7.9, 8.2);
        SetCompound(sample.Molecula(1), {{30, 1}}, 8.49, 8.79);
        sample.Molecula(0).m_dConcentration = 0.6;
        sample.Molecula(1).m_dConcentration = 0.4;
        CMeasureCondition c(1, 40.0, 100.0, 0, 100.0);
        c.m_dGain = 0.02;  // the configuration's default scale, which the search reads
        c.m_nChannelCount = 2048;
        device.m_conditionList = {c};
        device.CalcSpectrumModel();
    }
    // 3 % iron in carbon at 40 kV: a light matrix that scatters the tube's lines strongly.
    static void MeasureIronInCarbon(CDevice& device)
    {
        CSample& sample = device.m_sample;
        sample.SetMoleculaCount(2);
        SetCompound(sample.Molecula(0), {{6, 1}}, 0.2, 0.3);
        SetCompound(sample.Molecula(1), {{26, 1}}, 6.3, 6.5);
        sample.Molecula(0).m_dConcentration = 0.97;
        sample.Molecula(1).m_dConcentration = 0.03;
        CMeasureCondition c(1, 40.0, 100.0, 0, 100.0);
        c.m_dGain = 0.02;
        c.m_nChannelCount = 2048;
        device.m_conditionList = {c};
        device.CalcSpectrumModel();
    }
    static std::vector<int> Found()
    {
        CFileArray<CElementItem> list;
        list.SetName("CElementArray");
        list.Load();
        std::vector<int> z;
        for (int i = 0; i < list.GetSize(); ++i)
            z.push_back(list[i].m_nZ);
        return z;
    }
};

}  // namespace

TEST_F(PeakSearch, BrassShowsCopperAndZincButNotTheAnode)
{
    CDevice device{CDeviceParams{}};
    MeasureBrass(device);
    ASSERT_EQ(device.FindPeaks(), IoStatus::Ok);
    const auto z = Found();
    EXPECT_NE(std::find(z.begin(), z.end(), 29), z.end());
    EXPECT_NE(std::find(z.begin(), z.end(), 30), z.end());
    EXPECT_EQ(std::find(z.begin(), z.end(), 45), z.end());  // Rh scatter lines: the anode is left out
    // One record per element.
    auto sorted = z;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    // The copper record's window brackets Cu Ka.
    CFileArray<CElementItem> list;
    list.SetName("CElementArray");
    list.Load();
    for (int i = 0; i < list.GetSize(); ++i)
        if (list[i].m_nZ == 29) {
            EXPECT_LT(list[i].m_dLeftEdge, 8.05);
            EXPECT_GT(list[i].m_dRightEdge, 8.04);
            EXPECT_GT(list[i].m_dIntensity, 0.0);
        }
    // Every found element is reported as itself, not in the record's default substance.
    for (int i = 0; i < list.GetSize(); ++i)
        EXPECT_EQ(list[i].GetName(), list[i].GetSymbol());
}

// The Compton peak of Rh Ka (19.2 keV at the device's angle) lies on Ru Ka: it is the tube's scatter.
TEST_F(PeakSearch, TheAnodesComptonPeakIsNotTakenForAnElement)
{
    CDevice device{CDeviceParams{}};
    MeasureIronInCarbon(device);
    ASSERT_EQ(device.FindPeaks(), IoStatus::Ok);
    const auto z = Found();
    EXPECT_NE(std::find(z.begin(), z.end(), 26), z.end());
    EXPECT_EQ(std::find(z.begin(), z.end(), 44), z.end());
}

// A stainless steel simulated by the independent generator, as the automated peak search meets it:
// manganese at 1.8 % beside Cr Kb is found, and no element that is not there (the anode aside).
TEST_F(PeakSearch, AStainlessSteelItDidNotModelShowsItsManganeseAndNothingElse)
{
    const LabSample& steel = LabSamples().front();
    GeneratorSetup setup;
    const SpectrumGenerator generator(setup);
    const std::vector<double> expected = generator.Expect(steel.composition).total;
    std::vector<int> present{setup.anodeZ};
    for (const auto& [z, w] : steel.composition)
        present.push_back(z);
    std::vector<int> all;
    for (int z = 11; z <= 92; ++z)
        all.push_back(z);
    for (unsigned seed : {1u, 2u, 3u}) {
        const CSpectrumItem measured = generator.Count(expected, seed);
        CSpectrum spectrum;
        spectrum.SetModeCount(1);
        CSpectrumModeItem& item = spectrum.Item(0);
        item.m_channels.assign(measured.m_fCounts, measured.m_fCounts + 2048);
        item.m_dVoltage[0] = setup.voltageKv;
        item.m_dLiveTime = setup.liveTimeS;
        CFileArray<CConfigInfoItem> config;
        config.SetName("CConfigInfoArray");
        config.SetSize(1);
        config[0].m_energyZero = setup.zeroKeV;
        config[0].m_energyLinear = setup.gainKeV;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
        CDetector detector;
        detector.SetResolution(5.895, setup.fwhmAtMnKaKeV);
        ASSERT_EQ(detector.FindPeaksAndIdentify(spectrum, all, setup.anodeZ, setup.incidenceDeg + setup.takeOffDeg),
                  IoStatus::Ok);
        const auto z = Found();
        EXPECT_NE(std::find(z.begin(), z.end(), 25), z.end()) << "seed " << seed;
        for (int f : z)
            EXPECT_NE(std::find(present.begin(), present.end(), f), present.end()) << "seed " << seed << " Z " << f;
    }
}

TEST_F(PeakSearch, ChannelCountsThatAreNotAPowerOfTwoFindNothing)
{
    CDetector d;
    d.m_dGain = 0.02;
    std::vector<double> data(1000, 10.0);
    data[500] = 1e5;
    d.SearchPeaks(data);
    EXPECT_TRUE(d.Peaks().empty());
    d.SearchPeaks(std::vector<double>(4, 1.0));  // too short for any taper
    EXPECT_TRUE(d.Peaks().empty());
}

TEST_F(PeakSearch, AnIsolatedGaussianIsOnePeakAtItsChannel)
{
    CDetector d;
    d.m_dGain = 0.01;
    d.SetResolution(5.9, 0.15);
    std::vector<double> data(2048, 20.0);
    for (int i = 0; i < 2048; ++i)
        data[i] += 5000.0 * std::exp(-(i - 640.0) * (i - 640.0) / (2.0 * 6.4 * 6.4));
    d.SearchPeaks(data);
    ASSERT_FALSE(d.Peaks().empty());
    const auto best = std::max_element(d.Peaks().begin(), d.Peaks().end(),
                                       [](const auto& a, const auto& b) { return a.m_dArea < b.m_dArea; });
    EXPECT_NEAR(best->m_nChannel, 640, 1);
    EXPECT_GT(best->m_dArea, 0.0);
    EXPECT_LT(best->m_dLeftEnergy, 6.40);
    EXPECT_GT(best->m_dRightEnergy, 6.40);
}

TEST(CandidateList, AssignmentKeepsTheTargetsCandidates)
{
    CIdentCandidateList a, b;
    a.m_nChannel = 640;
    a.m_dArea = 12.0;
    a.Add(3, 0, 0.9, 0.0);
    b.Add(7, 0, 0.5, 0.0);
    b.Add(8, 0, 0.4, 0.0);
    b = a;
    EXPECT_EQ(b.m_nChannel, 640);
    EXPECT_EQ(b.m_dArea, 12.0);
    EXPECT_EQ(b.m_candidates, (std::vector<int>{7, 8}));
    b.RemoveAll();
    EXPECT_EQ(b.GetCandidateCount(), 0);
    EXPECT_EQ(b.m_nChannel, 640);
}

TEST(ChannelRanges, OverlapAndMerge)
{
    EXPECT_TRUE(ChannelRangesOverlap(10, 20, 20, 30));
    EXPECT_FALSE(ChannelRangesOverlap(10, 19, 20, 30));
    EXPECT_TRUE(ChannelRangesOverlap(10, 40, 20, 30));  // contains
    int lo = 10, hi = 20;
    EXPECT_TRUE(MergeChannelRange(lo, hi, 20, 30));
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 30);
    EXPECT_TRUE(MergeChannelRange(lo, hi, 12, 15));
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 30);
    EXPECT_FALSE(MergeChannelRange(lo, hi, 31, 40));
    EXPECT_EQ(hi, 30);
}

TEST(ElementSpectrum, ModelListsAndParameterChecks)
{
    CDetector d;
    d.m_dGain = 0.01;
    d.SetResolution(5.9, 0.15);
    d.SetKernels1(2048, 8);
    CElementSpectrum fe;
    ASSERT_TRUE(fe.Initialize(26, 2048, 0.0, 0.01, &d));
    int first = 0, last = 0;
    ASSERT_TRUE(fe.ShellRange(0, first, last));
    EXPECT_LT(first, 640);
    EXPECT_GT(last, 706);  // Ka at 6.40 and Kb at 7.06 keV
    EXPECT_FALSE(fe.List(6).empty());  // local maxima of the K lists
    const auto kList = fe.List(0);
    EXPECT_FALSE(fe.Initialize(26, 2048, 1.5, 0.01, &d));
    EXPECT_FALSE(fe.Initialize(26, 2048, 0.0, 0.0, &d));
    EXPECT_FALSE(fe.Initialize(26, 2048, 0.0, 0.01, nullptr));
    EXPECT_EQ(fe.List(0).size(), kList.size());  // the previous lists stay
    // Oxygen has no L or M lines: those groups stay empty.
    CElementSpectrum o;
    ASSERT_TRUE(o.Initialize(8, 2048, 0.0, 0.01, &d));
    EXPECT_FALSE(o.ShellRange(2, first, last));
    EXPECT_EQ(o.MatchPeaks(2, std::vector<double>(2048, 1.0), 0.1, false), 0.0);
    EXPECT_EQ(CElementSpectrum::ShellWeight(1), 0.5);
    EXPECT_EQ(CElementSpectrum::ShellWeight(3), 0.0);
    EXPECT_EQ(o.PeakEnergy(7), 0.0);
}
