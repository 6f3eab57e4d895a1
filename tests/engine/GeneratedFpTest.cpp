// Fundamental parameters judged on spectra the engine did not make: whole-window intensities of the
// xraylib-based generator's laboratory samples.
#include "EngineFixtures.h"

#include "LabSamples.h"
#include "SpectrumGenerator.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

// Oxides the oxide samples are analysed as: atoms of the element and of oxygen.
const std::map<int, std::pair<int, int>> kOxides = {{11, {2, 1}}, {12, {1, 1}}, {13, {2, 3}}, {14, {1, 2}},
                                                     {16, {1, 3}}, {19, {2, 1}}, {20, {1, 1}}, {22, {1, 2}},
                                                     {26, {2, 3}}, {30, {1, 1}}, {82, {1, 1}}};
constexpr double kHalfWindowKeV = 0.15;

// The line an analyst measures an element by at 40 kV: Ka up to tin, La above.
double AnalyticalLineKeV(int z)
{
    return z <= 50 ? LineEnergy(z, KL3_LINE, nullptr) : LineEnergy(z, L3M5_LINE, nullptr);
}

struct Analysed {
    int z;
    double truePercent;
    double fpPercent;
    bool unresolved;
};

// The sample's measured elements as compounds with windows around their analytical lines, all of one
// peak-area kind, measured in the spectrum as the program measures them (CSpectrum::CalcIntensities);
// returns each element's concentration.
std::vector<Analysed> CalcFp(const LabSample& sample, const GeneratorSetup& setup, const std::vector<double>& counts,
                             int areaKind = 0)
{
    CDeviceParams params;
    params.detector.dPeakEnergy = 5.895;
    params.detector.dPeakResolution = setup.fwhmAtMnKaKeV;
    CDevice device{params};
    const bool oxide = std::any_of(sample.composition.begin(), sample.composition.end(),
                                   [](const auto& e) { return e.first == 8; });
    std::vector<std::pair<int, double>> measured;
    for (const auto& [z, w] : sample.composition)
        if (z >= 11)
            measured.push_back({z, w});
    CSample& s = device.m_sample;
    s.SetMoleculaCount(static_cast<int>(measured.size()));
    for (size_t k = 0; k < measured.size(); ++k) {
        const int z = measured[k].first;
        const double e = AnalyticalLineKeV(z);
        std::vector<std::pair<int, int>> formula{{z, 1}};
        if (oxide && kOxides.count(z))
            formula = {{z, kOxides.at(z).first}, {8, kOxides.at(z).second}};
        SetCompound(s.Molecula(int(k)), formula, e - kHalfWindowKeV, e + kHalfWindowKeV, 0);
        s.Molecula(int(k)).Element(0)->m_nRegionKind = areaKind;
    }
    CMeasureCondition condition(1, setup.voltageKv, 100.0, 0, setup.liveTimeS);
    condition.m_nAtmosphere = setup.vacuum ? 1 : 0;
    condition.m_dGain = setup.gainKeV;
    condition.m_dZero = setup.zeroKeV;
    device.m_conditionList = {condition};
    device.m_spectrum.SetMeasureConditions(device.m_conditionList, device.m_filterList);
    device.m_spectrum.SetChannelData(0, counts);
    std::vector<CElement> entries;
    for (size_t k = 0; k < measured.size(); ++k)
        entries.push_back(*s.Molecula(int(k)).Element(0));
    device.m_spectrum.CalcIntensities(entries, true, 0);
    for (size_t k = 0; k < measured.size(); ++k) {
        CElement& first = *s.Molecula(int(k)).Element(0);
        first.m_dIntensity2 = entries[k].m_dIntensity2;
        first.m_dGrossArea = entries[k].m_dGrossArea;
        first.m_dNetArea = entries[k].m_dNetArea;
    }
    const CDevice::FpResult result = device.CalcConcFP();
    std::vector<Analysed> out;
    for (size_t k = 0; k < measured.size(); ++k) {
        const bool unresolved = std::count(result.unresolved.begin(), result.unresolved.end(), int(k)) > 0;
        out.push_back({measured[k].first, measured[k].second * 100.0,
                       device.m_sample.Molecula(int(k)).Element(0)->Concentration(), unresolved});
    }
    return out;
}

}  // namespace

