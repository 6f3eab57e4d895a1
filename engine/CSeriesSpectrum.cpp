#include "engine/CSeriesSpectrum.h"

#include "physics/CEnergyScale.h"

#include "engine/CMaterial.h"
#include "engine/CMaterialSpectrum.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>

namespace {

using XrayPhysics::kSqrt2Pi;
using XrayPhysics::kFwhmPerSigma;
constexpr double kRegionThreshold = 0.0001;

// See CMaterialSpectrum: a difference of counts is real beyond three standard deviations.
constexpr double kSignificance = 3.0;

// A line is missing only when less than half of its tabulated share of the series' strongest line is
// there: an absorption edge of a matrix element between the two lines can take that much of one.
constexpr double kLineRatioTolerance = 0.5;

using XrayPhysics::kPhotoabsorptionExponent;
using XrayPhysics::kWeakLineShare;

// Local maxima are searched up to this share of the tube voltage.
constexpr double kSearchedVoltageShare = 0.9;

int Round(double x) { return static_cast<int>(std::floor(x + 0.5)); }

}  // namespace

void CSeriesSpectrum::Reset()
{
    m_model.clear();
    m_nDrawnFirst = kChannels;
    m_nDrawnLast = -1;
    m_peaks.clear();
    m_regions.clear();
    m_nPeakCount = 0;
    m_nStrongest = -1;
    m_dFwhm = -1.0;
    m_dSigma = 0.0;
    m_dScore = -1.0;
    m_dSeriesCorrelation = -1.0;
    m_dBonus = 0.0;
    m_dPenalty = 0.0;
    m_bAllRejected = false;
}

bool CSeriesSpectrum::Allocate(int nCount, double dValue)
{
    // The model is indexed over the full 2048 channels everywhere, so it is never made shorter.
    if (nCount < 1 || nCount > kChannels || HasSeries())
        return false;
    m_model.assign(kChannels, 0.0);
    std::fill(m_model.begin(), m_model.begin() + nCount, dValue);
    m_nDrawnFirst = 0;
    m_nDrawnLast = kChannels - 1;
    return true;
}

int CSeriesSpectrum::CalcSigma(double dEnergy, bool bForce)
{
    if (!m_pModel)
        return 0;
    if (bForce || m_dFwhm == -1.0) {
        m_dFwhm = m_pModel->GetWidthFactor() * m_pModel->Resolution(dEnergy);
        // In channels of the scale where the line lies: a curved scale's channels differ in width. A
        // slope <= 0 would give an infinite or negative width.
        const double slope = CEnergyScale{m_pModel->GetZero(), m_pModel->GetGain(), m_pModel->GetQuadratic()}.Width(
            std::max(0, m_pModel->ChannelOfEnergy(dEnergy)));
        m_dSigma = slope > 0.0 && std::isfinite(slope) ? m_dFwhm / (slope * kFwhmPerSigma) : 0.0;
    }
    if (m_dFwhm < 0.0 || !(m_dSigma > 0.0) || !std::isfinite(m_dSigma))
        return 0;
    return static_cast<int>(std::min(std::floor(10.0 * m_dSigma + 0.5), double(kMaxProfile)));
}

bool CSeriesSpectrum::Gaussian(double* pOut, int nCount, double dEnergy, double dArea) const
{
    if (!pOut || nCount < 1 || dEnergy < 0.0 || dArea < 0.0 || !m_pModel || m_dFwhm < 0.0 || !(m_dSigma > 0.0))
        return false;
    const double c = dArea / (kSqrt2Pi * m_dSigma);
    for (int i = 0; i < nCount; ++i)
        pOut[i] = c * std::exp(-double(i) * i / (2.0 * m_dSigma * m_dSigma));
    return true;
}

