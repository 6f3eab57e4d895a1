#include "engine/CMaterialSpectrum.h"

#include "physics/CEnergyScale.h"

#include "engine/CMaterial.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using XrayPhysics::kFwhmPerSigma;

// The search smooths the counts before their background is taken away with a Gaussian as wide as five
// passes of a three-channel mean (the shell's smoothing: a variance of 2/3 channel^2 each), which takes
// the counting noise of neighbouring channels down to 15 % of its variance...
constexpr double kNoiseSmoothingSigma = 1.8257418583505538;   // sqrt(5 * 2 / 3) channels
// ... but never wider than this share of the detector's standard deviation at the energy: the widest
// that leaves two equal lines more than one FWHM apart (as close as the detector resolves) a valley
// between them, which two equal Gaussians have only when more than two of their standard deviations apart:
// (FWHM / 2)^2 = sigma_line^2 + sigma_kernel^2. Fixed in channels alone, the smoothing merged Na, Mg
// and Al Ka (212 and 233 eV apart) on 40 eV channels.
const double kSmoothingShare = std::sqrt(kFwhmPerSigma * kFwhmPerSigma / 4.0 - 1.0);
// The kernel is cut at three of its standard deviations: the rest holds 0.3 % of its weight.
constexpr double kKernelReach = 3.0;

// A difference of counts is taken as real when it exceeds three of its standard deviations: a wiggle of
// pure noise passes in one case of about 700, less than once over the few hundred wiggles of a spectrum.
constexpr double kMaterialSignificance = 3.0;

// Pile-up: two photons closer in time than the pulse-pair resolution of the pulse processor make one
// event at the sum energy. One microsecond bounds that time for the processors of energy-dispersive
// detectors (their fast channels shape in 0.1-1 us), so a sum peak of lines with counts Ni and Nj in
// the live time t holds at most 2 * 1e-6 * Ni * Nj / t counts (half that for a line with itself).
constexpr double kMaxPileUpTime = 1e-6;   // s
// See PileUpTimeBound.
constexpr double kPileUpBoundFactor = 2.0;

// Weights of a Gaussian kernel at the offsets 0..reach, unnormalised; a width <= 0 keeps the channel.
std::vector<double> KernelHalf(double dSigma)
{
    if (!(dSigma > 0.0) || !std::isfinite(dSigma))
        return {1.0};
    const int reach = static_cast<int>(std::ceil(kKernelReach * dSigma));
    std::vector<double> w(reach + 1);
    for (int k = 0; k <= reach; ++k)
        w[k] = std::exp(-0.5 * k * k / (dSigma * dSigma));
    return w;
}

}  // namespace

CMaterialSpectrum::CMaterialSpectrum()
    : m_measured(kChannels, 0.0), m_processed(kChannels, 0.0), m_corrected(kChannels, 0.0)
{
}

CMaterialSpectrum* CMaterialSpectrum::Reset()
{
    for (CMaterialElement& e : m_entries)
        e.Clear();
    m_entries.clear();
    m_dWidthFactor = 1.0;
    m_dLineAmplitude = 1.0;
    m_dRefFwhm = 135.0;
    m_dRefEnergy = 5900.0;
    m_dFano = 0.1;
    m_dPairEnergy = 3.81;
    m_dGain = 0.02;
    m_dQuad = 0.0;
    m_dZero = -0.96;
    return this;
}

void CMaterialSpectrum::AddElementEntry(int nIndex)
{
    m_entries.emplace_back();
    CMaterialElement& entry = m_entries.back();
    entry.SetElementIndex(nIndex);
    // Moving entries keeps the series' link to this model, so every entry may be bound now.
    entry.Bind(this);
}

CMaterialElement& CMaterialSpectrum::Entry(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetEntryCount()) {
        m_spareEntry = CMaterialElement{};
        return m_spareEntry;
    }
    return m_entries[nIndex];
}

bool CMaterialSpectrum::SetWidthFactor(double d)
{
    if (!(d > 0.0) || !std::isfinite(d))
        return false;
    m_dWidthFactor = d;
    return true;
}

bool CMaterialSpectrum::SetResolution(double dReferenceEnergy, double dFwhm)
{
    if (!(dFwhm > 0.0) || !std::isfinite(dFwhm) || !(dReferenceEnergy > 0.0) || !std::isfinite(dReferenceEnergy))
        return false;
    m_dRefFwhm = 1000.0 * dFwhm;
    m_dRefEnergy = 1000.0 * dReferenceEnergy;
    return true;
}