// Every thick laboratory sample, measured once (seed 1) under whole windows, and once more on the
// generator's noise-free fluorescence peaks alone (no scattered background, no noise), which shows the
// physics without the window's background. The windows are measured in the spectrum as the program
// measures them. An element is never silently 0, and W in a Ni-Cr alloy at 4 and 10 % comes back within
// 25 %. The rest of the table is what the engine's tube model and line
// cross sections give against xraylib's (see EngineAgainstXraylibTest.cpp): "*" marks an element of
// 5 % or more off by more than 10 %.
TEST(GeneratedFp, LaboratorySamplesUnderWholeWindows)
{
    std::printf("%-24s %-3s %8s %8s %7s %8s %7s\n", "composition", "el", "true %", "FP %", "error", "peaks %",
                "error");
    for (const LabSample& sample : LabSamples()) {
        if (sample.arealDensityGcm2 > 0.0)
            continue;   // the model is of thick samples
        GeneratorSetup setup;
        setup.vacuum = sample.vacuum;
        setup.liveTimeS = sample.liveTimeS;
        const SpectrumGenerator generator(setup);
        const SpectrumGenerator::Expected expected = generator.Expect(sample.composition);
        const CSpectrumItem spectrum = generator.Count(expected.total, 1);
        const CSpectrumItem::Channels noisy = spectrum.ReadCounts();
        const std::vector<Analysed> measured = CalcFp(sample, setup, {noisy.begin(), noisy.end()});
        std::vector<double> peaks(CSpectrumItem::kChannels, 0.0);
        for (const auto& [z, own] : expected.element)
            for (size_t j = 0; j < peaks.size(); ++j)
                peaks[j] += own[j];
        const std::vector<Analysed> clean = CalcFp(sample, setup, peaks);
        for (size_t k = 0; k < measured.size(); ++k) {
            const Analysed& a = measured[k];
            const double error = a.fpPercent / a.truePercent - 1.0;
            const bool off = a.truePercent >= 5.0 && std::fabs(error) > 0.10;
            std::printf("%-24s %-3d %8.3f %8.3f %+6.1f%% %8.3f %+6.1f%%%s%s\n", sample.name, a.z, a.truePercent,
                        a.fpPercent, 100.0 * error, clean[k].fpPercent,
                        100.0 * (clean[k].fpPercent / a.truePercent - 1.0), off ? " *" : "",
                        a.unresolved ? " unresolved" : "");
            EXPECT_TRUE(a.fpPercent > 0.0 || a.unresolved) << sample.name << ": Z " << a.z << " silently 0";
            // W 1 % is left out: its window's edge cuts the flank of Ni Kb, which brings about five times
            // W's own counts into it, so a few percent between the generator's and the engine's detector
            // response of that flank is more than the whole of W (2.5 % found).
            if (a.z == 74 && std::string(sample.name).find("Ni-Cr alloy W") == 0 && a.truePercent >= 4.0) {
                EXPECT_LE(std::fabs(error), 0.25) << sample.name;
            }
        }
    }
}

