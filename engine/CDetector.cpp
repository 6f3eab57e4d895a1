#include "engine/CDetector.h"

#include "engine/CIdentificationFit.h"
#include "engine/CSpectrum.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/SharedFileNames.h"
#include "physics/CAnodeScatter.h"
#include "physics/CDigitalFilter.h"
#include "physics/SiliconPhotoabsorption.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSiliconZ = 14;
using XrayPhysics::kFwhmPerSigma;
// Lines at half of their series' strongest or more (Ka1 with Ka2, La1 with Lb1, Ma) are the strong ones.
constexpr double kStrongLineShare = 0.5;
// The Gaussian beyond 6 sigma holds 2e-9 of a line: nothing a spectrum can show.
constexpr double kKernelReachSigmas = 6.0;
}  // namespace

CDetector::CDetector() { m_crystal.Initialize(kSiliconZ); }

void CDetector::SetResolution(double dReferenceEnergy, double dFwhm)
{
    m_dReferenceEnergy = dReferenceEnergy;
    m_dFwhm = dFwhm;
}

double CDetector::Resolution(double dEnergy) const
{
    const double radicand = m_dFwhm * m_dFwhm * 1000.0 * 1000.0 - 14400.0 + dEnergy * 2440.0;
    const double minimum = 1000.0 * m_dGain * 1000.0 * m_dGain;
    const double r = std::isfinite(radicand) ? std::max(radicand, minimum) : minimum;
    return std::sqrt(r) / 1000.0;
}

void CDetector::MakeKernels(KernelSet& set, int nChannels, double dWidthFactor) const
{
    // The kernels depend on the scale and the resolution alone: a model recomputed on the same scale
    // keeps them.
    const KernelSet::Key key{nChannels, m_dGain, m_dZero, m_dQuad, m_dFwhm, m_dReferenceEnergy};
    if (set.key == key && !set.kernels.empty())
        return;
    set = KernelSet{};
    if (nChannels <= 0 || !(m_dGain > 0.0) || !std::isfinite(m_dGain))
        return;
    set.key = key;
    set.kernels.resize(nChannels);
    for (int i = 0; i < nChannels; ++i) {
        // Each channel spreads with the width at its own energy on the scale, in its own keV per channel.
        const double sigma = dWidthFactor * Resolution(Energy(i)) / Scale().Width(i) / kFwhmPerSigma;
        const double reach = std::isfinite(sigma) ? std::ceil(kKernelReachSigmas * sigma) : 0.0;
        const int length = static_cast<int>(std::clamp(reach, 0.0, double(nChannels - 1))) + 1;
        auto& k = set.kernels[i];
        k.assign(length, 0.0);
        // exp(-d²/2σ²) step by step: the ratio of neighbours is exp(-(2d+1)/2σ²).
        const double q = std::exp(-1.0 / (2.0 * sigma * sigma));
        double ratio = q, value = 1.0, sum = 0.0;
        for (int d = 0; d < length; ++d) {
            k[d] = value;
            sum += d == 0 ? value : 2.0 * value;
            value *= ratio;
            ratio *= q * q;
        }
        // Sampled on channels, a narrow Gaussian does not sum to its analytic norm: the detector loses
        // no counts, so the kernel sums to one.
        for (double& v : k)
            v /= sum;
    }
}

void CDetector::SetKernels1(int nChannels) { MakeKernels(m_kernels1, nChannels, 1.0); }

void CDetector::SetKernels2(int nChannels) { MakeKernels(m_kernels2, nChannels, 2.0); }

void CDetector::Convolve(const KernelSet& set, std::span<double> values)
{
    const int n = std::min(static_cast<int>(values.size()), static_cast<int>(set.kernels.size()));
    std::vector<double> out(values.size(), 0.0);
    for (int j = 0; j < n; ++j) {
        const double v = values[j];
        if (!(v > 0.0))
            continue;
        const auto& k = set.kernels[j];
        const int reach = static_cast<int>(k.size());
        out[j] += v * k[0];
        const int down = std::min(reach, j + 1), up = std::min(reach, n - j);
        for (int d = 1; d < down; ++d)
            out[j - d] += v * k[d];
        for (int d = 1; d < up; ++d)
            out[j + d] += v * k[d];
    }
    std::copy(out.begin(), out.end(), values.begin());
}

