#include "engine/CDevice.h"
#include "engine/CMaterial.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CTubeItem.h"
#include "exchange/SharedFileNames.h"

#include "EngineFixtures.h"
#include "exchange/DataFolderFixture.h"
#include "GeneratorCondition.h"
#include "SpectrumGenerator.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Two samples measured as the two modes of one spectrum.
constexpr std::string_view kTwoModes[2] = {"leaded brass", "lead crystal glass"};

class PeakSearch : public DataFolderFixture {
protected:
    // The device records of a generator setup: its anode and incidence angle, its detector's resolution
    // and take-off angle.
    static bool WriteDevice(const GeneratorSetup& setup)
    {
        CElement anode;
        anode.Initialize(setup.anodeZ);
        CFileArray<CTubeItem> tubes;
        tubes.SetName(SharedFileNames::kTubeArray);
        tubes.SetSize(1);
        tubes[0].SetAnode(anode.Symbol());
        tubes[0].m_dIncidenceAngle = setup.incidenceDeg;
        CFileArray<CDetectorItem> detectors;
        detectors.SetName(SharedFileNames::kDetectorArray);
        detectors.SetSize(1);
        detectors[0].m_dPeakResolution = setup.fwhmAtMnKaKeV;
        detectors[0].m_dPeakEnergy = 5.895;
        detectors[0].m_dTakeOffAngle = setup.takeOffDeg;
        return tubes.Save() == IoStatus::Ok && detectors.Save() == IoStatus::Ok;
    }
    // The current spectrum, one record per mode.
    static bool WriteSpectrum(const std::vector<CSpectrumItem>& modes)
    {
        CFileArray<CSpectrumItem> file;
        file.SetName(SharedFileNames::kMultiSpectrumFileArray);
        file.SetSize(static_cast<int>(modes.size()));
        for (size_t i = 0; i < modes.size(); ++i)
            file[static_cast<int>(i)] = modes[i];
        return file.Save() == IoStatus::Ok;
    }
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

// The automated search and the peaks-search request are one identification. Every laboratory and
// harder sample under an operator condition is written as the current spectrum, with the condition's
// tube and detector as the device records; the request's path (the records read as every request reads
// them, identified mode by mode and merged) and FindPeaks' path (the spectrum loaded into a new device)
// write the same elements. A spectrum of two modes lists the elements of both, each with the mode that
// shows it best. A stainless steel's manganese beside Cr Kb is found under every condition.
class PeakSearchUnder : public PeakSearch, public ::testing::WithParamInterface<size_t> {};

TEST_P(PeakSearchUnder, FindPeaksReportsWhatTheRequestFinds)
{
    if (Sanitizers::kActive)
        GTEST_SKIP() << "a table of figures: the optimised build judges it; the sanitizers see the same code in the smaller identification tests";
    std::vector<LabSample> samples = LabSamples();
    samples.insert(samples.end(), HardSamples().begin(), HardSamples().end());
    const auto request = [] {
        CFileArray<CSpectrumItem> file;
        EXPECT_TRUE(IsLoaded(CSpectrum::LoadRecords("", file)));
        std::vector<CSpectrumItem> modes;
        for (int i = 0; i < file.GetSize(); ++i)
            modes.push_back(file[i]);
        std::vector<std::pair<int, int>> found;   // Z, mode
        for (const CMaterial::ModeElement& m : CMaterial::IdentifyModes(modes, CIdentificationSetup::Of(CDevice::LoadParams())))
            found.push_back({m.reported.nZ, m.nMode});
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto automated = [] {
        CDevice device;
        std::string error;
        EXPECT_TRUE(IsLoaded(device.m_spectrum.LoadSpectrum("", &error))) << error;
        EXPECT_EQ(device.FindPeaks(), IoStatus::Ok);
        CFileArray<CElementItem> list;
        list.SetName(SharedFileNames::kElementArray);
        list.Load();
        std::vector<std::pair<int, int>> found;
        for (int i = 0; i < list.GetSize(); ++i)
            found.push_back({list[i].m_nZ, list[i].m_nMode});
        std::sort(found.begin(), found.end());
        return found;
    };
    int spectra = 0, elements = 0;
    unsigned seed = 1 + 100 * static_cast<unsigned>(GetParam());
    {
        const GeneratorCondition& condition = OperatorConditions()[GetParam()];
        ASSERT_TRUE(WriteDevice(condition.setup));
        std::vector<CSpectrumItem> measured;
        for (const LabSample& sample : samples) {
            const SpectrumGenerator generator(condition.For(sample));
            measured.push_back(generator.Count(generator.Expect(sample.composition, sample.arealDensityGcm2).total, seed++));
            ASSERT_TRUE(WriteSpectrum({measured.back()}));
            const auto requested = request();
            EXPECT_EQ(automated(), requested) << sample.name << " under " << condition.name;
            elements += static_cast<int>(requested.size());
            ++spectra;
            if (&sample == &samples.front()) {
                EXPECT_TRUE(std::any_of(requested.begin(), requested.end(), [](auto f) { return f.first == 25; }))
                    << condition.name;
            }
        }
        // A brass (mode 0) and a glass with lead (mode 1) measured as two modes.
        const auto named = [&](std::string_view name) {
            for (size_t i = 0; i < samples.size(); ++i)
                if (name == samples[i].name)
                    return measured[i];
            ADD_FAILURE() << name;
            return CSpectrumItem{};
        };
        ASSERT_TRUE(WriteSpectrum({named(kTwoModes[0]), named(kTwoModes[1])}));
        const auto requested = request();
        EXPECT_EQ(automated(), requested) << "two modes under " << condition.name;
        EXPECT_TRUE(std::any_of(requested.begin(), requested.end(), [](auto f) { return f.second == 0; }));
        EXPECT_TRUE(std::any_of(requested.begin(), requested.end(), [](auto f) { return f.second == 1; }));
        ++spectra;
    }
    std::printf("request and FindPeaks: the same %d elements in %d spectra under %s\n", elements, spectra,
                OperatorConditions()[GetParam()].name);
}

// One test per operator condition, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(OperatorConditions, PeakSearchUnder, ::testing::Range<size_t>(0, OperatorConditions().size()));