bool CSeriesSpectrum::GenerationSpectrumSeries(double dEnergy, double dIntensity, double /*dAmplitude*/)
{
    if (!m_pModel || !std::isfinite(dEnergy) || !std::isfinite(dIntensity))
        return false;
    const int c = m_pModel->ChannelOfEnergy(dEnergy);
    if (c < 0 || c >= m_pModel->RecordedChannels())
        return false;
    if (!HasSeries())
        m_model.assign(kChannels, 0.0);
    // Each line as wide as the detector resolves it at its own energy.
    const int n = CalcSigma(dEnergy, true);
    if (n == 0)
        return true;
    std::vector<double> g(n);
    if (!Gaussian(g.data(), n, dEnergy, dIntensity))
        return true;
    m_model[c] += g[0];
    for (int i = 1; i < n; ++i) {
        if (c + i < kChannels)
            m_model[c + i] += g[i];
        if (c - i >= 0)
            m_model[c - i] += g[i];
    }
    m_nDrawnFirst = std::min(m_nDrawnFirst, std::max(0, c - (n - 1)));
    m_nDrawnLast = std::max(m_nDrawnLast, std::min(kChannels - 1, c + (n - 1)));
    return true;
}

CSeriesSpectrum::Maximum CSeriesSpectrum::FindMaximum(const double* pValues, int nFirst, int nCount)
{
    Maximum m;
    if (!pValues || nFirst < 0 || nCount > kChannels)
        return m;
    for (int i = nFirst; i < nCount; ++i)
        if (m.nChannel < 0 || pValues[i] > m.dValue) {
            m.nChannel = i;
            m.dValue = pValues[i];
        }
    return m;
}

bool CSeriesSpectrum::FindRegions()
{
    if (!HasSeries() || !m_pModel)
        return false;
    CMaterialSpectrum::MovingAverage(3, m_model.data(), kChannels, m_nDrawnFirst, m_nDrawnLast + 1);
    // The three-channel mean leaves the channels more than two below the first drawn one as they were,
    // at +0; its rounding may stand anywhere above the last.
    int from = std::min(kChannels, std::max(0, m_nDrawnFirst - 2)), to = kChannels;
    m_nDrawnFirst = 0;
    m_nDrawnLast = kChannels - 1;
    m_regions.clear();
    // A model is zero (+0) but near its lines. Under a positive highest value every such channel is passed
    // over and none is a region's maximum: the walk needs only the channels from the first value that is
    // not +0 to the last.
    const auto zero = [](double v) { return v == 0.0 && !std::signbit(v); };
    while (from < to && zero(m_model[from]))
        ++from;
    while (to > from && zero(m_model[to - 1]))
        --to;
    double threshold = FindMaximum(m_model.data(), from, to).dValue;
    if (!(threshold > 0.0)) {
        from = 0;
        to = kChannels;
        threshold = FindMaximum(m_model.data(), 0, kChannels).dValue;
    }
    int ch = from;
    while (ch < to) {
        if (m_model[ch] <= kRegionThreshold * threshold) {
            ++ch;
            continue;
        }
        CSeriesPeak region;
        region.nFirst = ch;
        region.nMaxChannel = ch;
        region.dMax = m_model[ch];
        // A region still open at the last channel is closed there (end 2048) with its maximum.
        region.nEnd = kChannels;
        for (int k = ch; k < kChannels; ++k) {
            if (m_model[k] > region.dMax) {
                region.dMax = m_model[k];
                region.nMaxChannel = k;
            }
            if (m_model[k] < kRegionThreshold * region.dMax) {
                region.nEnd = k;
                break;
            }
        }
        threshold = region.dMax;
        const auto at = std::find_if(m_regions.begin(), m_regions.end(),
                                     [&](const CSeriesPeak& r) { return r.dMax < region.dMax; });
        m_regions.insert(at, region);
        ch = region.nEnd + 1;
    }
    for (int i = 0; i < static_cast<int>(m_regions.size()); ++i)
        m_regions[i].nPlace = i;
    return true;
}