bool CMaterialSpectrum::SetMeasured(const double* pValues, int n)
{
    if (!pValues || n < 1 || n > kChannels)
        return false;
    std::copy(pValues, pValues + n, m_measured.begin());
    std::fill(m_measured.begin() + n, m_measured.end(), 0.0);
    m_nRecorded = n;
    return true;
}

bool CMaterialSpectrum::SetCorrected(const double* pValues, int n)
{
    if (!pValues || n < 1 || n > kChannels)
        return false;
    std::copy(pValues, pValues + n, m_corrected.begin());
    return true;
}

bool CMaterialSpectrum::FindLocalMaxima(const double* pValues, int n)
{
    if (!pValues || n < 1 || n > kChannels || !m_pMaterial)
        return false;
    std::copy(pValues, pValues + n, m_processed.begin());
    const double top = 0.9 * m_pMaterial->GetVoltage();
    m_localMax.RemoveAll();
    std::vector<int> found;
    bool rising = true;
    for (int i = 1; i < n && EnergyOfChannel(i) <= top; ++i) {
        if (rising && m_processed[i] < m_processed[i - 1]) {
            found.push_back(i - 1);
            rising = false;
        } else if (!rising && m_processed[i] > m_processed[i - 1]) {
            rising = true;
        }
    }
    for (int channel : found) {
        auto item = std::make_unique<CLocalMaxItem>();
        item->nChannel = channel;
        int left = channel;
        while (left > 0 && m_processed[left - 1] <= m_processed[left] && m_processed[left - 1] > 0.0)
            --left;
        int right = channel;
        while (right < n - 1 && m_processed[right + 1] <= m_processed[right] && m_processed[right + 1] > 0.0)
            ++right;
        // The bound is the first channel where the descent fails (or the end of the spectrum).
        item->nLeft = left > 0 ? left - 1 : 0;
        item->nRight = right < n - 1 ? right + 1 : n - 1;
        const double value = m_processed[channel];
        int at = 0;
        while (at < m_localMax.GetSize() && !(m_processed[m_localMax.GetAt(at).nChannel] < value))
            ++at;
        m_localMax.InsertAt(at, std::move(item));
    }
    return true;
}

double CMaterialSpectrum::ProcessedNoise(int nChannel) const
{
    if (nChannel < 0 || nChannel >= kChannels)
        return 0.0;
    // The smoothed channel keeps the share of the Poisson variance under it that the sum of its
    // kernel's squared weights gives.
    const std::vector<double> w = KernelHalf(SmoothingSigma(nChannel));
    double sum = w[0], squares = w[0] * w[0];
    for (std::size_t k = 1; k < w.size(); ++k) {
        sum += 2.0 * w[k];
        squares += 2.0 * w[k] * w[k];
    }
    return std::sqrt(squares / (sum * sum) * std::max(0.0, m_measured[nChannel]));
}

double CMaterialSpectrum::SmoothingSigma(int nChannel) const
{
    // The resolution law holds from 1 keV on: below, the kernel keeps its width at 1 keV.
    const double fwhm = m_dWidthFactor * Resolution(std::clamp(EnergyOfChannel(nChannel), 1.0, 51.0));
    const double width = CEnergyScale{m_dZero, m_dGain, m_dQuad}.Width(nChannel);
    if (!(fwhm > 0.0) || !(width > 0.0))
        return 0.0;
    return std::min(kNoiseSmoothingSigma, kSmoothingShare * fwhm / (kFwhmPerSigma * width));
}

bool CMaterialSpectrum::SmoothForSearch(double* pValues, int n) const
{
    if (!pValues || n < 1 || n > kChannels)
        return false;
    const std::vector<double> counts(pValues, pValues + n);
    // The width is the same over long runs of channels (the cap holds wherever the detector is wide): a
    // kernel is weighed anew only where it changes.
    double sigma = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> w;
    for (int c = 0; c < n; ++c) {
        const double s = SmoothingSigma(c);
        if (!(s == sigma)) {
            sigma = s;
            w = KernelHalf(s);
        }
        const int reach = static_cast<int>(w.size()) - 1;
        // At the ends of the spectrum the kernel is cut and weighs what it still covers.
        double sum = 0.0, weight = 0.0;
        for (int j = std::max(0, c - reach); j <= std::min(n - 1, c + reach); ++j) {
            sum += w[std::abs(j - c)] * counts[j];
            weight += w[std::abs(j - c)];
        }
        pValues[c] = sum / weight;
    }
    return true;
}