// Whole, net and fitted windows over the generator's noise-free spectrum (counting noise would hide 1 %
// for the minor elements): the engine models each window as the measurement takes it, so the three kinds
// give one concentration within 1 % relative for every element of 1 % or more whose window holds a clear
// peak of its own (90 % of the window's counts or more). Not asserted, and why:
// - samples measured in vacuum: light matrices whose Na-Si windows stand on a background that is a large
//   share of their counts, and the engine's low-energy continuum differs from the generator's by more
//   than 1 %; the concentrations sum to 100 %, so their error moves every other element;
// - samples where one kind leaves an element at 0 (W beside Ni Kb, Sn beside Ag Kb): the same sum moves
//   the rest by its share;
// - the elements below, where a window's edge, through which the net and fitted windows draw their
//   background, lies on a steep flank, so that a few percent between the engine's and the generator's
//   widths, doublet ratios or escape peaks there moves the net area by more than 1 %.
TEST(GeneratedFp, TheAreaKindsGiveOneResult)
{
    // Ka2 (Nb-Sn K lines) or La2 (Pb) lies 0.09-0.19 keV from the analytical line, at the window's edge.
    // The engine's statistical width term (2440 eV²/keV) is 5 % above the generator's Fano law
    // (2328 eV²/keV), 1.4 % in width at 17.5 keV.
    const std::set<std::pair<std::string, int>> edgeOnDoublet = {
        {"stainless steel 316", 42}, {"high-speed steel", 42}, {"Ni superalloy Nb Mo", 41},
        {"Ni superalloy Nb Mo", 42}, {"Ag-Cd-Zn-Cu braze", 48}, {"lead-free solder", 47},
        {"tin-lead solder", 50}, {"tin-lead solder", 82}, {"leaded brass", 82}};
    // A matrix line's escape peak or a neighbour's line at the window's edge: Fe Ka escape (4.66 keV) by
    // V Ka, Fe Kb escape (5.32 keV) in the Cr window of a 1 % Cr steel, W La escape (6.66 keV) by Fe Ka,
    // Cu Kb (8.91 keV) by Zn Ka.
    const std::set<std::pair<std::string, int>> edgeOnNeighbour = {
        {"high-speed steel", 23}, {"low-alloy steel", 24}, {"Co-Cr-W alloy", 26}, {"Ag-Cd-Zn-Cu braze", 30}};
    std::printf("%-24s %-3s %8s %8s %8s %8s %7s %6s\n", "composition", "el", "true %", "whole %", "net %", "fit %",
                "spread", "own");
    for (const LabSample& sample : LabSamples()) {
        if (sample.arealDensityGcm2 > 0.0)
            continue;
        GeneratorSetup setup;
        setup.vacuum = sample.vacuum;
        setup.liveTimeS = sample.liveTimeS;
        const SpectrumGenerator generator(setup);
        const SpectrumGenerator::Expected expected = generator.Expect(sample.composition);
        std::vector<std::vector<Analysed>> kinds;
        for (int kind : {0, 1, 2})
            kinds.push_back(CalcFp(sample, setup, expected.total, kind));
        bool dropped = false;
        for (const auto& kind : kinds)
            for (const Analysed& a : kind)
                dropped = dropped || a.fpPercent == 0.0;
        // The concentrations sum to 100 %: an element of 5 % or more left out below for its window's edge
        // moves every other element of the sample by its own spread times its share.
        bool majorOnAnEdge = false;
        for (const Analysed& a : kinds[0]) {
            const std::pair<std::string, int> key{sample.name, a.z};
            majorOnAnEdge = majorOnAnEdge ||
                            (a.truePercent >= 5.0 && (edgeOnDoublet.count(key) || edgeOnNeighbour.count(key)));
        }
        for (size_t k = 0; k < kinds[0].size(); ++k) {
            const int z = kinds[0][k].z;
            const double e = AnalyticalLineKeV(z);
            const int lo = static_cast<int>(std::ceil((e - kHalfWindowKeV - setup.zeroKeV) / setup.gainKeV));
            const int hi = static_cast<int>(std::floor((e + kHalfWindowKeV - setup.zeroKeV) / setup.gainKeV));
            double own = 0.0, total = 0.0;
            for (int j = lo; j <= hi; ++j) {
                own += expected.element.at(z)[j];
                total += expected.total[j];
            }
            const double whole = kinds[0][k].fpPercent;
            double spread = 0.0;
            for (const auto& kind : kinds)
                spread = std::max(spread, std::fabs(kind[k].fpPercent / whole - 1.0));
            const std::pair<std::string, int> key{sample.name, z};
            const bool clear = kinds[0][k].truePercent >= 1.0 && own >= 0.9 * total;
            const bool asserted = clear && !sample.vacuum && !dropped && !majorOnAnEdge &&
                                  !edgeOnDoublet.count(key) && !edgeOnNeighbour.count(key);
            std::printf("%-24s %-3d %8.3f %8.3f %8.3f %8.3f %+6.2f%% %5.0f%%%s\n", sample.name, z,
                        kinds[0][k].truePercent, whole, kinds[1][k].fpPercent, kinds[2][k].fpPercent,
                        100.0 * spread, 100.0 * own / total, asserted ? " *" : "");
            if (asserted) {
                EXPECT_LE(spread, 0.01) << sample.name << ", Z " << z;
            }
        }
    }
}
