// Where the anode's element is sought in a sample under its own tube, the sample's own lines of it stand on
// the tube's lines it scatters, and only the excess over the scatter predicted tells them apart. This
// program shows, for one sample of the generator's table under one condition (-x: an extra one; -t: tailed
// detector), the figures that decision rests on, free of any fit:
//  - per anode line in the scale, the tube's line-to-continuum ratio (per keV of continuum at the line) of
//    the generator's tube and of the engine's tube model, which the identification predicts the scatter by,
//    and the scattered continuum's counts per keV at the line as the detector records it, which the
//    fitted background there must read for that prediction to hold (under a heavy matrix's own lines its
//    pieces trade counts with those lines' model freedoms);
//  - over the run of each series of the anode's lines (2 FWHM either side), the counts of the sample's own
//    lines of the element, of the scattered tube lines and of the scattered continuum, and the scatter that
//    the generator's ratio times the scattered continuum under each line predicts: the two scatter alike,
//    so the prediction holds where the Compton shift leaves the scattered lines on their Rayleigh peaks
//    (L lines); a K series' Compton peaks lie some FWHM lower, on the continuum scattered from above them;
//  - the sample's own lines over the scatter: at a relative error e of the predicted scatter, a decision at
//    three standard deviations needs that share to exceed about 3 e.
#include "DetectorResponse.h"
#include "GeneratorCondition.h"
#include "LabSamples.h"
#include "SampleEmission.h"
#include "SpectrumGenerator.h"
#include "TubeSpectrum.h"
#include "engine/CXrayTube.h"
#include "physics/CElement.h"
#include "physics/CLine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The generator's continuum is tabulated in steps this fine (keV): its photons per keV at a line.
constexpr double kContinuumStepKeV = 0.001;
// A generator line is part of the engine's table line nearest to it within this (Lb15 of Lb2, Lg3 of Lg2),
// as the untabulated lines' list joins lines.
constexpr double kSameLineKeV = 0.03;
constexpr double kRunFwhm = 2.0;

double ContinuumPerKeV(const TubeSpectrum& tube, double energyKeV)
{
    const std::vector<Ray>& c = tube.Continuum();
    for (size_t i = 0; i + 1 < c.size(); ++i)
        if (c[i].energyKeV <= energyKeV && c[i + 1].energyKeV > energyKeV) {
            const double t = (energyKeV - c[i].energyKeV) / (c[i + 1].energyKeV - c[i].energyKeV);
            return ((1.0 - t) * c[i].photons + t * c[i + 1].photons) / kContinuumStepKeV;
        }
    return 0.0;
}

// The scattered continuum's counts per keV at an energy: the mean over its channel and the two beside.
double DensityAt(const GeneratorSetup& setup, const std::vector<double>& continuum, double energyKeV)
{
    const long ch = std::lround(setup.Channel(energyKeV));
    double density = 0.0;
    for (long k = ch - 1; k <= ch + 1; ++k)
        if (k >= 0 && k < static_cast<long>(continuum.size()))
            density += continuum[static_cast<size_t>(k)] / setup.Width(static_cast<double>(k)) / 3.0;
    return density;
}