double CMaterialSpectrum::FwhmChannels(int nChannel) const
{
    const double fwhm = Resolution(EnergyOfChannel(nChannel));
    const double width = CEnergyScale{m_dZero, m_dGain, m_dQuad}.Width(nChannel);
    return fwhm > 0.0 && width > 0.0 ? fwhm / width : 0.0;
}

int CMaterialSpectrum::RemoveInsignificantMaxima()
{
    // A maximum stands out when it rises above the higher of its two valleys by more than the noise of
    // that difference: a wiggle of the counting noise, or a rest of the background removal, does not.
    int removed = 0;
    for (int i = 0; i < m_localMax.GetSize();) {
        const CLocalMaxItem& item = m_localMax.GetAt(i);
        const int c = item.nChannel;
        int valley = c;
        double floor = -std::numeric_limits<double>::infinity();
        // Counting noise splits a peak's top into maxima a few channels apart, with a dip between them
        // that is no valley: each side's valley is sought over at least the detector's FWHM, the
        // distance at which it resolves two peaks.
        const int w = static_cast<int>(FwhmChannels(c) + 0.5);
        const std::pair<int, int> sides[] = {{std::max(0, std::min(item.nLeft, c - w)), c},
                                             {c, std::min(kChannels - 1, std::max(item.nRight, c + w))}};
        for (const auto& [from, to] : sides) {
            int lowest = c;
            for (int j = from; j <= to; ++j)
                if (m_processed[j] < m_processed[lowest])
                    lowest = j;
            if (m_processed[lowest] > floor) {
                floor = m_processed[lowest];
                valley = lowest;
            }
        }
        const double rise = m_processed[c] - floor;
        const double noise = std::hypot(ProcessedNoise(c), ProcessedNoise(valley));
        if (rise > 0.0 && rise >= kMaterialSignificance * noise) {
            ++i;
        } else {
            m_localMax.RemoveAt(i);
            ++removed;
        }
    }
    return removed;
}

int CMaterialSpectrum::RemoveArtefactMaxima(double dLiveTime)
{
    struct Peak {
        int nChannel;
        double dEnergy, dSigma, dArea, dGross;
    };
    const int n = m_localMax.GetSize();
    std::vector<Peak> peaks(n);
    for (int i = 0; i < n; ++i) {
        const int c = m_localMax.GetAt(i).nChannel;
        const double fwhm = FwhmChannels(c);
        const int w = static_cast<int>(fwhm + 0.5);
        // Net and gross counts within one FWHM either side: the whole of a Gaussian peak.
        double area = 0.0, gross = 0.0;
        for (int j = std::max(0, c - w); j <= std::min(kChannels - 1, c + w); ++j) {
            area += m_processed[j];
            gross += std::max(0.0, m_measured[j]);
        }
        peaks[i] = {c, EnergyOfChannel(c), fwhm / kFwhmPerSigma, area, gross};
    }
    // Within the distance at which a line is matched to a maximum.
    const auto near = [this](double dEnergy, int nChannel, double dSigma) {
        const int t = static_cast<int>(1.5 * dSigma + 0.5);
        const int c = ChannelOfEnergy(dEnergy);
        return c >= 0 && std::abs(c - nChannel) <= t;
    };
    const auto strongest = std::max_element(peaks.begin(), peaks.end(),
                                            [](const Peak& a, const Peak& b) { return a.dArea < b.dArea; });
    const double pileUpTime = strongest == peaks.end() ? kMaxPileUpTime
                                                       : PileUpTimeBound(strongest->nChannel, strongest->dArea, dLiveTime);
    std::vector<char> artefact(n, 0);
    for (int k = 0; k < n; ++k) {
        const Peak& p = peaks[k];
        if (!(p.dSigma > 0.0))
            continue;
        const double margin = kMaterialSignificance * std::sqrt(p.dGross);
        for (int i = 0; i < n && !artefact[k]; ++i) {
            const Peak& a = peaks[i];
            if (i == k || !(a.dArea > p.dArea) || !(a.dSigma > 0.0))
                continue;
            const double escapeShare = XrayPhysics::SiliconEscapeFraction(a.dEnergy);
            if (escapeShare > 0.0 && near(a.dEnergy - XrayPhysics::kSiliconEscapeKeV, p.nChannel, p.dSigma)) {
                // The search's spectrum has the modelled share taken away already: only the rest of
                // what the crystal and geometry may give is left at the escape's place.
                const double escape = (XrayPhysics::kEscapeFractionMargin - 1.0) * escapeShare * a.dArea;
                if (p.dArea <= escape + margin)
                    artefact[k] = 1;
            }
            if (!(dLiveTime > 0.0))
                continue;
            for (int j = i; j < n && !artefact[k]; ++j) {
                const Peak& b = peaks[j];
                if (j == k || !(b.dArea > p.dArea) || !(b.dSigma > 0.0))
                    continue;
                // A sum peak is as wide as its two parents together.
                if (!near(a.dEnergy + b.dEnergy, p.nChannel, std::hypot(a.dSigma, b.dSigma)))
                    continue;
                const double pileUp = (i == j ? 1.0 : 2.0) * pileUpTime * a.dArea * b.dArea / dLiveTime;
                if (p.dArea <= pileUp + margin)
                    artefact[k] = 1;
            }
        }
    }
    int removed = 0;
    for (int k = n - 1; k >= 0; --k)
        if (artefact[k]) {
            m_localMax.RemoveAt(k);
            ++removed;
        }
    return removed;
}

