#include "SampleEmission.h"

#include <xraylib.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979;
constexpr double kFourPi = 4.0 * kPi;
// Lines weaker than this radiative rate or softer than this energy add nothing a detector behind
// beryllium and air would show.
constexpr double kMinRate = 1e-3;
constexpr double kMinLineKeV = 0.5;
// Width of the Compton profile of the bound electrons, in atomic units of momentum along the
// scattering vector: the outer electrons of the elements measured here give 1-2 a.u. FWHM.
constexpr double kProfileFwhmAu = 1.5;
constexpr double kFineStructure = 137.036;
}  // namespace

SampleEmission::SampleEmission(std::vector<std::pair<int, double>> composition, double incidenceDeg,
                               double takeOffDeg, double arealDensityGcm2)
    : m_composition(std::move(composition)), m_cscIn(1.0 / std::sin(incidenceDeg * kPi / 180.0)),
      m_cscOut(1.0 / std::sin(takeOffDeg * kPi / 180.0)),
      // Tube and detector stand on either side of the surface normal: the scattered ray turns by the
      // sum of the two angles to the surface.
      m_scatterAngleRad((incidenceDeg + takeOffDeg) * kPi / 180.0), m_arealDensity(arealDensityGcm2)
{
}

double SampleEmission::Mu(double e) const
{
    double mu = 0.0;
    for (const auto& [z, w] : m_composition)
        mu += w * CS_Total(z, e, nullptr);
    return mu;
}

double SampleEmission::Layer(double muIn, double muOut) const
{
    if (m_arealDensity <= 0.0)
        return 1.0;
    return 1.0 - std::exp(-(muIn * m_cscIn + muOut * m_cscOut) * m_arealDensity);
}

void SampleEmission::CollectLines(double maxEnergyKeV)
{
    m_lines.clear();
    for (const auto& [z, w] : m_composition) {
        if (w <= 0.0)
            continue;
        for (int code = KL1_LINE; code >= M5P5_LINE; --code) {
            const double e = LineEnergy(z, code, nullptr);
            if (e < kMinLineKeV || e >= maxEnergyKeV || RadRate(z, code, nullptr) < kMinRate)
                continue;
            m_lines.push_back({z, code, {e, 0.0, 0.0}});
        }
    }
}

