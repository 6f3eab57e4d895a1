#include "engine/CMaterialSpectrum.h"

#include "engine/CMaterial.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Passes of the disambiguation; each pass leaves its local maximum with at most one candidate.
constexpr int kMaxResolvePasses = 10000;

// The processed spectrum is smoothed by five passes of a three-channel mean before its background is
// taken away: a channel keeps 15 % of the Poisson variance of the measured counts under it.
constexpr double kSmoothedVariance = 0.152;

// A difference of counts is taken as real when it exceeds three of its standard deviations: a wiggle of
// pure noise passes in one case of about 700, less than once over the few hundred wiggles of a spectrum.
constexpr double kSignificance = 3.0;

// Two models fit a peak equally well when their correlations with it differ by less than this: the
// counting noise of a peak a few hundred counts high moves its correlation with a fixed shape by a few
// hundredths, a line 50 eV off the peak lowers it by several tenths.
constexpr double kPeakFitMargin = 0.1;

// Pile-up: two photons closer in time than the pulse-pair resolution of the pulse processor make one
// event at the sum energy. One microsecond bounds that time for the processors of energy-dispersive
// detectors (their fast channels shape in 0.1-1 us), so a sum peak of lines with counts Ni and Nj in
// the live time t holds at most 2 * 1e-6 * Ni * Nj / t counts (half that for a line with itself).
constexpr double kMaxPileUpTime = 1e-6;   // s

using XrayPhysics::kFwhmPerSigma;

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

