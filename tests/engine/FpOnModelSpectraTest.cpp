#include "engine/CDevice.h"
#include "exchange/DataFolderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Fundamental parameters on the engine's own model spectra, measured as the analysis measures them:
// each element's window of one FWHM either side of its analysed line, in one peak-area kind.
namespace {

constexpr int kGross = 0, kNet = 1, kFitted = 2;

struct Part {
    int nZ;
    double dPercent;
    double dLineKeV;  // the analysed line
};

struct Outcome {
    std::vector<double> percent;
    std::vector<int> unresolved;
    std::vector<int> marked;  // entries of the updated element list marked unresolved
};

class FpOnModelSpectra : public DataFolderFixture {
protected:
    // The model spectrum of the composition at 40 kV, 2048 channels of 20 eV, 100 s.
    void Measure(const std::vector<Part>& parts)
    {
        CSample& sample = m_device.m_sample;
        sample.SetMoleculaCount(static_cast<int>(parts.size()));
        for (size_t i = 0; i < parts.size(); ++i) {
            CMolecula& compound = sample.Molecula(static_cast<int>(i));
            compound.SetElementCount(1);
            compound.Element(0)->Initialize(parts[i].nZ);
            compound.m_dConcentration = parts[i].dPercent / 100.0;
        }
        CMeasureCondition condition(1, 40.0, 100.0, 0, 100.0);
        condition.m_nChannelCount = 2048;
        condition.m_dGain = 0.02;
        condition.m_dZero = 0.0;
        m_device.m_conditionList = {condition};
        m_device.CalcSpectrumModel();
        m_parts = parts;
    }

    // The element list of the parts with windows of one kind, its intensities from the spectrum.
    void List(int nKind)
    {
        CSample& sample = m_device.m_sample;
        sample.m_entries.clear();
        for (const Part& p : m_parts) {
            CElement e;
            e.Initialize(p.nZ);
            e.m_strName = std::string(e.Symbol());
            const double w = m_device.m_detector.Resolution(p.dLineKeV);
            e.m_dRangeLow = p.dLineKeV - w;
            e.m_dRangeHigh = p.dLineKeV + w;
            e.m_nRegionKind = nKind;
            e.m_nMode = 0;
            sample.m_entries.push_back(e);
        }
        m_device.m_spectrum.CalcIntensities(sample.m_entries, true, 0);
    }

    Outcome Calculate()
    {
        CSample& sample = m_device.m_sample;
        sample.SetMoleculesFromElementList();
        m_device.SetConditionsFromSpectrum();
        Outcome out;
        out.unresolved = m_device.CalcConcFP().unresolved;
        for (size_t i = 0; i < m_parts.size(); ++i)
            out.percent.push_back(sample.Molecula(static_cast<int>(i)).Element(0)->Concentration());
        sample.UpdateElementList();
        for (size_t i = 0; i < sample.m_entries.size(); ++i)
            if (sample.m_entries[i].m_bUnresolved)
                out.marked.push_back(static_cast<int>(i));
        return out;
    }

    Outcome RoundTrip(const std::vector<Part>& parts, int nKind)
    {
        Measure(parts);
        List(nKind);
        return Calculate();
    }

    static CDeviceParams Params()
    {
        CDeviceParams params;
        params.detector.dPeakResolution = 0.14;  // a silicon drift detector
        return params;
    }

    CDevice m_device{Params()};
    std::vector<Part> m_parts;
};

std::vector<Part> NickelAlloyWithTungsten(double dTungsten)
{
    // W La1 (8.40 keV) lies beside Ni Kb (8.26 keV) and W Ll (7.39 keV) under Ni Ka.
    return {{28, 70.0 - dTungsten, 7.478}, {24, 20.0, 5.415}, {26, 5.0, 6.404}, {42, 5.0, 17.48},
            {74, dTungsten, 8.398}};
}

}  // namespace

TEST_F(FpOnModelSpectra, TungstenBesideNickelComesBackFromWholeWindows)
{
    for (double tungsten : {1.0, 4.0, 10.0}) {
        const std::vector<Part> alloy = NickelAlloyWithTungsten(tungsten);
        const Outcome got = RoundTrip(alloy, kGross);
        EXPECT_TRUE(got.unresolved.empty()) << "W " << tungsten;
        for (size_t i = 0; i < alloy.size(); ++i)
            EXPECT_NEAR(got.percent[i], alloy[i].dPercent, 0.02 * alloy[i].dPercent)
                << "W " << tungsten << " %, Z " << alloy[i].nZ;
    }
}

