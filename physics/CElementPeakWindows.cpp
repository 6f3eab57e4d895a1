// Peak windows of an element: where its lines stand in a measured spectrum, with the detector
// response modelled as Gaussians whose width follows the detector resolution.
#include "physics/CElement.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using XrayPhysics::DetectorFwhm;
using XrayPhysics::kResolutionPeakKeV;

// Indices into m_aLines of the three reference lines FindPeakBounds tries, in this order; index +
// 1 (1, 6, 17) also divides each line's score.
constexpr int kKa1 = 0;
constexpr int kLa1 = 5;
constexpr int kMa = 16;
// A profile walk that never falls below its threshold stops here (degenerate input).
constexpr int kMaxProfileSteps = 100000;
constexpr int kMaxMaximumSteps = 200000;

} // namespace

double CElement::ProfileValue(double dEnergy, double dFwhm) const
{
    // Sums one Gaussian per line with energy above 0, weighted by its relative intensity and cut
    // off beyond 5 sigma; a negative FWHM acts like its magnitude.
    if (!(dEnergy > 0.0) || dFwhm == 0.0 || !std::isfinite(dFwhm))
        return 0.0;
    const double sigma = dFwhm / XrayPhysics::kFwhmPerSigma;
    double sum = 0.0;
    for (const CLine& line : m_aLines) {
        const double d = dEnergy - line.Energy();
        if (line.Energy() > 0.0 && std::abs(d) <= 5.0 * std::abs(sigma))
            sum += line.RelIntensity() * std::exp(-d * d / (2.0 * sigma * sigma));
    }
    return sum;
}

void CElement::ProfileBounds(double dE0, double dStep, double dFwhm, double& dLeft, double& dRight) const
{
    // Both bounds stay at dE0 when the step is unusable or the profile there is not above 0.
    dLeft = dRight = dE0;
    const double p0 = ProfileValue(dE0, dFwhm);
    if (!(dStep > 0.0) || !std::isfinite(dStep) || !(p0 > 0.0) || !std::isfinite(p0))
        return;
    // Each walk stops at the first step below 0.3 % of the value at dE0; e.g. a peak of 50 gives a
    // threshold of 0.15.
    const double threshold = 0.003 * p0;
    for (int i = 0; i < kMaxProfileSteps; ++i) {
        dLeft -= dStep;
        if (ProfileValue(dLeft, dFwhm) < threshold)
            break;
    }
    for (int i = 0; i < kMaxProfileSteps; ++i) {
        dRight += dStep;
        if (ProfileValue(dRight, dFwhm) < threshold)
            break;
    }
}

void CElement::Smooth(int n, double* pCounts, int nWidth)
{
    if (n <= 0 || !pCounts || nWidth < 1)
        return;
    // Half width of the window: nWidth 3 gives h = 1, while nWidth 1 or 2, or a spectrum of no
    // more than 2h channels, leaves the counts unchanged.
    const int h = (nWidth - 1) / 2;
    if (h == 0 || 2 * h >= n)
        return;
    // Averages are read from this copy, so each uses unsmoothed neighbours; the first and last h
    // channels keep their counts.
    const std::vector<double> input(pCounts, pCounts + n);
    for (int i = h; i < n - h; ++i) {
        double sum = 0.0;
        for (int j = i - h; j <= i + h; ++j)
            sum += input[j];
        pCounts[i] = sum / nWidth;
    }
}

double CElement::ProfileMaximum(double dLow, double dHigh, double dR) const
{
    if (!(dLow > 0.0) || !(dLow < dHigh) || dR == 0.0 || !std::isfinite(dHigh) || !std::isfinite(dR))
        return 0.0;
    const double sigma = DetectorFwhm((dLow + dHigh) / 2.0, dR, kResolutionPeakKeV) / XrayPhysics::kFwhmPerSigma;
    if (!(sigma > 0.0))
        return 0.0;
    double best = 0.0, bestEnergy = 0.0;
    double e = dLow;
    // Steps of 1 eV from dLow, with one sigma taken at the range's middle and lines summed
    // unweighted; the first strict maximum wins, and 0 results if no line is within 5 sigma.
    for (int step = 0; e <= dHigh && step < kMaxMaximumSteps; ++step, e += 0.001) {
        double sum = 0.0;
        for (const CLine& line : m_aLines) {
            const double d = e - line.Energy();
            if (line.Energy() > 0.0 && std::abs(d) <= 5.0 * sigma)
                sum += std::exp(-d * d / (2.0 * sigma * sigma));
        }
        if (sum > best) {
            best = sum;
            bestEnergy = e;
        }
    }
    return bestEnergy;
}