void CSeriesSpectrum::CollectPeaks()
{
    for (const CSeriesPeak& region : m_regions) {
        const int first = std::clamp(region.nFirst, 0, kChannels - 1);
        const int end = std::clamp(region.nEnd, first, kChannels);
        const int peaksBefore = m_nPeakCount;
        bool rising = true;
        double previous = m_model[first];
        int left = first;
        for (int ch = first + 1; ch < end; ++ch) {
            const double v = m_model[ch];
            if (rising && v >= previous) {
                previous = v;
            } else if (rising) {
                rising = false;
                CSeriesModelPeak peak;
                peak.nChannel = ch;
                peak.dValue = v;
                peak.dSigma = m_pModel->FwhmChannels(ch) / kFwhmPerSigma;
                peak.nLocalMax = m_pModel->FindLocalMaxNear(ch, peak.dSigma);
                peak.bMatched = peak.nLocalMax >= 0;
                peak.dRatio = m_peaks.empty() || v == 0.0 ? 1.0 : m_peaks.front().dValue / v;
                peak.nLeft = left;
                peak.nRight = end;
                m_peaks.push_back(peak);
                ++m_nPeakCount;
            } else if (v > previous) {
                rising = true;
                m_peaks.back().nRight = ch;
                left = ch;
            } else {
                previous = v;
            }
        }
        // Only a peak of this region takes its end.
        if (m_nPeakCount > peaksBefore)
            m_peaks.back().nRight = end;
    }
}

void CSeriesSpectrum::MarkSumPeaks()
{
    const double* processed = m_pModel->GetProcessed();
    const double* corrected = m_pModel->GetCorrected();
    bool all = true;
    for (CSeriesModelPeak& p : m_peaks) {
        const int w = Round(0.6 * p.dSigma);
        double b = 0.0, c = 0.0;
        for (int i = std::max(0, p.nChannel - w); i < std::min(kChannels - 1, p.nChannel + w); ++i) {
            b += processed[i];
            c += corrected[i];
        }
        p.bSumPeak = b > 2.0 * c;
        all = all && p.bSumPeak;
    }
    if (all)
        for (CSeriesModelPeak& p : m_peaks)
            p.bMatched = false;
}

void CSeriesSpectrum::CheckAgainstReference()
{
    int kept = 0, reference = -1;
    for (int i = 0; i < static_cast<int>(m_peaks.size()); ++i) {
        const CSeriesModelPeak& p = m_peaks[i];
        if (!p.bMatched || p.bSumPeak)
            continue;
        ++kept;
        if (reference < 0 || p.dRatio < m_peaks[reference].dRatio)
            reference = i;
    }
    if (kept == 0) {
        m_dScore = 0.0;
        m_bAllRejected = true;
        for (CSeriesModelPeak& p : m_peaks)
            p.bRejected = true;
        return;
    }
    if (kept == static_cast<int>(m_peaks.size()))
        return;
    const CSeriesModelPeak& r = m_peaks[reference];
    const double* measured = m_pModel->GetMeasured();
    const double* processed = m_pModel->GetProcessed();
    const int rc = std::clamp(m_pModel->LocalMaxima().GetAt(r.nLocalMax).nChannel, 0, kChannels - 1);
    for (CSeriesModelPeak& p : m_peaks) {
        if (p.bMatched)
            continue;
        const double s = 0.6 * p.dSigma;
        const double e = p.dRatio != 0.0 ? r.dRatio / p.dRatio * measured[r.nChannel] : 0.0;
        const double limit = std::fabs(GaussSlope(e, s));
        const int w = Round(s);
        const double slope = std::fabs(
            GradientSpectr(measured, std::max(0, p.nChannel - w), std::min(kChannels - 1, p.nChannel + w)));
        if (slope > limit) {
            p.bSteep = true;
            p.bRejected = true;
        }
        // An unmatched line speaks against the element only when the counts its series predicts there
        // are missing: the processed spectrum at its place falls short of the predicted net height by more
        // than the line-ratio tolerance and the counting noise. A line hidden in the flank of a
        // stronger neighbour, or too weak to be seen, proves nothing ("fit failed").
        bool missing = false;
        if (p.dSigma > 0.0 && p.dRatio > 0.0 && r.dRatio / p.dRatio >= kWeakLineShare && p.nChannel >= 0 &&
            p.nChannel < kChannels) {
            const double scale = r.dRatio / p.dRatio;
            const double expected = scale * processed[rc];
            // At the line's own place: the model's top is the channel below the peak's, and a channel
            // either side of it allows for the calibration. Wider, a neighbour's flank would answer.
            double observed = 0.0;
            for (int j = std::max(0, p.nChannel - 2); j <= std::min(kChannels - 1, p.nChannel); ++j)
                observed = std::max(observed, processed[j]);
            const double noise = std::hypot(m_pModel->ProcessedNoise(p.nChannel), scale * m_pModel->ProcessedNoise(rc));
            missing = observed < (1.0 - kLineRatioTolerance) * expected - kSignificance * noise;
        }
        if (!missing) {
            p.bFitFailed = true;
            p.bRejected = true;
        }
    }
}