// The strongest peak piles up with itself more than any pair does with it: its sum peak, at twice its
// energy, holds time * N^2 / t counts. What the spectrum shows there, with the counting margin, bounds
// the pulse-pair resolution time of this measurement. The net counts of peaks wider than the detector's
// (the scattered lines) are clipped by the background removal, which understates what they pile up:
// the bound is taken twice over.
double CMaterialSpectrum::PileUpTimeBound(int nChannel, double dArea, double dLiveTime) const
{
    const int sum = ChannelOfEnergy(2.0 * EnergyOfChannel(nChannel));
    // A sum peak is as wide as its two parents together.
    const int w = static_cast<int>(std::sqrt(2.0) * FwhmChannels(nChannel) + 0.5);
    if (!(dLiveTime > 0.0) || !(dArea > 0.0) || sum < 0 || w < 1 || sum + w >= kChannels)
        return kMaxPileUpTime;
    double net = 0.0, gross = 0.0;
    for (int j = sum - w; j <= sum + w; ++j) {
        net += m_processed[j];
        gross += std::max(0.0, m_measured[j]);
    }
    const double selfSum = std::max(0.0, net) + kMaterialSignificance * std::sqrt(gross);
    return std::min(kMaxPileUpTime, kPileUpBoundFactor * selfSum * dLiveTime / (dArea * dArea));
}

int CMaterialSpectrum::FindLocalMaxNear(int nChannel, double dWidth) const
{
    if (!std::isfinite(dWidth))
        return -1;
    const int t = static_cast<int>(std::clamp(1.5 * dWidth + 0.5, -1.0, double(kChannels)));
    for (int i = 0; i < m_localMax.GetSize(); ++i) {
        const int c = m_localMax.GetAt(i).nChannel;
        if (c >= nChannel - t && c <= nChannel + t)
            return i;
    }
    return -1;
}

double CMaterialSpectrum::EnergyOfChannel(double x) const { return CEnergyScale{m_dZero, m_dGain, m_dQuad}.Energy(x); }

int CMaterialSpectrum::ChannelOfEnergy(double dEnergy) const
{
    const double x = CEnergyScale{m_dZero, m_dGain, m_dQuad}.ChannelOf(dEnergy);
    // Far outside the scale (or not a number) is no channel at all; the bound keeps the cast defined.
    if (!std::isfinite(x) || std::fabs(x) > 1e9)
        return -1;
    return static_cast<int>(x + 0.5);
}

double CMaterialSpectrum::Resolution(double dEnergy) const
{
    if (!(dEnergy >= 1.0 && dEnergy <= 51.0))
        return -1.0;
    const double r = m_dFano * 5.5696 * m_dPairEnergy * (1000.0 * dEnergy - m_dRefEnergy) + m_dRefFwhm * m_dRefFwhm;
    return r > 0.0 ? std::sqrt(r) / 1000.0 : -1.0;
}

bool CMaterialSpectrum::MovingAverage(int nWindow, double* pValues, int n)
{
    return MovingAverage(nWindow, pValues, n, 0, n);
}