void CElement::FindPeakBounds(double& dLeft, double& dRight, double dLimit, int nChannels, double* pCounts,
                              const CEnergyScale& scale, double dR) const
{
    dLeft = dRight = 0.0;
    if (nChannels < 1 || !pCounts || !(scale.dGain > 0.0) || !std::isfinite(scale.dGain) ||
        !std::isfinite(scale.dZero) || !std::isfinite(scale.dQuad))
        return;
    // Three width-3 passes smooth the caller's counts in place before any channel is read.
    for (int pass = 0; pass < 3; ++pass)
        Smooth(nChannels, pCounts, 3);

    const int last = nChannels - 1;
    auto channelOf = [&](double energy) {
        // Bounded before the conversion so that a tiny gain cannot overflow long long.
        const double x = std::clamp(scale.ChannelOf(energy), -1e9, 1e9);
        return static_cast<long long>(x);
    };

    double winner = 0.0, bestScore = 0.0;
    bool haveWinner = false;
    for (int index : {kKa1, kLa1, kMa}) {
        const double e = m_aLines[index].Energy();
        // Lines above dLimit or below 0 are skipped, La1 and Ma also below 1 keV; the first line
        // kept is the fallback winner even outside the spectrum.
        if (!(e >= 0.0 && e <= dLimit) || (index != kKa1 && e < 1.0))
            continue;
        if (!haveWinner) {
            winner = e;
            haveWinner = true;
        }
        const double fwhm = DetectorFwhm(e, dR, kResolutionPeakKeV);
        const long long c = channelOf(e);
        if (c < 0 || c > last)
            continue;  // the line lies outside the spectrum: nothing to score
        const double width = scale.Width(static_cast<double>(c));
        // Search half width of three FWHM in channels; e.g. FWHM 0.15 keV on 0.01 keV channels
        // gives 45.
        const long long hw = width > 0.0 ? static_cast<long long>(std::min(3.0 * fwhm / width, 1e9)) : 0;
        const long long lo = std::max(c - hw, 0LL), hi = std::min(c + hw, static_cast<long long>(last));
        long long left = c, right = c;
        // Lowest count on each side within the half width, the nearest channel kept among equal
        // minima.
        for (long long j = c; j >= lo + 1; --j)
            if (pCounts[j] < pCounts[left]) left = j;
        for (long long j = c; j <= hi - 1; ++j)
            if (pCounts[j] < pCounts[right]) right = j;
        // Peak height over both side minima, times FWHM, over index + 1; e.g. counts 100 with
        // minima 20 and 30 give 150 x FWHM for Ka1, 25 x FWHM for La1.
        const double score = (2.0 * pCounts[c] - pCounts[left] - pCounts[right]) * fwhm / (index + 1);
        if (score > bestScore) {
            bestScore = score;
            winner = e;
        } else if (!(bestScore > 0.0) && pCounts[c] > 0.0) {
            winner = e;
        }
    }
    if (!(winner > 0.0))
        return;

    const double fwhm = DetectorFwhm(winner, dR, kResolutionPeakKeV);
    double lowEnergy = winner, highEnergy = winner;
    // The step is one channel's width at the winner, so the profile bounds move one channel at a
    // time.
    ProfileBounds(winner, scale.Width(std::max(scale.ChannelOf(winner), 0.0)), fwhm, lowEnergy, highEnergy);
    auto clampChannel = [&](double energy) {
        return static_cast<int>(std::clamp(channelOf(energy), 0LL, static_cast<long long>(last)));
    };
    const int centre = clampChannel(winner);
    int left = clampChannel(lowEnergy), right = clampChannel(highEnergy);
    // Counts without structure (no spectrum yet, or a flat one) show no valley to stop at: the window
    // is then the line's own, one FWHM either side (98 % of its counts), and not the whole line family,
    // whose Kb would take in the next element's Ka.
    const auto [low, high] = std::minmax_element(pCounts + left, pCounts + right + 1);
    if (*low == *high) {
        dLeft = scale.Energy(clampChannel(winner - fwhm));
        dRight = scale.Energy(clampChannel(winner + fwhm));
        return;
    }
    // Each bound moves inward to the lowest count between it and the centre, the outermost channel
    // kept among equal minima.
    for (int j = left; j < centre; ++j)
        if (pCounts[j] < pCounts[left]) left = j;
    for (int j = right; j > centre; --j)
        if (pCounts[j] < pCounts[right]) right = j;
    dLeft = scale.Energy(left);
    dRight = scale.Energy(right);
}