// A net or fitted window is modelled by the same straight line or fit over the model's own spectrum,
// so the kind of window does not change the result.
TEST_F(FpOnModelSpectra, TheAreaKindsGiveOneResult)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
    };
    const Case cases[] = {
        {"Zn 3 % in a gold alloy", {{79, 75.0, 9.713}, {47, 12.0, 22.16}, {29, 10.0, 8.048}, {30, 3.0, 8.639}}},
        {"Co 1.5 % in a superalloy",
         {{28, 55.0, 7.478}, {24, 20.0, 5.415}, {27, 1.5, 6.930}, {42, 5.0, 17.48}, {26, 18.5, 6.404}}},
    };
    for (const Case& c : cases) {
        std::vector<Outcome> kinds;
        for (int kind : {kGross, kNet, kFitted})
            kinds.push_back(RoundTrip(c.parts, kind));
        for (size_t i = 0; i < c.parts.size(); ++i) {
            const double truth = c.parts[i].dPercent;
            for (size_t k = 0; k < kinds.size(); ++k) {
                EXPECT_TRUE(kinds[k].unresolved.empty()) << c.name << ", kind " << k;
                EXPECT_NEAR(kinds[k].percent[i], truth, 0.01 * truth) << c.name << ", kind " << k << ", Z " << c.parts[i].nZ;
                EXPECT_NEAR(kinds[k].percent[i], kinds[0].percent[i], 0.01 * kinds[0].percent[i])
                    << c.name << ", kind " << k << " against the whole window, Z " << c.parts[i].nZ;
            }
        }
    }
}

// The windows the model applies are the measurement's own: the same weights over the same channels.
TEST_F(FpOnModelSpectra, AWindowWeighsTheChannelsAsTheMeasurementDoes)
{
    Measure(NickelAlloyWithTungsten(4.0));
    const std::vector<double>& y = m_device.m_spectrum.Item(0).m_channels;
    const double seconds = m_device.m_spectrum.Item(0).m_dRealTime;
    for (int kind : {kGross, kNet, kFitted}) {
        List(kind);
        for (const CElement& e : m_device.m_sample.m_entries) {
            const CChannelWindow window = m_device.m_spectrum.RegionWindow(e);
            ASSERT_FALSE(window.IsEmpty()) << "kind " << kind << ", Z " << e.Number();
            // The calculation reads the area with its sign; the stored intensity holds a negative one as 0.
            const double area = window.Apply(y) / seconds;
            EXPECT_NEAR(area, e.m_dIntensity2, 1e-6 * std::max(std::fabs(area), 1.0)) << "kind " << kind << ", Z " << e.Number();
            EXPECT_NEAR(std::max(area, 0.0), e.m_dIntensity, 1e-6 * std::max(area, 1.0)) << "kind " << kind;
        }
    }
    CElement overlay = m_device.m_sample.m_entries[0];
    overlay.m_nRegionKind = 3;
    EXPECT_TRUE(m_device.m_spectrum.RegionWindow(overlay).IsEmpty());
}

// An element the overlap solve leaves at 0 while its window holds counts, or while its window cannot
// show it, is reported unresolved with 0, never as a plain 0; a window whose area is negative for a
// neighbour's flank under its edges still gives its element.
TEST_F(FpOnModelSpectra, AnElementLeftAtZeroOverAPeakIsUnresolved)
{
    const int kTungsten = 4;
    for (int kind : {kNet, kFitted}) {
        SCOPED_TRACE("W 1 % under a window whose edge runs over the Ni Kb flank: its area is negative, and read "
                     "with its sign it still gives W");
        const Outcome got = RoundTrip(NickelAlloyWithTungsten(1.0), kind);
        EXPECT_TRUE(got.unresolved.empty());
        EXPECT_NEAR(got.percent[kTungsten], 1.0, 0.01);
    }
    {
        SCOPED_TRACE("no W, its whole window holds Ni Kb and less than the nickel's share of it");
        Measure(NickelAlloyWithTungsten(0.0));
        List(kGross);
        m_device.m_sample.m_entries[kTungsten].m_dIntensity2 *= 0.9;
        const Outcome got = Calculate();
        EXPECT_EQ(got.unresolved, std::vector<int>{kTungsten});
        EXPECT_EQ(got.marked, std::vector<int>{kTungsten});
        EXPECT_EQ(got.percent[kTungsten], 0.0);
    }
    {
        SCOPED_TRACE("no W and nothing in its window: absent, resolved");
        Measure({{28, 75.0, 7.478}, {24, 25.0, 5.415}, {74, 0.0, 8.398}});
        m_parts[2].dLineKeV = 11.0;  // a window where no line lies
        List(kGross);
        m_device.m_sample.m_entries[2].m_dIntensity2 = 0.0;
        const Outcome got = Calculate();
        EXPECT_TRUE(got.unresolved.empty());
        EXPECT_TRUE(got.marked.empty());
        EXPECT_EQ(got.percent[2], 0.0);
    }
}
