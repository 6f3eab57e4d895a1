#include "SpectrumGenerator.h"

#include "DetectorResponse.h"
#include "SampleEmission.h"
#include "TubeSpectrum.h"

#include <xraylib.h>

#include <cmath>
#include <random>

namespace {
// Steps of the incident continuum: the fluorescence integrals are smooth in energy, the scattered
// continuum is seen channel by channel.
constexpr double kFluorescenceStepKeV = 0.05;
// Dry air at 20 °C: mass fractions of N, O, Ar and its density (g/cm³).
constexpr std::pair<int, double> kAir[] = {{7, 0.7553}, {8, 0.2318}, {18, 0.0129}};
constexpr double kAirDensity = 1.205e-3;
}  // namespace

double SpectrumGenerator::AirTransmission(double e, double pathMm) const
{
    if (m_setup.vacuum)
        return 1.0;
    double mu = 0.0;
    for (const auto& [z, w] : kAir)
        mu += w * CS_Total(z, e, nullptr);
    return std::exp(-mu * kAirDensity * pathMm * 0.1);
}

SpectrumGenerator::Expected SpectrumGenerator::Expect(const std::vector<std::pair<int, double>>& composition,
                                                      double arealDensityGcm2) const
{
    const auto incident = [&](double step) {
        const TubeSpectrum tube(m_setup.anodeZ, m_setup.voltageKv, m_setup.tubeTakeOffDeg, m_setup.tubeBeMm, step);
        std::vector<Ray> rays = tube.Continuum();
        rays.insert(rays.end(), tube.Lines().begin(), tube.Lines().end());
        for (Ray& r : rays)
            r.photons *= AirTransmission(r.energyKeV, m_setup.tubeToSampleMm);
        return rays;
    };
    SampleEmission sample(composition, m_setup.incidenceDeg, m_setup.takeOffDeg, arealDensityGcm2);
    sample.Excite(incident(kFluorescenceStepKeV), incident(m_setup.gainKeV));

    const DetectorResponse detector(m_setup);
    const auto toDetector = [&](Ray r) {
        r.photons *= AirTransmission(r.energyKeV, m_setup.sampleToDetectorMm);
        return r;
    };
    Expected out;
    out.total.assign(CSpectrumItem::kChannels, 0.0);
    std::vector<Ray> scatter;
    for (const Ray& r : sample.Scatter())
        scatter.push_back(toDetector(r));
    detector.Record(scatter, out.total);
    std::map<int, std::vector<Ray>> lines;
    for (const SampleEmission::Line& l : sample.Lines())
        lines[l.z].push_back(toDetector(l.ray));
    for (const auto& [z, rays] : lines) {
        std::vector<double>& own = out.element[z];
        own.assign(CSpectrumItem::kChannels, 0.0);
        detector.Record(rays, own);
        for (size_t j = 0; j < own.size(); ++j)
            out.total[j] += own[j];
    }
    // The tube current is set so that the detector counts the setup's rate.
    double sum = 0.0;
    for (double v : out.total)
        sum += v;
    const double scale = sum > 0.0 ? m_setup.countRate * m_setup.liveTimeS / sum : 0.0;
    for (double& v : out.total)
        v *= scale;
    for (auto& [z, own] : out.element)
        for (double& v : own)
            v *= scale;
    return out;
}

CSpectrumItem SpectrumGenerator::Count(const std::vector<double>& expected, unsigned seed) const
{
    std::mt19937 rng(seed);
    CSpectrumItem item;
    item.m_dVoltage = m_setup.voltageKv;
    item.m_dGain = m_setup.gainKeV;
    item.m_dZero = m_setup.zeroKeV;
    item.m_dQuad = 0.0;
    item.m_nChannels = CSpectrumItem::kChannels;
    item.m_dLiveTime = m_setup.liveTimeS;
    item.m_dRealTime = m_setup.liveTimeS;
    CSpectrumItem::Channels counts{};
    for (size_t j = 0; j < counts.size() && j < expected.size(); ++j)
        counts[j] = expected[j] > 0.0 ? double(std::poisson_distribution<long>(expected[j])(rng)) : 0.0;
    item.WriteCounts(counts);
    return item;
}
