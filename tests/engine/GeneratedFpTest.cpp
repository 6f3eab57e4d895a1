// Fundamental parameters judged on spectra the engine did not make: the xraylib-based generator's
// laboratory and harder samples (Rh tube, 40 kV, 20 eV a channel, 140 eV at Mn Ka), each element measured
// in a window around its analytical line as the program measures it (CSpectrum::CalcIntensities).
#include "EngineFixtures.h"

#include "LabSamples.h"
#include "SpectrumGenerator.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Oxides the samples with oxygen are analysed as: atoms of the element and of oxygen.
const std::map<int, std::pair<int, int>> kOxides = {
    {11, {2, 1}}, {12, {1, 1}}, {13, {2, 3}}, {14, {1, 2}}, {15, {2, 5}}, {16, {1, 3}}, {19, {2, 1}},
    {20, {1, 1}}, {22, {1, 2}}, {23, {2, 5}}, {26, {2, 3}}, {30, {1, 1}}, {38, {1, 1}}, {39, {2, 3}},
    {40, {1, 2}}, {42, {1, 3}}, {56, {1, 1}}, {57, {2, 3}}, {58, {1, 2}}, {59, {6, 11}}, {63, {2, 3}},
    {82, {1, 1}}};
constexpr double kHalfWindowKeV = 0.15;
constexpr int kFirstMeasured = 11;   // Na: lighter elements have no line the detector's window passes

// The line an analyst measures an element by at 40 kV: Ka up to tin, La above, and Lb1 where the La line
// lies within one channel of another measured element's Ka (Pb La on As Ka): the two windows would take
// the same channels, one measured number for two unknowns.
double KaOrLaKeV(int z) { return z <= 50 ? LineEnergy(z, KL3_LINE, nullptr) : LineEnergy(z, L3M5_LINE, nullptr); }
bool OnAnotherKa(const LabSample& sample, int z, const GeneratorSetup& setup)
{
    const double la = KaOrLaKeV(z);
    return z > 50 && std::any_of(sample.composition.begin(), sample.composition.end(), [&](const auto& e) {
               return e.first != z && e.first >= 11 && e.first <= 50 &&
                      std::fabs(KaOrLaKeV(e.first) - la) < setup.gainKeV;
           });
}
double AnalyticalLineKeV(const LabSample& sample, int z, const GeneratorSetup& setup)
{
    return OnAnotherKa(sample, z, setup) ? LineEnergy(z, L2M4_LINE, nullptr) : KaOrLaKeV(z);
}
double AnalyticalEdgeKeV(const LabSample& sample, int z, const GeneratorSetup& setup)
{
    if (z <= 50)
        return EdgeEnergy(z, K_SHELL, nullptr);
    return EdgeEnergy(z, OnAnotherKa(sample, z, setup) ? L2_SHELL : L3_SHELL, nullptr);
}

bool HasOxygen(const LabSample& sample)
{
    return std::any_of(sample.composition.begin(), sample.composition.end(), [](const auto& e) { return e.first == 8; });
}

// The compound each measured element is analysed as: its oxide in a sample with oxygen, else itself.
std::vector<std::pair<int, int>> Formula(const LabSample& sample, int z)
{
    if (HasOxygen(sample) && kOxides.count(z))
        return {{z, kOxides.at(z).first}, {8, kOxides.at(z).second}};
    return {{z, 1}};
}

// Mass fraction of the sample that the model is not told of: elements below Na (oxygen apart) and the
// oxygen that is not the oxides' (a sulphide, a fluoride, water). The measured compounds sum to 100 %,
// so this share lands on them.
double UntoldShare(const LabSample& sample)
{
    double oxygen = 0.0, untold = 0.0;
    for (const auto& [z, w] : sample.composition) {
        if (z == 8)
            oxygen += w;
        else if (z < kFirstMeasured)
            untold += w;
        else if (HasOxygen(sample) && kOxides.count(z)) {
            const auto [atoms, o] = kOxides.at(z);
            oxygen -= w * o * AtomicWeight(8, nullptr) / (atoms * AtomicWeight(z, nullptr));
        }
    }
    return untold + std::fabs(oxygen);
}

struct Analysed {
    int z;
    double truePercent;
    double fpPercent;
    bool unresolved;
};