bool CMaterialSpectrum::SetMeasured(const double* pValues, int n)
{
    if (!pValues || n < 1 || n > kChannels)
        return false;
    std::copy(pValues, pValues + n, m_measured.begin());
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

bool CMaterialSpectrum::AddCandidate(int nLocalMax, const CPeakCandidate& candidate)
{
    if (nLocalMax < 0 || nLocalMax >= m_localMax.GetSize())
        return false;
    m_localMax.GetAt(nLocalMax).AddCandidate(candidate);
    return true;
}

double CMaterialSpectrum::ProcessedNoise(int nChannel) const
{
    if (nChannel < 0 || nChannel >= kChannels)
        return 0.0;
    return std::sqrt(kSmoothedVariance * std::max(0.0, m_measured[nChannel]));
}

double CMaterialSpectrum::FwhmChannels(int nChannel) const
{
    const double fwhm = Resolution(EnergyOfChannel(nChannel));
    return fwhm > 0.0 && m_dGain > 0.0 ? fwhm / m_dGain : 0.0;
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
        const std::pair<int, int> sides[] = {{std::max(0, item.nLeft), c}, {c, std::min(kChannels - 1, item.nRight)}};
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
        if (rise > 0.0 && rise >= kSignificance * noise) {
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
    std::vector<char> artefact(n, 0);
    for (int k = 0; k < n; ++k) {
        const Peak& p = peaks[k];
        if (!(p.dSigma > 0.0))
            continue;
        const double margin = kSignificance * std::sqrt(p.dGross);
        for (int i = 0; i < n && !artefact[k]; ++i) {
            const Peak& a = peaks[i];
            if (i == k || !(a.dArea > p.dArea) || !(a.dSigma > 0.0))
                continue;
            const double escapeShare = XrayPhysics::SiliconEscapeFraction(a.dEnergy);
            if (escapeShare > 0.0 && near(a.dEnergy - XrayPhysics::kSiliconEscapeKeV, p.nChannel, p.dSigma)) {
                const double escape = XrayPhysics::kEscapeFractionMargin * escapeShare * a.dArea;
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
                const double pileUp = (i == j ? 1.0 : 2.0) * kMaxPileUpTime * a.dArea * b.dArea / dLiveTime;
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

double CMaterialSpectrum::EnergyOfChannel(double x) const { return m_dGain * x + m_dZero + m_dQuad * x * x; }

int CMaterialSpectrum::ChannelOfEnergy(double dEnergy) const
{
    if (m_dGain == 0.0)
        return 0;
    double x = 0.0;
    if (m_dQuad == 0.0) {
        x = (dEnergy - m_dZero) / m_dGain;
    } else {
        const double d = m_dGain * m_dGain + 4.0 * m_dQuad * (dEnergy - m_dZero);
        if (d < 0.0)
            return 0;
        x = (std::sqrt(d) - m_dGain) / (2.0 * m_dQuad);
    }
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
    if (!pValues || n < kChannels)
        return false;
    const int h = std::max(0, (nWindow - 1) / 2);
    if (h == 0 || 2 * h >= n)
        return true;
    std::vector<double> out(pValues, pValues + n);
    double sum = 0.0;
    for (int k = 0; k <= 2 * h; ++k)
        sum += pValues[k];
    for (int j = h; j < n - h; ++j) {
        out[j] = sum / (2 * h + 1);
        if (j + h + 1 < n)
            sum += pValues[j + h + 1] - pValues[j - h];
    }
    std::copy(out.begin(), out.end(), pValues);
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

double CMaterialSpectrum::StdDev(const double* p, int n)
{
    if (!p || n <= 0)
        return 0.0;
    const double m = Mean(p, n);
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (p[i] - m) * (p[i] - m);
    return std::sqrt(s / n);
}

double CMaterialSpectrum::Covariance(const double* a, const double* b, int n)
{
    if (!a || !b || n <= 0)
        return 0.0;
    const double ma = Mean(a, n), mb = Mean(b, n);
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += (a[i] - ma) * (b[i] - mb);
    return s / n;
}

double CMaterialSpectrum::Correlation(const double* a, const double* b, int n)
{
    if (!a || !b || n <= 0)
        return 0.0;
    const double sa = StdDev(a, n), sb = StdDev(b, n);
    if (sa == 0.0 || sb == 0.0)
        return -2.0;
    const double r = Covariance(a, b, n) / (sa * sb);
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

int CMaterialSpectrum::Sweep()
{
    const double limit = m_pMaterial ? m_pMaterial->GetCandidateLimit() : CMaterial::kDefaultCandidateLimit;
    int removed = 0;
    for (int i = 0; i < m_localMax.GetSize();) {
        CLocalMaxItem& item = m_localMax.GetAt(i);
        for (int k = item.CandidateCount() - 1; k >= 0; --k)
            if (item.aElementScore[k] < limit)
                item.RemoveCandidate(k);
        if (item.CandidateCount() == 0) {
            m_localMax.RemoveAt(i);
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

void CMaterialSpectrum::RemoveAndSubtract(CLocalMaxItem& item, int nCandidate)
{
    const Removed r{item.aZ[nCandidate], item.aSeries[nCandidate], item.aPeakScore[nCandidate],
                    item.aCorrelationTerm[nCandidate], item.aSeriesFactor[nCandidate]};
    item.RemoveCandidate(nCandidate);
    // A peak that was not confirmed added nothing to its series' score: losing it takes nothing away.
    const double copyLimit =
        m_pMaterial ? m_pMaterial->GetCopyCorrelationLimit() : CMaterial::kDefaultCopyCorrelationLimit;
    const double a = r.dCorrelationTerm != 0.0 ? r.dSeriesFactor * r.dCorrelationTerm * r.dPeakScore
                     : r.dPeakScore >= copyLimit ? r.dSeriesFactor * r.dPeakScore
                                                 : 0.0;
    for (int i = 0; i < m_localMax.GetSize(); ++i) {
        CLocalMaxItem& other = m_localMax.GetAt(i);
        for (int k = 0; k < other.CandidateCount(); ++k) {
            if (other.aZ[k] != r.nZ)
                continue;
            other.aElementScore[k] -= a;
            if (other.aSeries[k] == r.nSeries)
                other.aSeriesScore[k] -= a;
        }
    }
    Sweep();
}

int CMaterialSpectrum::BestAmbiguous() const
{
    int best = -1;
    double bestScore = 0.0;
    for (int i = 0; i < m_localMax.GetSize(); ++i) {
        const CLocalMaxItem& item = m_localMax.GetAt(i);
        if (item.CandidateCount() < 2)
            continue;
        for (double s : item.aSeriesScore)
            if (s > bestScore) {
                bestScore = s;
                best = i;
            }
    }
    return best;
}

int CMaterialSpectrum::ChooseCandidate(const CLocalMaxItem& item) const
{
    // Among the candidates that pass the test and whose model fits the peak, the one with the best
    // evidence (first on ties).
    const auto best = [&item](auto&& pass, auto&& better) {
        int kept = -1;
        for (int k = 0; k < item.CandidateCount(); ++k)
            if (item.aPeakScore[k] > 0.5 && item.aSeriesScore[k] > 0.0 && pass(k) && (kept < 0 || better(k, kept)))
                kept = k;
        return kept;
    };
    const auto bySeries = [&item](int a, int b) { return item.aSeriesScore[a] > item.aSeriesScore[b]; };
    // A weak line takes the peak when the counts at its series' strongest line bound it above the
    // peak's height: nothing is left over for another element. Its series score weighs the evidence.
    const int c = item.nChannel;
    const double height = c >= 0 && c < kChannels ? m_processed[c] : 0.0;
    const double noise = kSignificance * ProcessedNoise(c);
    const int explained =
        best([&](int k) { return item.aExpected[k] >= 0.0 && height <= item.aExpected[k] + noise; }, bySeries);
    if (explained >= 0)
        return explained;
    // Otherwise an element whose strongest line this is takes it: among those whose model fits the
    // peak about as well as the best of them, the element that the rest of the spectrum confirms most.
    // An element whose principal line has no peak is confirmed by nothing: its series alone counts,
    // below any confirmed element.
    double bestFit = -std::numeric_limits<double>::infinity();
    for (int k = 0; k < item.CandidateCount(); ++k)
        if (item.aExpected[k] < 0.0 && item.aSeriesScore[k] > 0.0)
            bestFit = std::max(bestFit, item.aPeakScore[k]);
    const auto byConfirmation = [&item](int a, int b) {
        if ((item.aReportable[a] != 0) != (item.aReportable[b] != 0))
            return item.aReportable[a] != 0;
        return item.aReportable[a] ? item.aElementScore[a] > item.aElementScore[b]
                                   : item.aSeriesScore[a] > item.aSeriesScore[b];
    };
    const int strongest = best(
        [&](int k) { return item.aExpected[k] < 0.0 && item.aPeakScore[k] >= bestFit - kPeakFitMargin; },
        byConfirmation);
    if (strongest >= 0)
        return strongest;
    return best([](int) { return true; }, bySeries);
}

void CMaterialSpectrum::ResolveAmbiguity(CLocalMaxItem* pItem)
{
    const int kept = ChooseCandidate(*pItem);
    // The kept candidate is known by its element and series: sweeps may reorder nothing but remove any.
    const int keptZ = kept >= 0 ? pItem->aZ[kept] : -1;
    const int keptSeries = kept >= 0 ? pItem->aSeries[kept] : -1;
    // Every removal shortens the item (or removes it from the list), so this ends within its size.
    for (int guard = pItem->CandidateCount(); guard > 0; --guard) {
        if (m_localMax.IndexOf(pItem) < 0)
            return;
        int victim = -1;
        for (int k = 0; k < pItem->CandidateCount() && victim < 0; ++k)
            if (pItem->aZ[k] != keptZ || pItem->aSeries[k] != keptSeries)
                victim = k;
        if (victim < 0)
            return;
        RemoveAndSubtract(*pItem, victim);
    }
}

int CMaterialSpectrum::ClearListLocakMax(bool bResolve, int /*nMode*/)
{
    const int sizeBefore = m_localMax.GetSize();
    Sweep();
    if (!bResolve)
        return sizeBefore - m_localMax.GetSize();
    for (int pass = 0; pass < kMaxResolvePasses; ++pass) {
        // The highest local maximum is resolved like any other.
        const int best = BestAmbiguous();
        if (best < 0)
            break;
        ResolveAmbiguity(&m_localMax.GetAt(best));
    }
    // An item emptied of every candidate (none qualified to stay) leaves the list too.
    Sweep();
    return sizeBefore - m_localMax.GetSize();
}

bool CMaterialSpectrum::ReportFound(std::vector<CFoundElement>& found) const
{
    for (int i = 0; i < m_localMax.GetSize(); ++i) {
        const CLocalMaxItem& item = m_localMax.GetAt(i);
        if (item.CandidateCount() == 0)
            return false;
        // An element is reported from the peak of its principal line (the strongest line of its
        // deepest excited shell) when that peak is left to it: other lines alone prove nothing.
        if (item.CandidateCount() > 1 || item.aReportable[0] != 2)
            continue;
        const int z = item.aZ[0];
        if (std::any_of(found.begin(), found.end(), [z](const CFoundElement& f) { return f.nZ == z; }))
            continue;
        CElement element;
        element.Initialize(z);
        found.push_back({z, std::string(element.Symbol()), item.aElementScore[0], 0});
    }
    return true;
}
