#include "SpectrumGenerator.h"

#include "DetectorResponse.h"
#include "PulseProcessor.h"
#include "SampleEmission.h"
#include "TubeSpectrum.h"

#include <xraylib.h>

#include <algorithm>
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

double SpectrumGenerator::FilterTransmission(double e) const
{
    if (m_setup.tubeFilterZ <= 0 || !(m_setup.tubeFilterMm > 0.0))
        return 1.0;
    const int z = m_setup.tubeFilterZ;
    return std::exp(-CS_Total(z, e, nullptr) * ElementDensity(z, nullptr) * m_setup.tubeFilterMm * 0.1);
}

SpectrumGenerator::Expected SpectrumGenerator::Expect(const std::vector<std::pair<int, double>>& composition,
                                                      double arealDensityGcm2) const
{
    const auto incident = [&](double step) {
        const TubeSpectrum tube(m_setup.anodeZ, m_setup.voltageKv, m_setup.tubeTakeOffDeg, m_setup.tubeBeMm, step);
        std::vector<Ray> rays = tube.Continuum();
        rays.insert(rays.end(), tube.Lines().begin(), tube.Lines().end());
        for (Ray& r : rays)
            r.photons *= AirTransmission(r.energyKeV, m_setup.tubeToSampleMm) * FilterTransmission(r.energyKeV);
        return rays;
    };
    // The scattered continuum is carried in steps no wider than the narrowest channel.
    const int last = std::clamp(m_setup.channels, 1, CSpectrumItem::kChannels) - 1;
    const double finest = std::min(m_setup.Width(0), m_setup.Width(last));
    SampleEmission sample(composition, m_setup.incidenceDeg, m_setup.takeOffDeg, arealDensityGcm2);
    sample.Excite(incident(kFluorescenceStepKeV), incident(finest));

    const DetectorResponse detector(m_setup);
    const auto toDetector = [&](Ray r) {
        r.photons *= AirTransmission(r.energyKeV, m_setup.sampleToDetectorMm);
        return r;
    };
    Expected out;
    out.total.assign(CSpectrumItem::kChannels, 0.0);
    std::vector<Ray> all;
    for (const Ray& r : sample.Scatter())
        all.push_back(toDetector(r));
    detector.Record(all, out.total);
    std::map<int, std::vector<Ray>> lines;
    for (const SampleEmission::Line& l : sample.Lines())
        lines[l.z].push_back(toDetector(l.ray));
    for (const auto& [z, rays] : lines) {
        std::vector<double>& own = out.element[z];
        own.assign(CSpectrumItem::kChannels, 0.0);
        detector.Record(rays, own);
        for (size_t j = 0; j < own.size(); ++j)
            out.total[j] += own[j];
        all.insert(all.end(), rays.begin(), rays.end());
    }
    // The tube current is set so that the detector absorbs the setup's input rate; every absorbed photon
    // is counted in the live time, alone or piled up with a second one.
    const PulseProcessor counter(m_setup);
    const double pulses = m_setup.countRate * m_setup.liveTimeS;
    const double absorbed = detector.Absorbed(all);
    const double share = counter.PileUpShare();
    const double scale = absorbed > 0.0 ? pulses * (1.0 - share) / absorbed : 0.0;
    // Counts per live second: the tube's output is per mA and second.
    out.current = scale / m_setup.liveTimeS;
    for (double& v : out.total)
        v *= scale;
    for (auto& [z, own] : out.element)
        for (double& v : own)
            v *= scale;
    out.pileUp.assign(CSpectrumItem::kChannels, 0.0);
    if (share > 0.0 && absorbed > 0.0) {
        const double bin = 0.5 * finest;
        std::vector<double> deposited(static_cast<size_t>(m_setup.voltageKv / bin) + 2, 0.0);
        detector.Deposit(all, bin, deposited);
        const double top = m_setup.Energy(last + 0.5) + 1.0;   // sums whose peak reaches the scale
        const std::vector<double> sums = counter.Sums(deposited, bin, top, pulses);
        for (size_t k = 0; k < sums.size(); ++k)
            if (sums[k] > 0.0)
                detector.RecordEnergy(k * bin, sums[k], out.pileUp);
        for (size_t j = 0; j < out.total.size(); ++j)
            out.total[j] += out.pileUp[j];
    }
    return out;
}

CSpectrumItem SpectrumGenerator::Count(const std::vector<double>& expected, unsigned seed) const
{
    std::mt19937 rng(seed);
    CSpectrumItem item;
    item.m_dVoltage = m_setup.voltageKv;
    item.m_dGain = m_setup.gainKeV;
    item.m_dZero = m_setup.zeroKeV;
    item.m_dQuad = m_setup.quadKeV;
    item.m_nChannels = std::clamp(m_setup.channels, 1, CSpectrumItem::kChannels);
    item.m_dLiveTime = m_setup.liveTimeS;
    if (m_setup.tubeFilterZ > 0 && m_setup.tubeFilterMm > 0.0) {
        item.m_nFilter = 2;
        item.m_nFilterZ = m_setup.tubeFilterZ;
        item.m_dFilterThickness = m_setup.tubeFilterMm;
    }
    const PulseProcessor counter(m_setup);
    item.m_dRealTime = counter.RealTimeS();
    item.m_dDeadTime = 100.0 * counter.DeadFraction();
    CSpectrumItem::Channels counts{};
    for (size_t j = 0; j < static_cast<size_t>(item.m_nChannels) && j < expected.size(); ++j)
        counts[j] = expected[j] > 0.0 ? double(std::poisson_distribution<long>(expected[j])(rng)) : 0.0;
    item.WriteCounts(counts);
    return item;
}
