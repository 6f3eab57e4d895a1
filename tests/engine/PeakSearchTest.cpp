#include "EngineFixtures.h"
#include "engine/CMaterial.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/DataFolderFixture.h"
#include "LabSamples.h"
#include "SpectrumGenerator.h"
#include "support/Sanitizers.h"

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

// The automated search and the peaks-search request are one identification: on the independent
// generator's laboratory samples, under the detector and channel widths an operator meets, FindPeaks
// writes exactly the elements the request finds, and a stainless steel's manganese beside Cr Kb is
// among them.
TEST_F(PeakSearch, FindPeaksReportsWhatTheRequestFinds)
{
    if (Sanitizers::kActive)
        GTEST_SKIP() << "a table of figures: the optimised build judges it; the sanitizers see the same code in the smaller identification tests";
    std::vector<int> all;
    for (int z = 11; z <= 92; ++z)
        all.push_back(z);
    struct Condition {
        double gain, fwhm;
    };
    const Condition conditions[] = {{0.02, 0.14}, {0.01, 0.125}, {0.04, 0.18}};
    unsigned seed = 1;
    for (const Condition& c : conditions)
        for (const LabSample& sample : LabSamples()) {
            GeneratorSetup setup;
            setup.gainKeV = c.gain;
            setup.fwhmAtMnKaKeV = c.fwhm;
            setup.vacuum = sample.vacuum;
            const SpectrumGenerator generator(setup);
            const CSpectrumItem measured = generator.Count(generator.Expect(sample.composition, sample.arealDensityGcm2).total, seed++);
            CDeviceParams params;
            params.detector.dPeakResolution = c.fwhm;
            params.detector.dPeakEnergy = 5.895;
            params.tube.dIncidenceAngle = setup.incidenceDeg;
            params.detector.dTakeOffAngle = setup.takeOffDeg;
            std::vector<int> requested;
            for (const CFoundElement& f : CMaterial::Found(CMaterial::Identify(measured, CIdentificationSetup::Of(params))))
                requested.push_back(f.nZ);
            CSpectrum spectrum;
            spectrum.SetModeCount(1);
            CSpectrumModeItem& item = spectrum.Item(0);
            item.m_channels.assign(measured.m_fCounts, measured.m_fCounts + 2048);
            item.m_dVoltage[0] = measured.m_dVoltage;
            item.m_dLiveTime = measured.m_dLiveTime;
            item.m_dZero = measured.m_dZero;
            item.m_dGain = measured.m_dGain;
            item.m_dQuad = measured.m_dQuad;
            CDetector detector;
            ASSERT_EQ(detector.FindPeaksAndIdentify(spectrum, all, CIdentificationSetup::Of(params)), IoStatus::Ok);
            std::vector<int> automated = Found();
            std::sort(requested.begin(), requested.end());
            std::sort(automated.begin(), automated.end());
            EXPECT_EQ(automated, requested) << sample.name << " at " << c.gain << " keV per channel";
            if (&sample == &LabSamples().front()) {
                EXPECT_TRUE(std::binary_search(automated.begin(), automated.end(), 25)) << c.gain;
            }
        }
}
