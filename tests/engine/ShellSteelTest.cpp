// The shell's own steel as the simulated device measures it (Fe 70, Cr 18, Ni 10, Mn 2 %; 30 kV, a 2 us
// dead time per count), identified as the peaks-search request identifies it and then calculated
// by fundamental parameters over the windows the shell gives new elements.
#include "engine/CDevice.h"
#include "engine/CMaterial.h"
#include "exchange/DataFolderFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>

namespace {

const std::vector<std::pair<int, double>> kSteel = {{26, 70.0}, {24, 18.0}, {28, 10.0}, {25, 2.0}};

class ShellSteel : public DataFolderFixture {
protected:
    // Counts per second of each channel at the tube current, as the simulated device models them.
    static std::vector<double> Rates(double dCurrent)
    {
        CDevice device{CDeviceParams{}};
        device.m_sample.SetMoleculaCount(static_cast<int>(kSteel.size()));
        for (size_t i = 0; i < kSteel.size(); ++i) {
            CMolecula& compound = device.m_sample.Molecula(static_cast<int>(i));
            compound.SetElementCount(1);
            compound.Element(0)->Initialize(kSteel[i].first);
            compound.Element(0)->m_nAtomCount = 1;
            compound.m_dConcentration = kSteel[i].second / 100.0;
        }
        CMeasureCondition condition(1, 30.0, dCurrent, 0, 1.0);
        condition.m_nChannelCount = 2048;
        condition.m_dZero = device.m_params.dZero;
        condition.m_dGain = device.m_params.dGain;
        condition.m_dQuad = device.m_params.dQuad;
        device.m_conditionList = {condition};
        device.CalcSpectrumModel();
        std::vector<double> rates = device.m_spectrum.Item(0).m_channels;
        for (double& r : rates)
            r = std::isfinite(r) && r > 0.0 ? r : 0.0;
        return rates;
    }

    // Poisson counts over the live time; the dead share from the total rate.
    static CSpectrumItem Measure(double dCurrent, double dLiveTime, unsigned nSeed)
    {
        const std::vector<double> rates = Rates(dCurrent);
        double total = 0.0;
        for (double r : rates)
            total += r;
        const double dead = std::min(total * 2e-6, 0.9);
        const double live = dLiveTime;
        std::mt19937 rng(nSeed);
        CSpectrumItem item;
        item.m_nChannels = 2048;
        for (int c = 0; c < 2048; ++c)
            item.m_fCounts[c] = rates[c] > 0.0 ? static_cast<float>(std::poisson_distribution<long>(rates[c] * live)(rng)) : 0.0f;
        const CDeviceParams params;
        item.m_dZero = params.dZero;
        item.m_dGain = params.dGain;
        item.m_dQuad = params.dQuad;
        item.m_dVoltage = 30.0;
        item.m_dCurrent = dCurrent;
        item.m_dLiveTime = live;
        item.m_dRealTime = live / (1.0 - dead);
        item.m_dDeadTime = 100.0 * dead;
        return item;
    }

    // Concentrations (%) of the found elements from windows of one FWHM either side of each element's
    // strongest line, whole-window counts, as the shell lists a new element.
    static std::vector<double> Concentrations(const CSpectrumItem& measured, const std::vector<int>& found)
    {
        CDevice device{CDeviceParams{}};
        device.m_spectrum.SetModeCount(1);
        CSpectrumModeItem& mode = device.m_spectrum.Item(0);
        mode.SetChannels(std::vector<double>(measured.m_fCounts, measured.m_fCounts + 2048));
        mode.m_dVoltage[0] = measured.m_dVoltage;
        mode.m_dCurrent[0] = measured.m_dCurrent;
        mode.m_dLiveTime = measured.m_dLiveTime;
        mode.m_dRealTime = measured.m_dRealTime;
        mode.m_dZero = measured.m_dZero;
        mode.m_dGain = measured.m_dGain;
        mode.m_dQuad = measured.m_dQuad;
        CSample& sample = device.m_sample;
        sample.m_entries.clear();
        for (int z : found) {
            CElement e;
            e.Initialize(z);
            e.m_strName = std::string(e.Symbol());
            const double line = e.Line(0)->Energy();   // Ka1
            const double w = device.m_detector.Resolution(line);
            e.m_dRangeLow = line - w;
            e.m_dRangeHigh = line + w;
            e.m_nMode = 0;
            sample.m_entries.push_back(e);
        }
        device.m_spectrum.CalcIntensities(sample.m_entries, true, 0);
        sample.SetMoleculesFromElementList();
        device.SetConditionsFromSpectrum();
        device.CalcConcFP();
        std::vector<double> percent;
        for (size_t i = 0; i < found.size(); ++i)
            percent.push_back(sample.Molecula(static_cast<int>(i)).Element(0)->Concentration());
        return percent;
    }
};

}  // namespace

// At 20 and 200 uA (some 2 and 16 % dead), each counted to about a million counts (100 and 10 s): Cr, Mn,
// Fe and Ni found and nothing else, and each concentration within 2 % of the sample's. Fewer counts leave
// Mn, whose window holds Cr Kb, to the counting noise: at 20 uA for 10 s it is uncertain by some 8 %.
TEST_F(ShellSteel, FoundAndCalculatedAtLowAndHighDeadTime)
{
    const CIdentificationSetup setup = CIdentificationSetup::Of(CDeviceParams{});
    unsigned seed = 7;
    for (const auto& [current, live] : {std::pair{20.0, 100.0}, std::pair{200.0, 10.0}}) {
        const CSpectrumItem measured = Measure(current, live, seed++);
        std::vector<int> found;
        for (const CIdentificationFit::Reported& r : CMaterial::Identify(measured, setup))
            found.push_back(r.nZ);
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, (std::vector<int>{24, 25, 26, 28})) << current << " uA, " << measured.m_dDeadTime << " % dead";
        const std::vector<double> percent = Concentrations(measured, found);
        std::printf("%.0f uA, %.1f %% dead:", current, measured.m_dDeadTime);
        for (size_t i = 0; i < found.size(); ++i) {
            CElement e;
            e.Initialize(found[i]);
            std::printf(" %s %.2f", std::string(e.Symbol()).c_str(), percent[i]);
            const auto given = std::find_if(kSteel.begin(), kSteel.end(), [&](const auto& p) { return p.first == found[i]; });
            if (given != kSteel.end()) {
                EXPECT_NEAR(percent[i], given->second, 0.02 * given->second) << current << " uA, Z " << found[i];
            }
        }
        std::printf("\n");
    }
}