void SampleEmission::Excite(const std::vector<Ray>& allRays, const std::vector<Ray>& allScatterRays)
{
    // Rays softer than the softest line never reach the detector after scatter and excite nothing it sees.
    const auto seen = [](const std::vector<Ray>& from) {
        std::vector<Ray> kept;
        for (const Ray& r : from)
            if (r.energyKeV >= kMinLineKeV && r.photons > 0.0)
                kept.push_back(r);
        return kept;
    };
    const std::vector<Ray> rays = seen(allRays), scatterRays = seen(allScatterRays);
    double top = 0.0;
    for (const Ray& r : rays)
        top = std::max(top, r.energyKeV);
    CollectLines(top);
    const size_t nLines = m_lines.size(), nRays = rays.size();
    std::vector<double> muRay(nRays), muLine(nLines), weight(nLines);
    for (size_t k = 0; k < nRays; ++k)
        muRay[k] = Mu(rays[k].energyKeV);
    for (size_t i = 0; i < nLines; ++i) {
        muLine[i] = Mu(m_lines[i].ray.energyKeV);
        for (const auto& [z, w] : m_composition)
            if (z == m_lines[i].z)
                weight[i] = w;
    }
    // Production cross section of each line (cm²/g of its element) at each incident energy: the
    // photoionisation of every shell, Coster-Kronig and cascade transfers, fluorescence yield and
    // radiative rate.
    std::vector<double> tau(nLines * nRays, 0.0);
    for (size_t i = 0; i < nLines; ++i)
        for (size_t k = 0; k < nRays; ++k)
            tau[i * nRays + k] = CS_FluorLine_Kissel_Cascade(m_lines[i].z, m_lines[i].code, rays[k].energyKeV, nullptr);

    // Primary fluorescence of a thick sample: the incident ray is absorbed along its path (cosec of the
    // incidence angle) and the line on its way out (cosec of the take-off); the depth integral gives
    // the sum of the two attenuations in the denominator. Emission is isotropic: 1/4π per steradian.
    for (size_t i = 0; i < nLines; ++i) {
        double sum = 0.0;
        for (size_t k = 0; k < nRays; ++k) {
            const double t = tau[i * nRays + k];
            if (t <= 0.0)
                continue;
            const double muSum = muRay[k] * m_cscIn + muLine[i] * m_cscOut;
            sum += rays[k].photons * m_cscIn * weight[i] * t / muSum * Layer(muRay[k], muLine[i]);
        }
        m_lines[i].ray.photons = sum / kFourPi;
    }

    // Secondary fluorescence (the thick-sample integral of Shiraiwa and Fujino): line j of any element,
    // made at depth by the incident ray, is absorbed by the element of line i elsewhere in the sample.
    // Half the isotropic emission heads into the sample; the two logarithms integrate over the
    // directions towards the surface and into the depth. A thin layer takes the same layer share as its
    // primary emission, an upper bound since its own secondary path is short.
    std::vector<double> gIn(nLines * nRays);
    for (size_t j = 0; j < nLines; ++j)
        for (size_t k = 0; k < nRays; ++k) {
            const double a = muRay[k] * m_cscIn;
            gIn[j * nRays + k] = std::log(1.0 + a / muLine[j]) / a;
        }
    for (size_t i = 0; i < nLines && m_secondary; ++i) {
        double sum = 0.0;
        for (size_t j = 0; j < nLines; ++j) {
            const double tauIj = CS_FluorLine_Kissel_Cascade(m_lines[i].z, m_lines[i].code, m_lines[j].ray.energyKeV, nullptr);
            if (tauIj <= 0.0)
                continue;
            const double b = muLine[i] * m_cscOut;
            const double gOut = std::log(1.0 + b / muLine[j]) / b;
            double inner = 0.0;
            for (size_t k = 0; k < nRays; ++k) {
                const double t = tau[j * nRays + k];
                if (t <= 0.0)
                    continue;
                const double muSum = muRay[k] * m_cscIn + b;
                inner += rays[k].photons * m_cscIn * t / muSum * (gIn[j * nRays + k] + gOut) *
                         Layer(muRay[k], muLine[i]);
            }
            sum += 0.5 * weight[j] * weight[i] * tauIj * inner;
        }
        m_lines[i].ray.photons += sum / kFourPi;
    }

    // Rayleigh and Compton scatter of each ray into the detector's direction (differential cross
    // sections per steradian, form factors and incoherent scattering functions of xraylib). A Compton
    // ray leaves at the Compton energy of the angle, widened by the momenta of the bound electrons.
    m_scatter.clear();
    const double theta = m_scatterAngleRad;
    for (const Ray& r : scatterRays) {
        const double e = r.energyKeV, mu = Mu(e);
        const double eC = ComptonEnergy(e, theta, nullptr);
        double rayleigh = 0.0, compton = 0.0;
        for (const auto& [z, w] : m_composition) {
            rayleigh += w * DCS_Rayl(z, e, theta, nullptr);
            compton += w * DCS_Compt(z, e, theta, nullptr);
        }
        const double muC = Mu(eC);
        m_scatter.push_back({e, r.photons * m_cscIn * rayleigh / (mu * m_cscIn + mu * m_cscOut) * Layer(mu, mu), 0.0});
        const double q = std::sqrt(e * e + eC * eC - 2.0 * e * eC * std::cos(theta));
        m_scatter.push_back({eC, r.photons * m_cscIn * compton / (mu * m_cscIn + muC * m_cscOut) * Layer(mu, muC),
                             kProfileFwhmAu * q / kFineStructure});
    }
}