void CSeriesSpectrum::FindStrongestPeak()
{
    m_nStrongest = -1;
    const CMaterial* material = m_pModel->GetMaterial();
    const double top = kSearchedVoltageShare * material->GetVoltage();
    for (int i = 0; i < static_cast<int>(m_peaks.size()); ++i) {
        const CSeriesModelPeak& p = m_peaks[i];
        if (!(p.dSigma > 0.0) || m_pModel->EnergyOfChannel(p.nChannel) > top)
            continue;
        if (m_nStrongest < 0 || p.dValue > m_peaks[m_nStrongest].dValue)
            m_nStrongest = i;
    }
}

double CSeriesSpectrum::ExpectedHeight(int nPeak) const
{
    if (nPeak < 0 || nPeak >= static_cast<int>(m_peaks.size()) || !m_pModel)
        return 0.0;
    if (nPeak == m_nStrongest)
        return -1.0;
    if (m_nStrongest < 0)
        return 0.0;
    const CSeriesModelPeak& r = m_peaks[m_nStrongest];
    const CSeriesModelPeak& p = m_peaks[nPeak];
    // A strongest line without a peak of its own (in a neighbour's flank, or absent) predicts nothing.
    if (!(p.dRatio > 0.0) || !(r.dSigma > 0.0) || !r.bMatched || r.bSumPeak)
        return 0.0;
    // The peak at the strongest line's place bounds that line; the weaker line can be at most its
    // tabulated share of it, raised by the lower absorption of a line of higher energy on its way out
    // (photoelectric absorption falls as E^-2.7).
    const double* processed = m_pModel->GetProcessed();
    const int t = static_cast<int>(1.5 * r.dSigma + 0.5);
    double strongest = 0.0;
    for (int j = std::max(0, r.nChannel - t); j <= std::min(kChannels - 1, r.nChannel + t); ++j)
        strongest = std::max(strongest, processed[j]);
    const double er = m_pModel->EnergyOfChannel(r.nChannel), ep = m_pModel->EnergyOfChannel(p.nChannel);
    const double rise = er > 0.0 && ep > er ? std::pow(ep / er, kPhotoabsorptionExponent) : 1.0;
    return r.dRatio / p.dRatio * strongest * rise;
}

bool CSeriesSpectrum::SearchPeaks()
{
    if (!MatchPeaks())
        return false;
    CheckAgainstReference();
    CorrelationSeries();
    return true;
}

bool CSeriesSpectrum::MatchPeaks()
{
    if (!HasSeries() || !m_pModel || !m_pModel->GetMaterial())
        return false;
    m_nPeakCount = 0;
    m_peaks.clear();
    if (!(m_pModel->GetGain() > 0.0))
        return false;
    CollectPeaks();
    if (m_peaks.empty())
        return false;
    FindStrongestPeak();
    MarkSumPeaks();
    CorrelationCopySeries();
    return true;
}

void CSeriesSpectrum::PeakRange(const CSeriesModelPeak& peak, int& nLeft, int& nRight) const
{
    nLeft = peak.nLeft;
    nRight = peak.nRight;
    if (peak.bMatched && m_pModel) {
        const CLocalMaxItem& item = m_pModel->LocalMaxima().GetAt(peak.nLocalMax);
        nLeft = item.nLeft;
        nRight = item.nRight;
    }
}

