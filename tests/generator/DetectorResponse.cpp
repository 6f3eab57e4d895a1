#include "DetectorResponse.h"

#include <xraylib.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kBeDensity = 1.848, kSiDensity = 2.33;   // g/cm³
constexpr double kSiKaKeV = 1.740;
constexpr double kMnKaKeV = 5.895;
// Fano statistics of charge creation in silicon: 3.65 eV per electron-hole pair, Fano factor 0.115;
// 2.3548 turns a standard deviation into a FWHM.
constexpr double kPairKeV = 3.65e-3, kFano = 0.115, kFwhmPerSigma = 2.3548;
}  // namespace

DetectorResponse::DetectorResponse(const GeneratorSetup& setup) : m_setup(setup)
{
    const double fano = kFwhmPerSigma * kFwhmPerSigma * kFano * kPairKeV * kMnKaKeV;
    m_noiseFwhm2 = std::max(0.0, setup.fwhmAtMnKaKeV * setup.fwhmAtMnKaKeV - fano);
}

double DetectorResponse::Efficiency(double e) const
{
    // The window and the dead layer remove photons by any interaction; in the crystal only
    // photoabsorption deposits the whole energy (a Compton electron takes a few keV at most and the
    // scattered photon mostly leaves the thin crystal).
    const double window = std::exp(-CS_Total(4, e, nullptr) * kBeDensity * m_setup.detectorBeMm * 0.1 -
                                   CS_Total(14, e, nullptr) * kSiDensity * m_setup.deadLayerMm * 0.1);
    return window * (1.0 - std::exp(-CS_Photo(14, e, nullptr) * kSiDensity * m_setup.crystalMm * 0.1));
}

double DetectorResponse::EscapeFraction(double e) const
{
    const double edge = EdgeEnergy(14, K_SHELL, nullptr);
    if (e <= edge)
        return 0.0;
    // Photons entering normally: the K-shell share of the absorption (1 - 1/jump), its fluorescence
    // yield, and the chance that the Si Ka photon, emitted isotropically at the absorption depth, leaves
    // through the front face before it is absorbed (Reed and Ware).
    const double muE = CS_Total(14, e, nullptr), muKa = CS_Total(14, kSiKaKeV, nullptr);
    const double r = muKa / muE;
    const double jump = JumpFactor(14, K_SHELL, nullptr);
    return 0.5 * FluorYield(14, K_SHELL, nullptr) * (1.0 - 1.0 / jump) * (1.0 - r * std::log(1.0 + 1.0 / r));
}

double DetectorResponse::FwhmKeV(double e) const
{
    // Electronic noise adds in quadrature to the statistical spread of the charge.
    return std::sqrt(m_noiseFwhm2 + kFwhmPerSigma * kFwhmPerSigma * kFano * kPairKeV * std::max(e, 0.0));
}

template <class Cdf>
void DetectorResponse::AddByCdf(double from, double to, double counts, const Cdf& cdf,
                                std::vector<double>& channels) const
{
    const GeneratorSetup& s = m_setup;
    const int n = static_cast<int>(channels.size());
    // Channel j records the energies between those of the channel borders j - 1/2 and j + 1/2.
    const double first = s.Channel(from), last = s.Channel(to);
    if (!(last >= -0.5) || !(first <= n - 0.5))
        return;
    const int lo = first > 0.0 ? static_cast<int>(std::floor(first)) : 0;
    const int hi = static_cast<int>(std::min(double(n - 1), std::ceil(last)));
    double below = cdf(s.Energy(lo - 0.5));
    for (int j = lo; j <= hi; ++j) {
        const double above = cdf(s.Energy(j + 0.5));
        channels[j] += counts * (above - below);
        below = above;
    }
}

void DetectorResponse::AddGaussian(double e, double counts, double fwhm, std::vector<double>& channels) const
{
    const double sigma = fwhm / kFwhmPerSigma;
    const auto cdf = [&](double x) { return 0.5 * std::erfc(-(x - e) / (sigma * std::sqrt(2.0))); };
    AddByCdf(e - 6.0 * sigma, e + 6.0 * sigma, counts, cdf, channels);
}

