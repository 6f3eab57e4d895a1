#include "physics/CSpectrumItem.h"

#include "physics/CDigitalFilter.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

static_assert(sizeof(CSpectrumItem) == sizeof(CSpectrumData));
static_assert(std::is_standard_layout_v<CSpectrumItem>);

namespace {

constexpr int N = CSpectrumItem::kChannels;
// FWHM (keV) at Mn Ka of the detector the filters and the resolution check assume.
constexpr double kNominalFwhm = 0.135;

double Finite(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

float ToChannel(double value)
{
    if (std::isnan(value))
        return 0.0f;
    return static_cast<float>(std::clamp(value, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

bool InRange(int channel)
{
    return channel >= 0 && channel < N;
}

} // namespace

CSpectrumItem::CSpectrumItem()
{
    std::memset(static_cast<CSpectrumData*>(this), 0, sizeof(CSpectrumData));
    Init();
}

CSpectrumItem::CSpectrumItem(const CSpectrumItem& other)
{
    std::memset(static_cast<CSpectrumData*>(this), 0, sizeof(CSpectrumData));
    CopyFields(other);
}

CSpectrumItem& CSpectrumItem::operator=(const CSpectrumItem& other)
{
    if (this != &other)
        CopyFields(other);
    return *this;
}

void CSpectrumItem::CopyFields(const CSpectrumItem& o)
{
    // Bytes 0..272 minus the pad words, then the channels; the reserved block 273..383, the
    // reserved byte at 8576 and the pads stay as the target had them.
    m_nMode = o.m_nMode;
    m_nTube = o.m_nTube;
    m_dVoltage = o.m_dVoltage;
    m_dValueA = o.m_dValueA;
    m_dValueB = o.m_dValueB;
    m_dCurrent = o.m_dCurrent;
    m_dValueC = o.m_dValueC;
    m_dValueD = o.m_dValueD;
    m_nFilter = o.m_nFilter;
    m_nFilterZ = o.m_nFilterZ;
    std::memcpy(m_szFilterSymbol, o.m_szFilterSymbol, sizeof m_szFilterSymbol);
    m_dFilterThickness = o.m_dFilterThickness;
    m_nAtmosphere = o.m_nAtmosphere;
    m_dValueE = o.m_dValueE;
    m_dValueF = o.m_dValueF;
    m_nCountRate = o.m_nCountRate;
    m_dRealTime = o.m_dRealTime;
    m_dLiveTime = o.m_dLiveTime;
    m_nValueH = o.m_nValueH;
    m_nRange = o.m_nRange;
    std::memcpy(m_dValuesItoM, o.m_dValuesItoM, sizeof m_dValuesItoM);
    m_nValueN = o.m_nValueN;
    std::memcpy(m_dValuesOtoT, o.m_dValuesOtoT, sizeof m_dValuesOtoT);
    m_nChannels = o.m_nChannels;
    m_dZero = o.m_dZero;
    m_dGain = o.m_dGain;
    m_dQuad = o.m_dQuad;
    m_dDeadTime = o.m_dDeadTime;
    m_nFlags = o.m_nFlags;
    std::memcpy(m_fCounts, o.m_fCounts, sizeof m_fCounts);
}

void CSpectrumItem::Init()
{
    const double realTime = m_dRealTime;   // kept: the measuring side owns it
    const double zero = 0.0;
    m_nMode = m_nTube = 0;
    m_dVoltage = m_dValueA = m_dValueB = m_dCurrent = m_dValueC = m_dValueD = zero;
    m_nFilter = m_nFilterZ = 0;
    std::memset(m_szFilterSymbol, 0, sizeof m_szFilterSymbol);
    m_dFilterThickness = zero;
    m_nAtmosphere = 0;
    m_dValueE = m_dValueF = zero;
    m_nCountRate = 0;
    m_dLiveTime = zero;
    m_nValueH = m_nRange = 0;
    std::fill(std::begin(m_dValuesItoM), std::end(m_dValuesItoM), zero);
    m_nValueN = 0;
    std::fill(std::begin(m_dValuesOtoT), std::end(m_dValuesOtoT), zero);
    m_nChannels = N;
    m_dZero = 0.0;
    m_dGain = 0.01;
    m_dQuad = 0.0;
    m_dDeadTime = 0.0;
    m_nFlags = 0;
    std::fill(std::begin(m_fCounts), std::end(m_fCounts), 0.0f);
    m_reserved8576 = 0;
    m_dRealTime = realTime;
}

double CSpectrumItem::Zero() const { return Finite(m_dZero); }
double CSpectrumItem::Gain() const { return Finite(m_dGain); }
double CSpectrumItem::Quad() const { return Finite(m_dQuad); }
double CSpectrumItem::LiveTime() const { return Finite(m_dLiveTime); }
double CSpectrumItem::DeadTime() const { return Finite(m_dDeadTime); }

int CSpectrumItem::LastChannel() const
{
    return std::clamp(m_nChannels, 0, N) - 1;
}

double CSpectrumItem::Energy(int nChannel) const
{
    return Energy(static_cast<double>(nChannel));
}

double CSpectrumItem::Energy(double ch) const
{
    return Scale().Energy(ch);
}

int CSpectrumItem::Channel(double dEnergy) const
{
    return Scale().Channel(dEnergy);
}

CSpectrumItem::Channels CSpectrumItem::ReadCounts() const
{
    Channels values{};
    for (int i = 0; i < N; ++i)
        values[i] = Finite(m_fCounts[i]);
    return values;
}

void CSpectrumItem::WriteCounts(const Channels& values)
{
    for (int i = 0; i < N; ++i)
        m_fCounts[i] = ToChannel(values[i]);
}

void CSpectrumItem::ClearOutside(int nFirst, int nLast)
{
    const int first = std::clamp(nFirst, 0, N);
    for (int i = 0; i < first; ++i)
        m_fCounts[i] = 0.0f;
    for (int i = std::max(nLast, 0); i < N; ++i)
        m_fCounts[i] = 0.0f;
}

void CSpectrumItem::SmoothInPlace(Channels& values, int nWidth)
{
    if (nWidth < 1)
        return;
    const int h = (nWidth - 1) / 2;
    if (h == 0 || 2 * h >= N)
        return;
    const Channels before = values;
    for (int i = h; i <= N - 1 - h; ++i) {
        double sum = 0.0;
        for (int j = i - h; j <= i + h; ++j)
            sum += before[j];
        values[i] = sum / (2 * h + 1);
    }
}

void CSpectrumItem::SmoothWindow(int nWidth)
{
    Channels values = ReadCounts();
    SmoothInPlace(values, nWidth);
    WriteCounts(values);
}

void CSpectrumItem::Smooth()
{
    Channels values = ReadCounts();
    for (int pass = 0; pass < 5; ++pass)
        SmoothInPlace(values, 3);
    WriteCounts(values);
}

bool CSpectrumItem::IsBackgroundPoint(const Channels& w, int j, int nLo, int nHi)
{
    if (nLo < 0 || nLo >= N || nHi < 0 || nHi >= N || j <= nLo + 1 || j >= nHi - 1)
        return false;
    double v = w[j];
    auto isMaximum = [&w](int c) {
        return w[c] > w[c - 1] && w[c] > w[c + 1] && w[c] > w[c - 2] && w[c] > w[c + 2];
    };
    double left = v, right = v;
    for (int c = j; c > nLo + 1; --c)
        if (isMaximum(c)) { left = w[c]; break; }
    for (int c = j; c < nHi - 2; ++c)
        if (isMaximum(c)) { right = w[c]; break; }
    if (v < 0.0) {
        left -= v;
        right -= v;
        v = 0.0;
    }
    const double mean = (left + right) / 2.0;
    const double t = (left + right + v) / 3.0;
    return !(t < 0.0 || mean - v < std::sqrt(t));
}

void CSpectrumItem::ClipBackground(Channels& w, int nLo, int nHi, int nDepth, int nMinWidth)
{
    if (nHi - nLo < nMinWidth || nDepth < 1)
        return;
    double lowest = 1e10;
    int m = -1;
    for (int j = nLo + 2; j < nHi - 2; ++j) {
        if (!(w[j] < w[j - 1] && w[j] < w[j + 1]) || !IsBackgroundPoint(w, j, nLo, nHi))
            continue;
        if (w[j] < lowest) {
            lowest = w[j];
            m = j;
        }
    }
    if (m < 0)
        return;
    // Both chords are taken away before either side is clipped further, so that each side ends on
    // channels already at the background (0): a side that ended on a channel beside the split kept that
    // channel's counts over the outer chord, a spike beside every valley.
    const double b = lowest, left = w[nLo], right = w[nHi];
    for (int j = nLo; j < m; ++j)
        w[j] -= (j - nLo) * (b - left) / (m - nLo) + left;
    for (int j = m; j <= nHi; ++j)
        w[j] -= (j - m) * (right - b) / (nHi - m) + b;
    ClipBackground(w, nLo, m, nDepth - 1, nMinWidth);
    ClipBackground(w, m, nHi, nDepth - 1, nMinWidth);
}

bool CSpectrumItem::FitPeak(int n, const double* pS, double* pW, int nPeak, double dFactor, double dArea,
                            int nHalfWidth)
{
    if (!pS || !pW || n < 1 || nPeak < 0 || nPeak >= n)
        return false;
    int left = nPeak, right = nPeak;
    if (dArea == 0.0) {
        for (int c = nPeak; c >= 0; --c)
            if (pW[c] <= 0.001) { left = c; break; }
        for (int c = nPeak; c < n; ++c)
            if (pW[c] <= 0.001) { right = c; break; }
    } else {
        const int top = std::min(N, n) - 1;
        left = std::clamp(nPeak - nHalfWidth, 0, top);
        right = std::clamp(nPeak + nHalfWidth, 0, top);
    }
    double net = dArea, total = 0.0;
    for (int c = left; c <= right; ++c) {
        if (dArea == 0.0 && pW[c] > 10.0)
            net += pW[c];
        total += pS[c];
    }
    const double rest = total - net;
    if (net > 100.0 && (rest <= 0.0 || net > 3.0 * dFactor * std::sqrt(rest)))
        return true;
    if (dArea == 0.0)
        std::fill(pW + left, pW + right, 0.0);
    return false;
}

void CSpectrumItem::CheckPeaks(const Channels& s, Channels& w, double dFactor)
{
    for (int p = 1; p < N - 1; ++p)
        if (w[p] > w[p - 1] && w[p] > w[p + 1])
            FitPeak(N, s.data(), w.data(), p, dFactor, 0.0, 0);
}

void CSpectrumItem::Background(int nMinWidth, double dFactor)
{
    Background(nMinWidth, dFactor, [](Channels& values) {
        for (int pass = 0; pass < 5; ++pass)
            SmoothInPlace(values, 3);
    });
}

void CSpectrumItem::Background(int nMinWidth, double dFactor, const std::function<void(Channels&)>& smooth)
{
    Channels values = ReadCounts();
    for (double& v : values)
        v = std::max(v, 0.0);
    smooth(values);
    const Channels s = values;
    Channels w = values;

    int first = 0;
    for (int i = 0; i < N - 1; ++i)
        if (w[i] > w[i + 1]) { first = i; break; }
    int last = N - 1;
    for (int i = N - 1; i >= 1; --i)
        if (w[i] > w[i - 1]) { last = i; break; }

    ClipBackground(w, first, last, N / 10, nMinWidth);
    CheckPeaks(s, w, dFactor);
    for (double& v : w)
        v = std::max(v, 0.0);
    WriteCounts(w);
}

void CSpectrumItem::RemoveEscapePeaks()
{
    RemoveEscapePeaks(&CSpectrumItem::Resolution);
}

// An escape event leaves the charge of the lower energy, so the detector records it as narrow as a line
// there: the parent's shape, sharpened by the difference of the two widths, moved to its energy less
// the Si Ka energy (between channels as the scale puts it) and scaled by the escape share.
void CSpectrumItem::RemoveEscapePeaks(const std::function<double(double)>& fwhm)
{
    RemoveEscapePeaks(fwhm, XrayPhysics::kSiliconKEdgeKeV, std::numeric_limits<double>::infinity());
}

void CSpectrumItem::RemoveEscapePeaks(const std::function<double(double)>& fwhm, double dFromKeV, double dToKeV)
{
    Channels counts = ReadCounts();
    const CEnergyScale scale = Scale();
    const int first = std::max(Channel(std::max(dFromKeV, XrayPhysics::kSiliconKEdgeKeV)), 0);
    const int last = std::isfinite(dToKeV) ? std::min(LastChannel(), Channel(dToKeV)) : LastChannel();
    // Nothing to take away: the channels are still written back as read, finite like every result.
    if (!(scale.dGain > 0.0) || first > last) {
        WriteCounts(counts);
        return;
    }
    Channels parent{};
    for (int c = first; c <= last; ++c)
        parent[c] = std::max(counts[c], 0.0);
    Channels target{}, variance{};
    for (int c = first; c <= last; ++c) {
        const double e = scale.Energy(static_cast<double>(c));
        const double escape = e - XrayPhysics::kSiliconEscapeKeV;
        target[c] = scale.Reaches(escape) ? scale.ChannelOf(escape) : -1.0;
        variance[c] = EscapeNarrowing(fwhm(e), fwhm(escape), scale.Width(static_cast<double>(c)),
                                      scale.Width(target[c]), target[c] - std::floor(target[c]));
    }
    const Channels sharp = Sharpened(parent, variance, first, last);
    Channels removed{};
    for (int c = first; c <= last; ++c) {
        const double share = XrayPhysics::SiliconEscapeFraction(scale.Energy(static_cast<double>(c))) * sharp[c];
        if (!(target[c] >= 0.0) || !(share > 0.0))
            continue;
        const int low = static_cast<int>(std::floor(target[c]));
        const double upper = target[c] - low;
        if (InRange(low))
            removed[low] += share * (1.0 - upper);
        if (InRange(low + 1))
            removed[low + 1] += share * upper;
    }
    for (int c = 0; c < N; ++c)
        if (removed[c] > 0.0)
            counts[c] = std::max(counts[c] - removed[c], 0.0);
    WriteCounts(counts);
}

// Variance (parent channels²) of the Gaussian by which a parent's shape is sharpened into its escape's:
// the squared widths' difference, less the spread of sharing a count between two channels
// (upper (1 - upper) target channels²); 0 when the escape is not narrower.
double CSpectrumItem::EscapeNarrowing(double dParentFwhm, double dEscapeFwhm, double dParentWidth,
                                      double dEscapeWidth, double dUpper)
{
    if (!(dParentWidth > 0.0) || !(dEscapeWidth > 0.0))
        return 0.0;
    const double k = XrayPhysics::kFwhmPerSigma * dParentWidth;
    const double spread = dUpper * (1.0 - dUpper) * (dEscapeWidth / dParentWidth) * (dEscapeWidth / dParentWidth);
    const double v = (dParentFwhm * dParentFwhm - dEscapeFwhm * dEscapeFwhm) / (k * k) - spread;
    return std::isfinite(v) ? std::max(v, 0.0) : 0.0;
}

// Channel c's kernel of the given variance over channels c - h..c + h, summing to 1: three channels
// below a variance of 1 (their variance is exactly it), a sampled Gaussian above. Written into k's room, so
// that a caller drawing one a channel allocates none.
void CSpectrumItem::NarrowingKernel(double dVariance, std::vector<double>& k)
{
    if (!(dVariance > 1.0)) {
        k.assign({0.5 * dVariance, 1.0 - dVariance, 0.5 * dVariance});
        return;
    }
    const int h = static_cast<int>(std::ceil(4.0 * std::sqrt(std::min(dVariance, 400.0))));
    k.resize(static_cast<size_t>(2 * h + 1));
    double sum = 0.0;
    for (int i = -h; i <= h; ++i)
        sum += k[static_cast<size_t>(i + h)] = std::exp(-0.5 * i * i / dVariance);
    for (double& v : k)
        v /= sum;
}

// Richardson-Lucy deconvolution: the shape whose blur by each channel's kernel gives the counts, kept
// positive and of the same area. A few iterations recover the widths a peak's escape needs without
// letting the counting noise grow.
CSpectrumItem::Channels CSpectrumItem::Sharpened(const Channels& counts, const Channels& variance, int nFirst,
                                                 int nLast)
{
    constexpr int kIterations = 12;
    // Each channel's kernel over the channels it reaches within the spectrum, cut there once for all the
    // iterations and laid side by side: weights[start + i] weighs channel first + i.
    struct Reach {
        size_t start;
        int first, count;
    };
    std::vector<double> weights, k;
    std::vector<Reach> reaches;
    reaches.reserve(static_cast<size_t>(std::max(0, nLast - nFirst + 1)));
    for (int c = nFirst; c <= nLast; ++c) {
        NarrowingKernel(variance[c], k);
        const int h = static_cast<int>(k.size() / 2);
        const int from = std::max(0, h - c), to = std::min(2 * h, N - 1 - c + h);
        reaches.push_back({weights.size(), c - h + from, to - from + 1});
        weights.insert(weights.end(), k.begin() + from, k.begin() + to + 1);
    }
    Channels u = counts;
    for (int it = 0; it < kIterations; ++it) {
        Channels blurred{};
        for (int c = nFirst; c <= nLast; ++c) {
            const Reach& r = reaches[static_cast<size_t>(c - nFirst)];
            const double* k = weights.data() + r.start;
            double* b = blurred.data() + r.first;
            const double uc = u[c];
            for (int i = 0; i < r.count; ++i)
                b[i] += k[i] * uc;
        }
        for (int c = nFirst; c <= nLast; ++c) {
            const Reach& r = reaches[static_cast<size_t>(c - nFirst)];
            const double* k = weights.data() + r.start;
            const double* b = blurred.data() + r.first;
            const double* s = counts.data() + r.first;
            double correction = 0.0, weight = 0.0;
            for (int i = 0; i < r.count; ++i)
                if (b[i] > 0.0) {
                    correction += k[i] * s[i] / b[i];
                    weight += k[i];
                }
            u[c] = weight > 0.0 ? u[c] * correction / weight : u[c];
        }
    }
    return u;
}

void CSpectrumItem::RemoveSumPeaks(double dTau)
{
    double f = 1.0 - DeadTime() / 100.0;
    if (f <= 0.01)
        f = 1.0;
    const double t = LiveTime();
    if (t <= 0.0 || !std::isfinite(dTau))
        return;
    const int first = Channel(0.0) + 1;
    const int last = LastChannel();
    const long long n = static_cast<long long>(last) - first;
    if (n <= 0)
        return;

    // Rates of the channels first..first+n-1 that exist; the others read as 0, so only pairs of
    // existing channels contribute.
    const Channels counts = ReadCounts();
    const int lo = std::max(first, 0);
    const int hi = static_cast<int>(std::min<long long>(first + n - 1, N - 1));
    if (lo > hi)
        return;
    Channels rate{};
    for (int c = lo; c <= hi; ++c)
        rate[static_cast<std::size_t>(c - lo)] = counts[c] * dTau / (t * f);

    // A pair of channels lo + a and lo + b piles up at index (lo + a - first) + (lo + b - first),
    // that is at channel 2 lo - first + a + b: the pile-up spectrum is the rates' self-convolution.
    // k stays below N: lo is first, or 0 when first is negative.
    Channels pile{};
    CDigitalFilter::SelfConvolution(std::span<const double>(rate.data(), static_cast<std::size_t>(hi - lo + 1)), pile);
    Channels result = counts;
    for (int target = lo; target <= hi; ++target) {
        const long long k = static_cast<long long>(target) + first - 2LL * lo;
        if (k >= 0 && k < N)
            result[target] -= t * pile[static_cast<std::size_t>(k)];
    }
    WriteCounts(result);
}

double CSpectrumItem::Resolution(double dEnergy)
{
    return XrayPhysics::DetectorFwhm(dEnergy, kNominalFwhm, XrayPhysics::kResolutionPeakKeV);
}

double CSpectrumItem::GaussNorm(double dFwhm)
{
    const double sigma = dFwhm / XrayPhysics::kFwhmPerSigma;
    if (sigma == 0.0 || !std::isfinite(sigma))
        return 1.0;
    const double norm = 1.0 / (XrayPhysics::kSqrt2Pi * sigma * sigma * sigma);
    return norm == 0.0 || !std::isfinite(norm) ? 1.0 : norm;
}

std::string CSpectrumItem::GostResult::Message() const
{
    char text[256];
    switch (status) {
    case Status::LowIntensity:
        std::snprintf(text, sizeof text,
                      "Низкая интенсикность пика марганца = %.0f\nНаберите пик высотой не менее 10 000 импульсов.",
                      dPeak);
        return text;
    case Status::Measured:
        std::snprintf(text, sizeof text,
                      "Разрешение на пике с энергией 5,9 кэВ,\nвычисленное по ГОСТ 26874-86,\nравно %.2f eV",
                      dFwhm * 1000.0);
        return text;
    case Status::Degenerate:
        break;
    }
    return {};
}

CSpectrumItem::GostResult CSpectrumItem::ResolutionGost() const
{
    GostResult result;
    const double c1 = m_dGain;
    if (!(c1 > 0.0) || !std::isfinite(c1))
        return result;
    Channels y = ReadCounts();

    const int c = Channel(5.9);
    int peak = c;
    double highest = 0.0;
    for (int i = std::max(c - 10, 0); i < std::min(c + 10, N - 1); ++i)
        if (y[i] > highest) { highest = y[i]; peak = i; }
    result.dPeak = highest;
    if (highest < 10000.0) {
        result.status = GostResult::Status::LowIntensity;
        result.dFwhm = kNominalFwhm;
        return result;
    }

    const double halfWidth = 0.5 * kNominalFwhm / c1;  // in channels
    if (halfWidth >= N)
        return result;
    const int n = static_cast<int>(halfWidth);
    const int lo = std::max(peak - 3 * n, 0), hi = std::min(peak + 3 * n, N - 1);
    if (hi <= lo)
        return result;
    const double left = y[lo], right = y[hi];
    for (int j = lo; j < hi; ++j)
        y[j] -= (right - left) * (j - lo) / (hi - lo) + left;

    // ln(y(q)/y(q+1)) of a Gaussian is linear in q; its slope is 1/sigma^2 (channels).
    const int lo2 = std::max(peak - 2 * n, 0), hi2 = std::min(peak + 2 * n, N - 1);
    const int rows = hi2 - lo2;
    if (rows < 2)
        return result;
    double sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
    for (int i = 0; i < rows; ++i) {
        const int q = lo2 + i;
        if (y[q + 1] <= 0.0 || y[q] / y[q + 1] <= 0.0)
            return result;
        const double v = std::log(y[q] / y[q + 1]);
        sx += i;
        sxx += static_cast<double>(i) * i;
        sy += v;
        sxy += i * v;
    }
    const double det = rows * sxx - sx * sx;
    if (det == 0.0)
        return result;
    const double slope = (rows * sxy - sx * sy) / det;
    if (!(slope > 0.0) || !std::isfinite(slope))
        return result;
    result.dFwhm = std::sqrt(1.0 / slope) * XrayPhysics::kFwhmPerSigma * c1;
    result.status = GostResult::Status::Measured;
    return result;
}

void CSpectrumItem::DigitalFilter()
{
    const Channels y = ReadCounts();
    Channels out{};
    CDigitalFilter filter;
    filter.Filter(y, out);
    for (int i = 0; i < N; ++i)
        if (m_fCounts[i] == 0.0f)
            out[i] = 0.0;

    // Rescale the second-derivative output into counts; the peak height of a Gaussian of the
    // detector's width falls with energy, so the factor follows the resolution law.
    double e0 = Energy(0);
    if (!(e0 >= 0.1))
        e0 = 0.1;
    double e1 = Energy(N);
    if (!(e1 >= e0))
        e1 = e0;
    const double g0 = GaussNorm(Resolution(e0));
    const double g1 = GaussNorm(Resolution(e1));
    const double a = 1.0 / g0;
    const double s = (1.0 / g1 - 1.0 / g0) / N * 0.08;
    for (int i = 0; i < N; ++i)
        out[i] *= (i * s + a) * 7.0 * N;
    WriteCounts(out);
}

void CSpectrumItem::FilterNet(int nMinWidth)
{
    const Channels original = ReadCounts();
    Background(nMinWidth, 2.0);
    const Channels net = ReadCounts();
    WriteCounts(original);
    Smooth();
    Channels smoothed = ReadCounts();
    for (int i = 0; i < N; ++i)
        smoothed[i] -= net[i];
    WriteCounts(smoothed);
}