bool CMaterialSpectrum::MovingAverage(int nWindow, double* pValues, int n, int nFrom, int nTo)
{
    if (!pValues || n < kChannels)
        return false;
    const int h = std::max(0, (nWindow - 1) / 2);
    if (h == 0 || 2 * h >= n)
        return true;
    // A model is zero (+0) but near its lines. Where the window holds only such zeros, the running sum
    // stays +0 and every average is what it replaces; past the last value that is not, the sum takes
    // + 0 once and then stands, whatever rounding it kept: both runs are skipped, each result as the full
    // walk gives it.
    const auto zero = [](double v) { return v == 0.0 && !std::signbit(v); };
    const int to = std::clamp(nTo, 0, n);
    int nonzero = std::clamp(nFrom, 0, to);
    while (nonzero < to && zero(pValues[nonzero]))
        ++nonzero;
    if (nonzero == to)
        return true;
    int lastNonzero = to - 1;
    while (zero(pValues[lastNonzero]))
        --lastNonzero;
    // In place: the last h + 1 values replaced are kept until the window leaves them.
    std::vector<double> passed(h + 1);
    int j = std::max(h, nonzero - h - 1);
    int slot = (j - h) % (h + 1);   // the slot of channel j - h
    double sum = 0.0;
    for (int k = j - h; k <= j + h; ++k)
        sum += pValues[k];
    const int standing = lastNonzero + h + 2;   // the sum stands from here on
    for (; j + h + 1 < n && j < standing; ++j) {
        passed[slot] = pValues[j];
        pValues[j] = sum / (2 * h + 1);
        slot = slot == h ? 0 : slot + 1;   // the slot of channel j - h, once replaced
        sum += pValues[j + h + 1] - (j < 2 * h ? pValues[j - h] : passed[slot]);
    }
    for (; j + h + 1 < n; ++j)
        pValues[j] = sum / (2 * h + 1);
    pValues[j] = sum / (2 * h + 1);
    return true;
}

double CMaterialSpectrum::Mean(const double* p, int n)
{
    if (!p || n <= 0)
        return 0.0;
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += p[i];
    return s / n;
}

double CMaterialSpectrum::Correlation(const double* a, const double* b, int n)
{
    if (!a || !b || n <= 0)
        return 0.0;
    // Each sum in channel order, the independent ones side by side.
    double suma = 0.0, sumb = 0.0;
    for (int i = 0; i < n; ++i) {
        suma += a[i];
        sumb += b[i];
    }
    const double ma = suma / n, mb = sumb / n;
    double saa = 0.0, sbb = 0.0, sab = 0.0;
    for (int i = 0; i < n; ++i) {
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
        sab += (a[i] - ma) * (b[i] - mb);
    }
    const double sa = std::sqrt(saa / n), sb = std::sqrt(sbb / n);
    if (sa == 0.0 || sb == 0.0)
        return -2.0;
    const double r = sab / n / (sa * sb);
    // Values near the double range overflow the sums; such a pair correlates as a constant one.
    return std::isfinite(r) ? r : -2.0;
}

double CMaterialSpectrum::RangeCorrelation(const double* pModel, const double* pMeasured, int nFrom, int nTo)
{
    if (!pModel || !pMeasured || nFrom >= nTo || nFrom < 0 || nTo >= kChannels)
        return 0.0;
    double maxModel = 0.0, maxMeasured = 0.0;
    for (int i = nFrom; i < nTo; ++i) {
        maxModel = std::max(maxModel, pModel[i]);
        maxMeasured = std::max(maxMeasured, pMeasured[i]);
    }
    if (maxModel == 0.0)
        return 0.0;
    const int n = nTo - nFrom;
    std::vector<double> scaled(n);
    for (int i = 0; i < n; ++i)
        scaled[i] = pModel[nFrom + i] * maxMeasured / maxModel;
    return Correlation(scaled.data(), pMeasured + nFrom, n);
}

void CMaterialSpectrum::BuildModel()
{
    for (CMaterialElement& e : m_entries)
        e.AddLines();
    for (CMaterialElement& e : m_entries)
        e.PrepareSeries();
    for (CMaterialElement& e : m_entries)
        e.SearchSeries();
    for (CMaterialElement& e : m_entries)
        e.SumScores();
}

void CMaterialSpectrum::MatchModel()
{
    for (CMaterialElement& e : m_entries)
        e.MatchPrincipal();
}