void CDetector::Convolve1(std::span<double> values) const { Convolve(m_kernels1, values); }

void CDetector::Convolve2(std::span<double> values) const { Convolve(m_kernels2, values); }

// Photons photoabsorbed in the crystal. The total attenuation would count the scattered photons too,
// and the element's attenuation fit runs above the measured total from 15 keV up: together they made
// the efficiency 9-23 % too high at 17.5-25 keV, where the K lines of Nb, Mo and Ag lie.
double CDetector::Efficiency(double dEnergy) const
{
    const double a = m_crystal.Density() * m_dThickness * 0.1;
    return 1.0 - std::exp(-SiliconPhotoabsorption::CrossSection(dEnergy) * a);
}

void CDetector::SetChannelEnergies(int nChannels)
{
    m_channelEfficiency.assign(std::max(nChannels, 0), 0.0);
    m_channelEscape.assign(std::max(nChannels, 0), 0.0);
    for (int i = 0; i < nChannels; ++i) {
        m_channelEfficiency[i] = Efficiency(Energy(i));
        m_channelEscape[i] = XrayPhysics::SiliconEscapeFraction(Energy(i));
    }
    m_escapeScale = Scale();
}

void CDetector::ApplyEfficiency(std::span<double> values) const
{
    const size_t n = std::min(values.size(), m_channelEfficiency.size());
    for (size_t i = 0; i < n; ++i)
        values[i] *= m_channelEfficiency[i];
    // Channels without an efficiency (grid not set up) record nothing.
    for (size_t i = n; i < values.size(); ++i)
        values[i] = 0.0;
}

void CDetector::ApplyLineEfficiency(std::span<const double> energies, std::span<double> values) const
{
    const size_t n = std::min(energies.size(), values.size());
    for (size_t i = 0; i < n; ++i)
        values[i] *= Efficiency(energies[i]);
}

// A line rounded to the nearest channel moves by up to half a channel (10 eV at 20 eV a channel); where
// a window's edge cuts a strong neighbour's flank near its top, that moves a few percent of the
// neighbour across the edge, several times a weak element's own counts (Ni Kb in the W La window).
void CDetector::PlaceLine(double dEnergy, double dIntensity, std::span<double> values) const
{
    const int n = static_cast<int>(values.size());
    if (n == 0)
        return;
    const CEnergyScale scale = Scale();
    if (m_dGain > 0.0 && !OnScale(dEnergy, n)) {
        PlaceOffScaleEscape(dEnergy, dIntensity, values);
        return;
    }
    const double c = m_dGain > 0.0 ? scale.ChannelOf(dEnergy) : 0.0;
    const double x = std::isfinite(c) ? std::clamp(c, 0.0, double(n - 1)) : 0.0;
    Share(x, dIntensity, values);
}

bool CDetector::OnScale(double dEnergy, int nChannels) const
{
    // Channel j holds the energies from its lower to its upper border, j -+ 1/2.
    const CEnergyScale scale = Scale();
    const double c = scale.ChannelOf(dEnergy);
    return scale.Reaches(dEnergy) && std::isfinite(c) && c >= -0.5 && c <= nChannels - 0.5;
}

void CDetector::Share(double dChannel, double dIntensity, std::span<double> values)
{
    const int n = static_cast<int>(values.size());
    const int low = std::min(static_cast<int>(dChannel), n - 1);
    const double upper = dChannel - low;
    values[low] += dIntensity * (1.0 - upper);
    if (upper > 0.0 && low + 1 < n)
        values[low + 1] += dIntensity * upper;
}