void DetectorResponse::AddPeak(double e, double counts, double fwhm, std::vector<double>& channels) const
{
    const GeneratorSetup& s = m_setup;
    const double sigma = fwhm / kFwhmPerSigma;
    const double height = counts / (sigma * std::sqrt(2.0 * M_PI));   // the Gaussian's, per keV
    // The shelf runs from the peak down to zero energy, its edge smoothed by the Gaussian.
    const double shelf = std::min(s.shelfHeight * height * e, counts);
    const double tail = std::min(s.tailShare * counts, counts - shelf);
    AddGaussian(e, counts - shelf - tail, fwhm, channels);
    if (tail > 0.0 && s.tailSlopeSigmas > 0.0) {
        // A Gaussian less an exponential of decay length beta: its distribution function at u = x - e is
        // Phi(u / sigma) + exp(u / beta + sigma^2 / 2 beta^2) Phi(-u / sigma - sigma / beta).
        const double beta = s.tailSlopeSigmas * sigma, r = sigma / beta;
        const auto cdf = [&](double x) {
            const double u = x - e;
            return 0.5 * std::erfc(-u / (sigma * std::sqrt(2.0))) +
                   std::exp(u / beta + 0.5 * r * r) * 0.5 * std::erfc((u / sigma + r) / std::sqrt(2.0));
        };
        AddByCdf(e - 6.0 * sigma - 20.0 * beta, e + 6.0 * sigma, tail, cdf, channels);
    }
    if (shelf > 0.0) {
        // A step at the peak smoothed by the Gaussian integrates to u Q(u / sigma) - sigma phi(u / sigma),
        // Q the Gaussian's upper tail, phi its density; from zero energy on, it holds the shelf's counts.
        const auto integral = [&](double x) {
            const double z = (x - e) / sigma;
            return (x - e) * 0.5 * std::erfc(z / std::sqrt(2.0)) - sigma * std::exp(-0.5 * z * z) / std::sqrt(2.0 * M_PI);
        };
        const double whole = integral(e + 6.0 * sigma) - integral(0.0);
        const auto cdf = [&](double x) { return (integral(std::max(x, 0.0)) - integral(0.0)) / whole; };
        AddByCdf(0.0, e + 6.0 * sigma, shelf, cdf, channels);
    }
}

void DetectorResponse::RecordEnergy(double e, double counts, std::vector<double>& channels) const
{
    AddGaussian(e, counts, FwhmKeV(e), channels);
}

double DetectorResponse::Absorbed(const std::vector<Ray>& rays) const
{
    double sum = 0.0;
    for (const Ray& ray : rays)
        if (ray.photons > 0.0 && ray.energyKeV > 0.0)
            sum += ray.photons * Efficiency(ray.energyKeV);
    return sum;
}

void DetectorResponse::Deposit(const std::vector<Ray>& rays, double binKeV, std::vector<double>& histogram) const
{
    const auto add = [&](double e, double photons) {
        const double x = e / binKeV;
        // Judged before the cast: a negative or huge energy has no bin (and no size_t).
        if (!(x >= 0.0) || x + 1.0 >= static_cast<double>(histogram.size()))
            return;
        const auto k = static_cast<size_t>(std::floor(x));
        histogram[k] += photons * (k + 1 - x);
        histogram[k + 1] += photons * (x - k);
    };
    for (const Ray& ray : rays) {
        if (!(ray.photons > 0.0) || ray.energyKeV <= 0.0)
            continue;
        const double absorbed = ray.photons * Efficiency(ray.energyKeV);
        const double escape = EscapeFraction(ray.energyKeV);
        add(ray.energyKeV, absorbed * (1.0 - escape));
        add(ray.energyKeV - kSiKaKeV, absorbed * escape);
    }
}

void DetectorResponse::Record(const std::vector<Ray>& rays, std::vector<double>& channels) const
{
    for (const Ray& ray : rays) {
        if (!(ray.photons > 0.0) || ray.energyKeV <= 0.0)
            continue;
        const double absorbed = ray.photons * Efficiency(ray.energyKeV);
        const double escape = EscapeFraction(ray.energyKeV);
        const double width = std::hypot(FwhmKeV(ray.energyKeV), ray.dopplerFwhmKeV);
        AddPeak(ray.energyKeV, absorbed * (1.0 - escape), width, channels);
        if (escape > 0.0) {
            const double left = ray.energyKeV - kSiKaKeV;
            AddGaussian(left, absorbed * escape, std::hypot(FwhmKeV(left), ray.dopplerFwhmKeV), channels);
        }
    }
}