const LabSample* SampleNamed(const char* part)
{
    static std::vector<LabSample> samples = [] {
        std::vector<LabSample> all = LabSamples();
        all.insert(all.end(), HardSamples().begin(), HardSamples().end());
        return all;
    }();
    for (const LabSample& s : samples)
        if (std::strstr(s.name, part))
            return &s;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    bool tailed = false, extra = false;
    std::vector<const char*> rest;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-t") == 0)
            tailed = true;
        else if (std::strcmp(argv[i], "-x") == 0)
            extra = true;
        else
            rest.push_back(argv[i]);
    }
    const std::vector<GeneratorCondition>& conditions = extra ? ExtraConditions() : OperatorConditions();
    const size_t index = rest.size() == 2 ? static_cast<size_t>(std::atoi(rest[0])) : conditions.size();
    const LabSample* sample = rest.size() == 2 ? SampleNamed(rest[1]) : nullptr;
    if (index >= conditions.size() || !sample) {
        std::fprintf(stderr, "usage: %s [-x] [-t] condition(0-%zu) sample-name-part\n", argv[0], conditions.size() - 1);
        return 2;
    }
    GeneratorSetup setup = conditions[index].For(*sample);
    if (tailed)
        setup = setup.Tailed(false);
    const TubeSpectrum tube(setup.anodeZ, setup.voltageKv, setup.tubeTakeOffDeg, setup.tubeBeMm, kContinuumStepKeV);
    CXrayTube model;
    model.m_nTargetKind = 1;
    model.SetAnode(setup.anodeZ);
    model.SetVoltage(setup.voltageKv);
    model.SetTakeOffAngle(setup.tubeTakeOffDeg);
    const CElement& anode = model.GetAnode();
    const int last = CSpectrumItem::kChannels - 1;
    const double low = std::max(1.0, setup.Energy(0)), high = setup.Energy(last);

    const DetectorResponse detector(setup);
    // The tube's lines alone, scattered and recorded as the whole spectrum is, at the whole spectrum's scale.
    const SpectrumGenerator generator(setup);
    SpectrumGenerator::Expected expected = generator.Expect(sample->composition, sample->arealDensityGcm2);
    SampleEmission emission(sample->composition, setup.incidenceDeg, setup.takeOffDeg, sample->arealDensityGcm2);
    std::vector<Ray> incident = tube.Lines();
    for (Ray& r : incident)
        r.photons *= generator.AirTransmission(r.energyKeV, setup.tubeToSampleMm);
    emission.Excite(incident, incident);
    std::vector<Ray> scatteredRays = emission.Scatter();
    for (Ray& r : scatteredRays)
        r.photons *= generator.AirTransmission(r.energyKeV, setup.sampleToDetectorMm);
    std::vector<double> lineScatter(expected.total.size(), 0.0);
    detector.Record(scatteredRays, lineScatter);
    const double scale = expected.current * setup.liveTimeS;
    std::vector<double> continuum(expected.total.size(), 0.0);
    for (size_t ch = 0; ch < expected.total.size(); ++ch) {
        lineScatter[ch] *= scale;
        double lines = expected.pileUp[ch] + lineScatter[ch];
        for (const auto& [z, own] : expected.element)
            lines += own[ch];
        continuum[ch] = expected.total[ch] - lines;
    }
    std::printf("%s, %s\n%-6s %8s %12s %12s %14s\n", conditions[index].name, sample->name, "line", "keV",
                "generator", "engine", "continuum/keV");
    // Per series (K, L, M): the run of its lines, 2 FWHM either side.
    constexpr int kSeries = 3;
    std::array<std::pair<double, double>, kSeries> runs;
    runs.fill({high, low});
    double generatorSum = 0.0, engineSum = 0.0;
    std::vector<int> tabled;
    for (int l = 0; l < anode.LineCount(); ++l) {
        const CLine* line = anode.Line(l);
        if (line->Energy() > low && line->Energy() < high && line->EdgeEnergy() < setup.voltageKv)
            tabled.push_back(l);
    }
    // Each generator line to its nearest table line: -1 where none lies within kSameLineKeV.
    std::vector<int> nearest;
    for (const Ray& r : tube.Lines()) {
        int best = -1;
        for (int l : tabled)
            if (std::fabs(anode.Line(l)->Energy() - r.energyKeV) <= kSameLineKeV &&
                (best < 0 || std::fabs(anode.Line(l)->Energy() - r.energyKeV) <
                                 std::fabs(anode.Line(best)->Energy() - r.energyKeV)))
                best = l;
        nearest.push_back(best);
    }
    for (int l : tabled) {
        const CLine* line = anode.Line(l);
        const double e = line->Energy();
        double generated = 0.0;
        for (size_t k = 0; k < nearest.size(); ++k)
            if (nearest[k] == l)
                generated += tube.Lines()[k].photons / ContinuumPerKeV(tube, tube.Lines()[k].energyKeV);
        const double engine = model.CalcPrimaryXrayLine(l) / model.CalcPrimaryXrayCont(e);
        std::printf("%-6s %8.3f %12.4f %12.4f %14.0f\n", std::string(line->Name()).c_str(), e, generated, engine,
                    DensityAt(setup, continuum, e));
        generatorSum += generated;
        engineSum += engine;
        auto& [runLow, runHigh] = runs[std::min(line->EdgeIndex() == 0 ? 0 : (line->EdgeIndex() + 2) / 3, kSeries - 1)];
        runLow = std::min(runLow, e - kRunFwhm * detector.FwhmKeV(e));
        runHigh = std::max(runHigh, e + kRunFwhm * detector.FwhmKeV(e));
    }
    double untabled = 0.0;
    for (size_t k = 0; k < nearest.size(); ++k) {
        const double e = tube.Lines()[k].energyKeV;
        if (nearest[k] < 0 && e > low && e < high)
            untabled += tube.Lines()[k].photons / ContinuumPerKeV(tube, e);
    }
    std::printf("%-6s %8s %12.4f %12.4f\n%-6s %8s %12.4f\n", "sum", "", generatorSum, engineSum, "other", "", untabled);

    const auto it = expected.element.find(setup.anodeZ);
    for (const auto& [runLow, runHigh] : runs) {
        if (!(runHigh > runLow))
            continue;
        double own = 0.0, scattered = 0.0, underRun = 0.0;
        for (size_t ch = 0; ch < expected.total.size(); ++ch) {
            const double e = setup.Energy(static_cast<double>(ch));
            if (e < runLow || e > runHigh)
                continue;
            own += it != expected.element.end() ? it->second[ch] : 0.0;
            scattered += lineScatter[ch];
            underRun += continuum[ch];
        }
        // The scatter the generator's ratio predicts from the scattered continuum at each line (three
        // channels).
        double predicted = 0.0;
        for (const Ray& r : tube.Lines()) {
            if (r.energyKeV < runLow || r.energyKeV > runHigh)
                continue;
            predicted += r.photons / ContinuumPerKeV(tube, r.energyKeV) * DensityAt(setup, continuum, r.energyKeV);
        }
        std::printf("run %.3f-%.3f keV: own %.0f, scattered lines %.0f (ratio times continuum %.0f), "
                    "scattered continuum %.0f; own over scatter %.3f\n",
                    runLow, runHigh, own, scattered, predicted, underRun, scattered > 0.0 ? own / scattered : 0.0);
    }
    return 0;
}