// The measured elements as compounds with windows around their analytical lines, all of one peak-area
// kind, measured in the spectrum as the program measures them; returns each element's concentration.
std::vector<Analysed> CalcFp(const LabSample& sample, const GeneratorSetup& setup, const std::vector<double>& counts,
                             int areaKind)
{
    CDeviceParams params;
    params.detector.dPeakEnergy = 5.895;
    params.detector.dPeakResolution = setup.fwhmAtMnKaKeV;
    CDevice device{params};
    std::vector<std::pair<int, double>> measured;
    for (const auto& [z, w] : sample.composition)
        if (z >= kFirstMeasured)
            measured.push_back({z, w});
    CSample& s = device.m_sample;
    s.SetMoleculaCount(static_cast<int>(measured.size()));
    for (size_t k = 0; k < measured.size(); ++k) {
        const double e = AnalyticalLineKeV(sample, measured[k].first, setup);
        SetCompound(s.Molecula(int(k)), Formula(sample, measured[k].first), e - kHalfWindowKeV, e + kHalfWindowKeV, 0);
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

// What the noise-free spectrum holds in an element's window: its own peaks, the other elements' lines,
// the scattered background, and the other lines in the window's two edge channels.
struct WindowContent {
    int left = 0, right = 0;   // channels left..right-1 summed; right is the net area's right edge
    double own = 0.0, others = 0.0, background = 0.0, edgeLines = 0.0;
    std::map<int, double> other;   // each other element's lines in the window
};

WindowContent Content(const SpectrumGenerator::Expected& expected, const LabSample& sample,
                      const GeneratorSetup& setup, int z)
{
    WindowContent w;
    const double e = AnalyticalLineKeV(sample, z, setup);
    w.left = CSpectrum::EnergyToChannel(e - kHalfWindowKeV, setup.zeroKeV, setup.gainKeV, setup.quadKeV);
    w.right = CSpectrum::EnergyToChannel(e + kHalfWindowKeV, setup.zeroKeV, setup.gainKeV, setup.quadKeV);
    const auto lines = [&](int ch) {
        double sum = 0.0;
        for (const auto& [other, own] : expected.element)
            sum += own[ch];
        return sum;
    };
    for (const auto& [other, counts] : expected.element)
        if (other != z)
            for (int ch = w.left; ch < w.right; ++ch)
                w.other[other] += counts[ch];
    for (int ch = w.left; ch < w.right; ++ch) {
        w.own += expected.element.at(z)[ch];
        w.others += lines(ch) - expected.element.at(z)[ch];
        w.background += expected.total[ch] - lines(ch);
    }
    for (int ch : {w.left, w.right})
        w.edgeLines += lines(ch);
    return w;
}

// Mass fraction of the compound an element is analysed as.
double CompoundShare(const LabSample& sample, int z, double share)
{
    const std::vector<std::pair<int, int>> formula = Formula(sample, z);
    double mass = 0.0;
    for (const auto& [e, atoms] : formula)
        mass += atoms * AtomicWeight(e, nullptr);
    return share * mass / (formula[0].second * AtomicWeight(z, nullptr));
}

// How far the engine's production of a line may lie from xraylib's (EngineAgainstXraylibTest):
// - Na to Si (K lines below 1.8 keV): the K yields lie within 11 %, and the absorption of such soft lines
//   in the sample and on the path (the absorption fit against xraylib's totals) adds as much again; beside
//   a matrix of Ti or heavier the soft line is absorbed mostly in the matrix's L shell, just above its
//   edges, where the fit departs most from the measured totals: half as much again;
// - L lines: one fluorescence yield for the whole L shell, up to 20 % above the L3 subshell's, and the
//   absorption fit up to 8 % above the measured total: within 30 % together;
// - K lines whose edge lies within a fifth below one of the anode's K lines: photoabsorption falls with
//   the cube of the energy, so those tube lines excite them most, and the two tube models' K lines differ
//   (ionisation constants 1.3 times the published): Nb and Mo come out 13-14 % low;
// - other K lines: yields within 4 % from Ca up, the tube continua within 15 % but alike in shape, and
//   the absorption fit within a few percent: 8 %.
double ProductionTolerance(const LabSample& sample, int z, const GeneratorSetup& setup)
{
    if (z < 15) {
        const bool heavyMatrix = std::any_of(sample.composition.begin(), sample.composition.end(),
                                             [](const auto& e) { return e.first >= 22 && e.second >= 0.5; });
        return heavyMatrix ? 0.45 : 0.30;
    }
    if (z > 50)
        return 0.30;
    const int anodeZ = setup.anodeZ;
    const double edge = AnalyticalEdgeKeV(sample, z, setup);
    for (int line : {KL3_LINE, KM3_LINE}) {
        const double tube = LineEnergy(anodeZ, line, nullptr);
        if (edge < tube && edge >= 0.8 * tube)
            return 0.20;
    }
    return 0.08;
}

// The compounds' concentrations are shares of a sum: an element's own error and the share-weighted errors
// of all the other compounds (a major's error moves every minor element by its share), the part of the sample the model is
// not told of, the others' lines in its window (their modelled shares rest on the engine's line ratios,
// which differ from xraylib's radiative rates by up to 10 %, and on their own production) and three
// standard deviations of the counts.
// What an element's own window leaves uncertain: its line's production, the others' lines in the window
// and the counting noise.
double OwnUncertainty(const LabSample& sample, int z, const WindowContent& w, const GeneratorSetup& setup)
{
    double overlap = 0.0;
    for (const auto& [other, counts] : w.other)
        overlap += std::max(0.10, ProductionTolerance(sample, other, setup)) * counts / w.own;
    const double noise = 3.0 * std::sqrt(w.own + w.others + w.background) / w.own;
    return ProductionTolerance(sample, z, setup) + overlap + noise;
}

// Element k's envelope from every measured element's own uncertainty (in the order of measured).
double Envelope(const LabSample& sample, const std::vector<Analysed>& measured, const std::vector<double>& own,
                size_t k, double untold)
{
    double sum = 0.0;
    for (size_t j = 0; j < measured.size(); ++j) {
        const double compound = CompoundShare(sample, measured[j].z, measured[j].truePercent / 100.0);
        sum += j == k ? own[j] * (1.0 - compound) : own[j] * compound;
    }
    return sum + untold / (1.0 - untold);
}

// The engine's and the generator's line widths differ by up to 2.5 % (statistical term) and their line
// energies by a few eV: on a flank the counts of a channel move by up to about 5 % with them.
constexpr double kFlankShift = 0.05;

std::vector<LabSample> ThickSamples()
{
    std::vector<LabSample> all = LabSamples();
    const std::vector<LabSample>& hard = HardSamples();
    all.insert(all.end(), hard.begin(), hard.end());
    all.erase(std::remove_if(all.begin(), all.end(), [](const LabSample& s) { return s.arealDensityGcm2 > 0.0; }),
              all.end());
    return all;
}

GeneratorSetup SetupFor(const LabSample& sample)
{
    GeneratorSetup setup;
    setup.vacuum = sample.vacuum;
    setup.liveTimeS = sample.liveTimeS;
    return setup;
}

}  // namespace

// Every thick sample the model applies to, measured once (seed 1) under whole windows: each element within
// the envelope its line's tables and the sum to 100 % give it (Envelope). Left out, and why:
// - a sample of which more than 5 % is something the model is not told of (carbon, boron, water, fluorine,
//   sulphides where oxides are assumed): the measured compounds sum to 100 % and carry it all;
// - an element whose line is not excited at the voltage;
// - an element whose own counts lie within 3 standard deviations of the rest of its window's;
// - an element whose window has its edges on another element's line: the counts there, times the shift of
//   a flank between the two models (kFlankShift), are more than a tenth of the element's own counts.
TEST(GeneratedFp, EveryElementWithinTheEnvelopeOfItsLine)
{
    std::printf("%-30s %-3s %8s %8s %7s %8s  %s\n", "composition", "el", "true %", "FP %", "error", "envelope",
                "left out");
    int asserted = 0;
    for (const LabSample& sample : ThickSamples()) {
        const GeneratorSetup setup = SetupFor(sample);
        const double untold = UntoldShare(sample);
        if (untold > 0.05) {
            std::printf("%-30s %.1f %% of the sample is not told to the model: left out\n", sample.name,
                        100.0 * untold);
            continue;
        }
        const SpectrumGenerator generator(setup);
        const SpectrumGenerator::Expected expected = generator.Expect(sample.composition);
        const CSpectrumItem::Channels noisy = generator.Count(expected.total, 1).ReadCounts();
        const std::vector<Analysed> measured = CalcFp(sample, setup, {noisy.begin(), noisy.end()}, 0);
        std::vector<WindowContent> windows;
        std::vector<double> own;
        for (const Analysed& a : measured) {
            windows.push_back(Content(expected, sample, setup, a.z));
            own.push_back(OwnUncertainty(sample, a.z, windows.back(), setup));
        }
        for (size_t k = 0; k < measured.size(); ++k) {
            const Analysed& a = measured[k];
            const WindowContent& w = windows[k];
            const double error = a.fpPercent / a.truePercent - 1.0;
            const double envelope = Envelope(sample, measured, own, k, untold);
            std::string out;
            if (AnalyticalEdgeKeV(sample, a.z, setup) >= setup.voltageKv)
                out = "line not excited";
            else if (w.own < 3.0 * std::sqrt(w.others + w.background))
                out = "below 3 sigma";
            else if (kFlankShift * w.edgeLines > 0.1 * w.own)
                out = "edge on a flank";
            EXPECT_TRUE(a.fpPercent > 0.0 || a.unresolved) << sample.name << ", Z " << a.z << " silently 0";
            std::printf("%-30s %-3d %8.3f %8.3f %+6.1f%% %7.1f%%  %s\n", sample.name, a.z, a.truePercent, a.fpPercent,
                        100.0 * error, 100.0 * envelope, out.c_str());
            if (!out.empty())
                continue;
            ++asserted;
            EXPECT_LE(std::fabs(error), envelope) << sample.name << ", Z " << a.z;
        }
    }
    // Most rows are metals and oxides the model is made for: a criterion that leaves them out asserts
    // nothing.
    EXPECT_GE(asserted, 100);
}

// Whole, net and fitted windows over the generator's noise-free spectrum give one concentration within
// 1 % wherever the spectrum lets the three kinds agree. The kinds differ in what they take from a window's
// edges and background: a net or fitted area draws its background through the edge channels, and a whole
// window keeps the scattered background the engine models. So an element's three results can differ by
// up to kFlankShift times the lines in its edge channels times half the window's channels (what the net
// area's straight line carries of them) and 15 % of its window's background (the two tube continua agree
// within 15 %), each over its own counts; through the sum to 100 % every other element's bound adds its
// share. The kinds are compared wherever that bound is 1 % or less, on lines above kSoftLineKeV: the fitted
// kind's profile takes the detector record's resolution (its nominal 135 eV here, against the generator's
// 140 eV), 8 % narrower than a Na-Si peak, where the statistical term does not yet dominate the width.
constexpr double kSoftLineKeV = 2.0;

TEST(GeneratedFp, TheAreaKindsGiveOneResult)
{
    std::printf("%-30s %-3s %8s %8s %8s %8s %7s %7s\n", "composition", "el", "true %", "whole %", "net %", "fit %",
                "spread", "bound");
    int compared = 0;
    for (const LabSample& sample : ThickSamples()) {
        if (UntoldShare(sample) > 0.05)
            continue;
        const GeneratorSetup setup = SetupFor(sample);
        const SpectrumGenerator generator(setup);
        const SpectrumGenerator::Expected expected = generator.Expect(sample.composition);
        std::vector<std::vector<Analysed>> kinds;
        for (int kind : {0, 1, 2})
            kinds.push_back(CalcFp(sample, setup, expected.total, kind));
        std::vector<double> own(kinds[0].size());
        for (size_t k = 0; k < kinds[0].size(); ++k) {
            const WindowContent w = Content(expected, sample, setup, kinds[0][k].z);
            own[k] = (kFlankShift * w.edgeLines * (w.right - w.left) / 2.0 + 0.15 * w.background) / w.own;
        }
        for (size_t k = 0; k < kinds[0].size(); ++k) {
            double bound = own[k];
            for (size_t j = 0; j < kinds[0].size(); ++j)
                if (j != k)
                    bound += CompoundShare(sample, kinds[0][j].z, kinds[0][j].truePercent / 100.0) * own[j];
            const double whole = kinds[0][k].fpPercent;
            double spread = 0.0;
            for (const auto& kind : kinds)
                spread = std::max(spread, std::fabs(kind[k].fpPercent / whole - 1.0));
            const bool soft = AnalyticalLineKeV(sample, kinds[0][k].z, setup) < kSoftLineKeV;
            const bool kept = bound <= 0.01 && !soft;
            std::printf("%-30s %-3d %8.3f %8.3f %8.3f %8.3f %+6.2f%% %6.2f%%%s\n", sample.name, kinds[0][k].z,
                        kinds[0][k].truePercent, whole, kinds[1][k].fpPercent, kinds[2][k].fpPercent, 100.0 * spread,
                        100.0 * bound, kept ? " *" : "");
            for (const auto& kind : kinds)
                EXPECT_TRUE(kind[k].fpPercent > 0.0 || kind[k].unresolved)
                    << sample.name << ", Z " << kind[k].z << " silently 0";
            if (!kept)
                continue;
            ++compared;
            EXPECT_LE(spread, 0.01) << sample.name << ", Z " << kinds[0][k].z;
        }
    }
    // The majors of the steels, the Ti alloys and the catalyst stand clear in their windows: a criterion
    // that keeps none of them compares nothing.
    EXPECT_GE(compared, 10);
}