// The Si escape peak of a line the scale does not reach: the escape share of what the crystal absorbs at
// the line's energy, divided by the efficiency at the escape's energy that Record applies to it. Its own
// escape, which Record adds as well, is a few 1e-5 of the line.
void CDetector::PlaceOffScaleEscape(double dEnergy, double dIntensity, std::span<double> values) const
{
    const double e = dEnergy - XrayPhysics::kSiliconEscapeKeV;
    const int n = static_cast<int>(values.size());
    const double atEscape = Efficiency(e);
    if (!OnScale(e, n) || !(atEscape > 0.0))
        return;
    const double escaped = dIntensity * XrayPhysics::SiliconEscapeFraction(dEnergy) * Efficiency(dEnergy);
    Share(std::clamp(Scale().ChannelOf(e), 0.0, double(n - 1)), escaped / atEscape, values);
}

void CDetector::Record(std::span<double> first, std::span<double> second, std::span<double> out) const
{
    Convolve1(first);
    Convolve2(second);
    const size_t n = std::min({first.size(), second.size(), out.size()});
    for (size_t j = 0; j < n; ++j)
        out[j] = first[j] + second[j];
    ApplyEfficiency(out);
    AddEscapePeaks(out);
    AddTail(out);
    AddShelf(out);
}

void CDetector::CalcSumPeaks(std::span<const LineValue> lines, std::span<double> values, double dRateFactor)
{
    if (m_dDetectorThroughput < 1.0)
        return;
    if (m_dGain <= 0.0) {
        m_dGain = 0.01;
        m_dZero = 0.0;
        m_dQuad = 0.0;
    }
    const double f = 50.0 / m_dDetectorThroughput;
    const int n = static_cast<int>(values.size());
    // A sum peak lies where the spectrum has the summed energy: on the energy scale with its zero,
    // rounded to the nearest channel as the lines themselves are placed.
    for (const auto& a : lines)
        for (const auto& b : lines) {
            const double channel = std::floor(Scale().ChannelOf(a.dEnergy + b.dEnergy) + 0.5);
            if (!(channel > 0.0 && channel < n))
                continue;
            values[static_cast<int>(channel)] += f * f * dRateFactor * a.dIntensity * b.dIntensity;
        }
}

void CDetector::AddEscapePeaks(std::span<double> values) const
{
    const int n = static_cast<int>(values.size());
    const double escape = XrayPhysics::kSiliconEscapeKeV;
    const CEnergyScale scale = Scale();
    if (!(m_dGain > 0.0) || !(escape / m_dGain < n))
        return;
    // The shares of the channel grid, unless the scale moved since it was set up.
    const bool cached = m_channelEscape.size() >= static_cast<size_t>(n) && m_escapeScale.dZero == scale.dZero &&
                        m_escapeScale.dGain == scale.dGain && m_escapeScale.dQuad == scale.dQuad;
    for (int c = n - 1; c >= 0; --c) {
        // The escape energy in channels of the stretch between the peak and its escape (the whole
        // scale on a linear one).
        const double width = scale.Width(c - 0.5 * escape / scale.Width(c));
        if (!(width > 0.0))
            continue;
        const int d = c - static_cast<int>(std::min(escape / width, 1e9));
        if (d >= 0 && d < n)
            values[d] += (cached ? m_channelEscape[c] : XrayPhysics::SiliconEscapeFraction(scale.Energy(c))) * values[c];
    }
}

void CDetector::AddTail(std::span<double> values) const
{
    double t = 0.0;
    for (int c = static_cast<int>(values.size()) - 1; c >= 0; --c) {
        values[c] += t;
        t = m_dTailAmplitude * values[c] + t * std::exp(-Scale().Width(c) * m_dTailSlope);
    }
}

void CDetector::AddShelf(std::span<double> values) const
{
    double t = 0.0;
    for (int c = static_cast<int>(values.size()) - 1; c >= 0; --c) {
        values[c] += t;
        t += Energy(c) * m_dShelfFactor * values[c] * Scale().Width(c);
    }
}