bool CSeriesSpectrum::CorrelationCopySeries()
{
    if (!HasSeries() || !m_pModel)
        return false;
    const double limit = m_pModel->GetMaterial() ? m_pModel->GetMaterial()->GetCopyCorrelationLimit() : 0.0;
    for (CSeriesModelPeak& p : m_peaks) {
        int left = 0, right = 0;
        PeakRange(p, left, right);
        if (right == left)
            return false;
        p.dCorrelation = CMaterialSpectrum::RangeCorrelation(m_model.data(), m_pModel->GetProcessed(), left, right);
        if (p.dCorrelation < limit)
            p.bConfirmed = false;
    }
    return true;
}

void CSeriesSpectrum::CorrelationSeries()
{
    if (!HasSeries() || !m_pModel || !m_pModel->GetMaterial())
        return;
    const CMaterial& material = *m_pModel->GetMaterial();
    m_dScore = 0.0;
    std::vector<double> x(kChannels, 0.0);
    const double* processed = m_pModel->GetProcessed();
    for (const CSeriesModelPeak& p : m_peaks)
        for (int j = std::max(0, p.nLeft); j < std::min(p.nRight, kChannels); ++j)
            x[j] = processed[j];

    double b = 1.0;
    int c = 0;
    for (const CSeriesModelPeak& p : m_peaks) {
        if (!p.bMatched && !p.bFitFailed)
            b /= 4.0;
        if (p.bMatched)
            ++c;
        if (p.bMatched && p.bConfirmed)
            m_dScore += p.dCorrelation;
    }
    if (m_nSeriesKind > 0) {
        // An L or M series whose K shell is excited too answers for the K series as well.
        const CElement& element = material.Element(m_nElementIndex);
        const double edge = element.Edge(m_nSeriesKind == 2 ? 5 : 0)->GetEnergy();
        // An element whose K lines are not excited has no K series to answer for.
        const CSeriesSpectrum& k = m_pModel->Entry(m_nElementIndex).Series(0);
        if (edge < material.GetVoltage() && k.HasSeries())
            b *= k.GetPenaltyFactor();
    }
    m_dSeriesCorrelation = CMaterialSpectrum::Correlation(m_model.data(), x.data(), kChannels);
    m_dBonus = 0.0;
    if (m_dSeriesCorrelation > material.GetSeriesCorrelationLimit()) {
        m_dBonus = m_dSeriesCorrelation * m_dSeriesCorrelation * material.GetSeriesWeight() * c;
        m_dScore += m_dBonus;
    }
    m_dScore *= b;
    m_dPenalty = b;
}

double CSeriesSpectrum::GradientSpectr(const double* pValues, int nLeft, int nRight)
{
    if (!pValues || nRight <= nLeft || nLeft < 0 || nRight >= kChannels)
        return 0.0;
    return (pValues[nRight] - pValues[nLeft]) / (nRight - nLeft);
}

double CSeriesSpectrum::GaussSlope(double dArea, double dWidth)
{
    if (dWidth == 0.0)
        return 0.0;
    return std::exp(-0.5) * dArea / (dWidth * dWidth * kSqrt2Pi);
}

CSeriesMatch CSeriesSpectrum::FindByLocalMax(int nLocalMax) const
{
    for (int i = 0; i < static_cast<int>(m_peaks.size()); ++i) {
        const CSeriesModelPeak& p = m_peaks[i];
        if (p.bMatched && p.nLocalMax == nLocalMax)
            return {i, m_nSeriesKind, m_nElementIndex, p.dCorrelation, m_dScore};
    }
    return {};
}

bool CSeriesSpectrum::SetSeriesKind(int nKind)
{
    if (nKind < 0 || nKind > 2)
        return false;
    m_nSeriesKind = nKind;
    return true;
}

bool CSeriesSpectrum::SetElementIndex(int nIndex)
{
    if (nIndex < 0)
        return false;
    m_nElementIndex = nIndex;
    return true;
}