double CDetector::CalcPeaksArea(std::span<const LineValue> lines, double dLow, double dHigh) const
{
    if (dLow > dHigh)
        return 0.0;
    double sum = 0.0;
    for (const auto& line : lines)
        if (line.dIntensity != 0.0 && line.dEnergy >= 0.1 && line.dEnergy > dLow && line.dEnergy < dHigh)
            sum += line.dIntensity;
    return sum == 0.0 ? 0.0 : sum * Efficiency((dLow + dHigh) / 2.0);
}

double CDetector::Correlation(std::span<const double> x, std::span<const double> y)
{
    const size_t n = std::min(x.size(), y.size());
    if (n <= 1)
        return 0.0;
    double mx = 0.0, my = 0.0;
    for (size_t i = 0; i < n; ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    const double d = sxx * syy;
    return d == 0.0 ? 0.0 : sxy / std::sqrt(d);
}

// ---- peak search and identification -----------------------------------------------------------

namespace {
constexpr int kTaper = 50;
constexpr double kNuttall[4] = {0.3635819, 0.4891775, 0.1365995, 0.0106411};
using Complex = CDigitalFilter::Complex;

// Forward (scale 1) or inverse (factor 1/n) transform; false when n is not a power of two.
bool Transform(bool bInverse, std::vector<Complex>& data)
{
    std::vector<Complex> table;
    const int stages = CDigitalFilter::MakeTwiddles(static_cast<int>(data.size()), bInverse, table);
    if (stages < 0)
        return false;
    CDigitalFilter::FFT(bInverse, 1.0, stages, table, data);
    return true;
}
}  // namespace

void CDetector::Smooth(std::vector<double>& values, int nWidth)
{
    const int n = static_cast<int>(values.size());
    const int h = nWidth / 2;
    if (nWidth < 1 || n < nWidth)
        return;
    const std::vector<double> in(values);
    for (int i = h; i < n - h; ++i) {
        double s = 0.0;
        for (int k = i - h; k <= i + h; ++k)
            s += in[k];
        values[i] = s / nWidth;
    }
}

int CDetector::CutOffHarmonic(const std::vector<double>& data) const
{
    const int n = static_cast<int>(data.size());
    std::vector<Complex> x(data.begin(), data.end());
    if (!Transform(false, x))
        return 0;
    std::vector<double> p(n);
    for (int k = 0; k < n; ++k)
        p[k] = std::abs(x[k]);
    for (int width = 3, count = 0; width <= n / 10 && count < 10; width *= 3, ++count)
        Smooth(p, width);
    double upper = 0.0;
    for (int k = n / 4; k < n / 2; ++k)
        upper += p[k];
    const double noise = 2.0 * upper / (n / 4);
    int m = n;
    for (int k = 0; k < n; ++k)
        if (p[k] < noise) {
            m = k;
            break;
        }
    return std::min(m, n / 2);
}

std::vector<double> CDetector::SecondDerivative(const std::vector<double>& data, int nCutOff) const
{
    const int n = static_cast<int>(data.size());
    std::vector<Complex> x(data.begin(), data.end());
    std::vector<double> g(n, 0.0);
    if (nCutOff <= 0 || !Transform(false, x))
        return g;
    std::vector<Complex> y(n, Complex{});
    for (int k = 0; k <= nCutOff && k < n; ++k) {
        const double r = double(k) / (n / 2);
        double w = 0.0;
        for (int o = 0; o < 4; ++o)
            w += kNuttall[o] * std::cos(o * k * XrayPhysics::kPi / nCutOff);
        y[k] = x[k] * (r * r * w);
        if (k > 0)
            y[n - k] = x[n - k] * (r * r * w);
    }
    Transform(true, y);
    for (int i = 0; i < n; ++i)
        g[i] = y[i].real() * n;
    return g;
}

std::vector<CIdentCandidateList> CDetector::LocatePeaks(const std::vector<double>& h,
                                                        const std::vector<double>& g) const
{
    const int n = static_cast<int>(h.size());
    std::vector<CIdentCandidateList> peaks;
    for (int j = 1; j + 1 < n; ++j) {
        if (!(h[j] > h[j - 1] && h[j] > h[j + 1]))
            continue;
        CIdentCandidateList peak;
        peak.m_nIndex = static_cast<int>(peaks.size());
        peak.m_nChannel = j;
        peak.m_dEnergy = peak.m_dEnergy2 = Energy(j);
        int k = j;
        while (k < n - 1 && g[k] > 0.0 && g[k] > g[k + 1])
            peak.m_dArea += g[k++];
        if (k < n - 1)
            peak.m_dRightEnergy = Energy(k);
        k = j - 1;
        while (k > 0 && g[k] > 0.0 && g[k] > g[k - 1])
            peak.m_dArea += g[k--];
        if (k > 0)
            peak.m_dLeftEnergy = Energy(k);
        peaks.push_back(peak);
    }
    return peaks;
}

void CDetector::SearchPeaks(std::vector<double> data)
{
    m_peaks.clear();
    const int n = static_cast<int>(data.size());
    // The taper covers at most half of a short mode; fewer than 8 channels find nothing.
    const int taper = std::min(kTaper, n / 2);
    for (int i = 0; i < taper; ++i) {
        const double f = (1.0 - std::cos(XrayPhysics::kPi * i / taper)) * 0.5;
        data[i] *= f;
        data[n - 1 - i] *= f;
    }
    m_searched = data;
    if (n < 8)
        return;
    const int m = CutOffHarmonic(data);
    if (m == 0)
        return;
    std::vector<double> g = SecondDerivative(data, m);

    std::vector<double> clipped(n);
    for (int i = 0; i < n; ++i)
        clipped[i] = std::max(data[i], 0.0);
    std::vector<double> d1 = clipped, d4 = clipped;
    Smooth(d1, 3);
    for (int w : {3, 3, 9, 27})
        Smooth(d4, w);
    std::vector<double> gPositive(n);
    for (int i = 0; i < n; ++i)
        gPositive[i] = std::max(g[i], 0.0);
    double s1 = 0.0, s2 = 0.0;
    for (const auto& peak : LocatePeaks(gPositive, gPositive)) {
        const int c = peak.m_nChannel;
        const double diff = d1[c] - d4[c];
        const double e = g[c] - d4[c];
        if (diff != 0.0 && e != 0.0) {
            s1 += diff;
            s2 += diff * diff / e;
        }
    }
    const double s = (s1 != 0.0 && std::isfinite(s2 / s1)) ? s2 / s1 : 1.0;
    std::vector<double> h(n);
    for (int i = 0; i < n; ++i) {
        g[i] *= s;
        h[i] = g[i] - std::sqrt(std::fabs(data[i]));
        if (!(h[i] >= 1.0))
            h[i] = 0.0;
    }
    Smooth(h, 3);
    m_peaks = LocatePeaks(h, g);
}

int CDetector::NearestPeak(double dTarget, double dReference) const
{
    double t = 2.0 * (0.01 * std::fabs(dTarget - dReference) + m_dGain);
    int found = -1;
    for (size_t i = 0; i < m_peaks.size(); ++i) {
        const double d = std::fabs(dTarget - m_peaks[i].m_dEnergy);
        if (d < t) {
            found = static_cast<int>(i);
            t = d;
        }
    }
    return found;
}

void CDetector::RemoveSumAndEscapePeaks()
{
    const auto live = [&](size_t i) { return m_peaks[i].m_dEnergy >= 1.0 && m_peaks[i].m_dArea > 0.0; };
    if (m_dTime > 0.0) {
        const double k = 0.0001 / m_dTime;
        for (size_t i = 0; i < m_peaks.size(); ++i)
            for (size_t j = 0; j < m_peaks.size() && live(i); ++j) {
                if (!live(j))
                    continue;
                const double ei = m_peaks[i].m_dEnergy, ej = m_peaks[j].m_dEnergy;
                const int o = NearestPeak(ei + ej, std::min(ei, ej));
                if (o >= 0 && m_peaks[o].m_dArea <= k * m_peaks[i].m_dArea * m_peaks[j].m_dArea)
                    m_peaks[o].Clear();
            }
    }
    for (size_t i = 0; i < m_peaks.size(); ++i) {
        if (!live(i))
            continue;
        const double ei = m_peaks[i].m_dEnergy;
        const int e = NearestPeak(ei - XrayPhysics::kSiliconEscapeKeV, ei);
        if (e >= 0 && m_peaks[e].m_dArea <= XrayPhysics::kEscapeFractionMargin *
                                                 XrayPhysics::SiliconEscapeFraction(ei) * m_peaks[i].m_dArea)
            m_peaks[e].Clear();
    }
}

void CDetector::MatchCandidates()
{
    const double tolerance = 10.0 * m_dGain;
    for (auto& spectrum : m_spectra)
        spectrum.ResetShells();
    m_results.clear();
    // A width in keV as channels of the scale at a channel: curved scales have their own there.
    const auto channelsOf = [&](double width, double factor, int at) {
        const double c = std::trunc(width / Scale().Width(at) + 0.5) * factor;
        return std::isfinite(c) ? static_cast<int>(std::clamp(c, 0.0, 1e9)) : 0;
    };
    for (auto& peak : m_peaks) {
        const int c = peak.m_nChannel;
        const double area = peak.m_dArea;
        const int window = channelsOf(Resolution(Energy(c)), 0.5, c);
        for (size_t cand = 0; cand < m_spectra.size(); ++cand) {
            CElementSpectrum& model = m_spectra[cand];
            for (int shell = 0; shell < CElementSpectrum::kShells; ++shell) {
                const auto& list = model.List(CElementSpectrum::ShellList(shell));
                for (const auto& entry : list) {
                    if (!(std::abs(c - entry.nChannel) < window))
                        continue;
                    const int d = c - entry.nChannel;
                    const double x0 = entry.fValue != 0.0f ? area / entry.fValue : 0.0;
                    bool supported = true;
                    for (const auto& other : list) {
                        const int ch = other.nChannel + d;
                        const double expected = other.fValue * x0 / 2.0;
                        const double fwhm = Resolution(Energy(ch));
                        const int reach = channelsOf(fwhm, 3.0, ch);
                        const double sw = fwhm / Scale().Width(ch);
                        supported = std::any_of(m_peaks.begin(), m_peaks.end(), [&](const CIdentCandidateList& p) {
                            const int dist = std::abs(p.m_nChannel - ch);
                            return dist < reach && p.m_dArea > expected * std::exp(dist / sw);
                        });
                        if (!supported)
                            break;
                    }
                    if (supported)
                        peak.Add(static_cast<int>(cand), 0, model.MatchPeaks(shell, m_searched, tolerance, false), 0.0);
                }
            }
        }
    }
}

void CDetector::Identify()
{
    const int n = static_cast<int>(m_searched.size());
    m_spectra.assign(m_candidates.size(), CElementSpectrum{});
    for (size_t i = 0; i < m_candidates.size(); ++i)
        m_spectra[i].Initialize(m_candidates[i], n, m_dZero, m_dGain, this);
    RemoveSumAndEscapePeaks();
    MatchCandidates();
    CollectResults();
}

void CDetector::CollectResults()
{
    m_results.clear();
    const int n = static_cast<int>(m_searched.size());
    for (const auto& peak : m_peaks) {
        double best = 0.0;
        int bestCandidate = -1;
        for (int i = 0; i < peak.GetCandidateCount(); ++i)
            if (peak.m_scores[i] > best) {
                best = peak.m_scores[i];
                bestCandidate = peak.m_candidates[i];
            }
        if (!(best > 0.0) || bestCandidate < 0 || bestCandidate >= static_cast<int>(m_candidates.size()))
            continue;
        CElementSpectrum result;
        result.Initialize(m_candidates[bestCandidate], n, m_dZero, m_dGain, this);
        result.PeakEnergy(0) = peak.m_dEnergy;
        result.PeakIntens(0) = peak.m_dArea;
        m_results.push_back(result);
    }
}

std::vector<int> CDetector::Offered(double dVoltage) const
{
    std::vector<int> offered;
    for (int z : m_candidates) {
        CElement element;
        if (!element.Initialize(z))
            continue;
        bool near = false;
        for (int l = 0; l < element.LineCount() && !near; ++l) {
            const CLine* line = element.Line(l);
            if (!(line->Energy() > 0.0) || !(line->EdgeEnergy() < dVoltage) || line->RelIntensity() < kStrongLineShare)
                continue;
            const double width = Resolution(line->Energy());
            near = std::any_of(m_peaks.begin(), m_peaks.end(), [&](const CIdentCandidateList& p) {
                return std::abs(p.m_dEnergy - line->Energy()) <= width;
            });
        }
        if (near)
            offered.push_back(z);
    }
    return offered;
}

IoStatus CDetector::FindPeaksAndIdentify(const CSpectrum& spectrum, const std::vector<int>& candidates, int nAnodeZ,
                                         double dScatterAngle)
{
    m_candidates = candidates;
    IoStatus status = IoStatus::Ok;
    for (int mode = 0; mode < spectrum.GetModeCount(); ++mode) {
        const CSpectrumModeItem& item = spectrum.Item(mode);
        m_dTime = item.m_dLiveTime;
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        config.Load();
        m_dZero = config[0].m_energyZero;
        m_dGain = config[0].m_energyLinear;
        m_dQuad = config[0].m_energyQuadratic;
        const int n = std::min(item.GetChannelCount(), 2048);
        SetKernels1(n);
        const std::vector<double> counts(item.m_channels.begin(), item.m_channels.begin() + n);
        SearchPeaks(counts);
        Identify();
        // The peaks found are weighed as the request's identification weighs them, by the fit of the whole
        // spectrum. It is offered every candidate with a strong line at one of them, not only the one each
        // peak went to: manganese at Cr Kb is one peak with it.
        const std::vector<int> offered = Offered(item.m_dVoltage[0]);
        CIdentificationFit fit(Scale(), [this](double e) { return Resolution(e); }, item.m_dVoltage[0]);
        fit.SetAnode(nAnodeZ, dScatterAngle);
        const std::vector<CIdentificationFit::Reported> confirmed = fit.Identify(counts, offered);

        CFileArray<CElementItem> list;  // rewritten from this mode's results, not read
        list.SetName(SharedFileNames::kElementArray);
        const CAnodeScatter scattered(nAnodeZ, item.m_dVoltage[0], dScatterAngle);
        for (const CIdentificationFit::Reported& element : confirmed) {
            // The largest peak the search gave the element, else the fit's counts at its principal line.
            double area = element.dCounts, energy = element.dEnergy;
            bool seen = false;
            for (const auto& result : m_results) {
                const double e = result.GetPeakEnergy(0);
                if (result.Number() != element.nZ || scattered.Explains(e, Resolution(e)))
                    continue;
                if (!seen || result.GetPeakIntens(0) > area) {
                    area = result.GetPeakIntens(0);
                    energy = e;
                }
                seen = true;
            }
            if (element.nZ == nAnodeZ || (!seen && scattered.Explains(energy, Resolution(energy))))
                continue;
            const int at = list.GetSize();
            list.SetSize(at + 1);
            CElement symbol;
            symbol.Initialize(element.nZ);
            list[at].SetSymbol(symbol.Symbol());
            list[at].SetName(symbol.Symbol());  // reported as the element itself
            list[at].m_nZ = element.nZ;
            const double width = Resolution(energy);
            CElementItem& record = list[at];
            record.m_dResult = record.m_dIntensity = record.m_dTotalIntensity = record.m_dNetIntensity = area;
            record.m_dLeftEdge = energy - width;
            record.m_dRightEdge = energy + width;
        }
        status = list.Save();
    }
    m_searched.clear();
    return status;
}
