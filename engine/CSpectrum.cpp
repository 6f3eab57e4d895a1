/*
 * Holds one measured spectrum as a list of modes, each with its channel counts, energy calibration
 * and measurement conditions, and turns element windows into intensities. Reading goes
 * LoadSpectrum → LoadRecords, which checks each record, → FromRecord into m_modes; saving goes
 * through ToRecord into the shared file or the archive. RegionBounds must run before
 * ModelPeakProfile, GaussBroaden or Fwhm, because it copies the chosen mode's calibration into
 * m_dZero, m_dGain and m_dQuad, which those three read. Fitted and overlay windows need
 * LoadRegionReferences first and may rewrite the channels. SaveCleaned writes such a rewritten
 * spectrum back only while the m_read stamp still matches the file.
 */
#include "engine/CSpectrum.h"

#include "exchange/Finite.h"
#include "engine/SpectrumRecordCheck.h"
#include "physics/CEnergyScale.h"

#include "engine/ArchiveLoad.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/SharedFileNames.h"
#include "platform/IoCause.h"
#include "platform/Prompt.h"
#include "physics/CMatrix.h"
#include "physics/CSpectrumItem.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
using XrayPhysics::kFwhmPerSigma;
using XrayPhysics::kSqrt2Pi;
}  // namespace

CSpectrum::CSpectrum() = default;

// An index outside the modes yields m_spare, so a write through a bad index changes only that
// spare item and no mode.
CSpectrumModeItem& CSpectrum::Item(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetModeCount())
        return m_spare;
    return m_modes[nIndex];
}

const CSpectrumModeItem& CSpectrum::Item(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetModeCount())
        return m_spare;
    return m_modes[nIndex];
}

// A negative count gives no modes; growing appends default items and shrinking drops the last
// ones.
void CSpectrum::SetModeCount(int n) { m_modes.resize(std::max(n, 0)); }

// Rebuilds every mode from scratch, so any channel data held before is lost. Mode numbers are
// 1-based, and all three voltage and current slots take the one condition value. The filter
// element and thickness are set only when the filter index falls inside filters; otherwise they
// keep their defaults.
void CSpectrum::SetMeasureConditions(const std::vector<CMeasureCondition>& conditions,
                                     const std::vector<CDeviceParams::Filter>& filters)
{
    m_modes.assign(conditions.size(), CSpectrumModeItem{});
    const std::time_t now = std::time(nullptr);
    for (size_t i = 0; i < conditions.size(); ++i) {
        const CMeasureCondition& c = conditions[i];
        CSpectrumModeItem& mode = m_modes[i];
        mode.m_time = now;
        mode.m_nNumber = static_cast<int>(i) + 1;
        mode.m_nTube = c.m_nTube;
        for (int k = 0; k < 3; ++k) {
            mode.m_dVoltage[k] = c.m_dVoltage;
            mode.m_dCurrent[k] = c.m_dCurrent;
        }
        mode.m_nFilter = c.m_nFilter;
        if (c.m_nFilter >= 0 && c.m_nFilter < static_cast<int>(filters.size())) {
            CElement material;
            material.InitializeBySymbol(filters[c.m_nFilter].material);
            mode.m_nFilterElement = material.Number();
            mode.m_dFilterThickness = filters[c.m_nFilter].fThickness;
        }
        mode.m_dRealTime = c.m_dTime;
        mode.m_dLiveTime = c.m_dTime;
        mode.m_nEnvironment = c.m_nAtmosphere;
        mode.m_nFurther = c.m_nRange;
        mode.m_dZero = c.m_dZero;
        mode.m_dGain = c.m_dGain;
        mode.m_dQuad = c.m_dQuad;
    }
}

// Voltage below 5, current below 1 and times below 1 are raised in the mode itself as well as in
// the output, so calling this changes the spectrum. The time handed out is the live time. A mode
// with no channels keeps the condition's default channel count.
void CSpectrum::GetMeasureConditions(std::vector<CMeasureCondition>& conditions)
{
    conditions.assign(m_modes.size(), CMeasureCondition{});
    for (size_t i = 0; i < m_modes.size(); ++i) {
        CSpectrumModeItem& mode = m_modes[i];
        CMeasureCondition& c = conditions[i];
        c.m_nNumber = static_cast<int>(i) + 1;
        c.m_nTube = mode.m_nTube;
        mode.m_dVoltage[0] = std::max(mode.m_dVoltage[0], 5.0);
        mode.m_dCurrent[0] = std::max(mode.m_dCurrent[0], 1.0);
        mode.m_dRealTime = std::max(mode.m_dRealTime, 1.0);
        mode.m_dLiveTime = std::max(mode.m_dLiveTime, 1.0);
        c.m_dVoltage = mode.m_dVoltage[0];
        c.m_dCurrent = mode.m_dCurrent[0];
        c.m_nFilter = mode.m_nFilter;
        c.m_dTime = mode.m_dLiveTime;
        c.m_nAtmosphere = mode.m_nEnvironment;
        c.m_nRange = mode.m_nFurther;
        c.m_nChannelCount = mode.GetChannelCount() > 0 ? mode.GetChannelCount() : c.m_nChannelCount;
        c.m_dZero = mode.m_dZero;
        c.m_dGain = mode.m_dGain;
        c.m_dQuad = mode.m_dQuad;
    }
}

// An empty span clears the mode's channels, and an index outside the modes is ignored.
void CSpectrum::SetChannelData(int nIndex, std::span<const double> values)
{
    if (nIndex < 0 || nIndex >= GetModeCount())
        return;
    if (values.empty())
        m_modes[nIndex].m_channels.clear();
    else
        m_modes[nIndex].SetChannels(std::vector<double>(values.begin(), values.end()));
}

int CSpectrum::EnergyToChannel(double dEnergy, double dZero, double dGain, double dQuad)
{
    return CEnergyScale{dZero, dGain, dQuad}.Channel(dEnergy);
}

double CSpectrum::Fwhm(double dEnergy) const
{
    return XrayPhysics::DetectorFwhm(dEnergy, m_dResolution, m_dReferenceEnergy, m_dGain);
}

// Fwhm combines these two values with the calibration gain that RegionBounds last cached.
void CSpectrum::SetDetectorReference(double dEnergy, double dFwhm)
{
    m_dReferenceEnergy = dEnergy;
    m_dResolution = dFwhm;
}

// Contour windows are always held. For any other window, both edges must lie inside the configured
// channel window. Example: with the window [10, 2000), a low edge in channel 10 is held but a high
// edge in channel 2000 is not.
bool CSpectrum::HoldsWindow(const CElement& entry) const
{
    if (entry.m_nRegionKind == CElementItem::kContourArea)
        return true;
    if (entry.m_nMode < 0 || entry.m_nMode >= GetModeCount())
        return false;
    const CSpectrumModeItem& mode = m_modes[entry.m_nMode];
    const CEnergyScale scale{mode.m_dZero, mode.m_dGain, mode.m_dQuad};
    if (!scale.HoldsWindow(entry.m_dRangeLow, entry.m_dRangeHigh, mode.GetChannelCount()))
        return false;
    // Channels of the window's edges are counted whole: an edge in a cleared channel cuts the line.
    return scale.Channel(entry.m_dRangeLow) >= m_nWindowFirst && scale.Channel(entry.m_dRangeHigh) < m_nWindowLast;
}

bool CSpectrum::IsReversedWindow(const CElement& entry)
{
    return entry.m_nRegionKind != CElementItem::kContourArea && entry.m_dRangeLow > entry.m_dRangeHigh;
}

// Both edges in one channel leave RegionBounds an empty range. Contour, reversed and bad-mode
// windows are never called narrow here.
bool CSpectrum::IsNarrowWindow(const CElement& entry) const
{
    if (entry.m_nRegionKind == CElementItem::kContourArea || IsReversedWindow(entry) || entry.m_nMode < 0 ||
        entry.m_nMode >= GetModeCount())
        return false;
    const CSpectrumModeItem& mode = m_modes[entry.m_nMode];
    return EnergyToChannel(entry.m_dRangeLow, mode.m_dZero, mode.m_dGain, mode.m_dQuad) ==
           EnergyToChannel(entry.m_dRangeHigh, mode.m_dZero, mode.m_dGain, mode.m_dQuad);
}

// Sums the counts and squared counts over [l, r), with both edges clamped to the mode's channels,
// and lets SumsBelowZero judge them.
bool CSpectrum::IsBelowZeroWindow(const CElement& entry) const
{
    // A fitted window is measured by its fit, whose own background takes an offset below zero.
    if (entry.m_nRegionKind == CElementItem::kContourArea || entry.m_nRegionKind == CElementItem::kGaussArea ||
        IsReversedWindow(entry) || entry.m_nMode < 0 || entry.m_nMode >= GetModeCount())
        return false;
    const CSpectrumModeItem& mode = m_modes[entry.m_nMode];
    const int last = mode.GetChannelCount() - 1;
    const int l = std::clamp(EnergyToChannel(entry.m_dRangeLow, mode.m_dZero, mode.m_dGain, mode.m_dQuad), 0, last);
    const int r = std::clamp(EnergyToChannel(entry.m_dRangeHigh, mode.m_dZero, mode.m_dGain, mode.m_dQuad), 0, last);
    double sum = 0.0, squares = 0.0;
    for (int ch = l; ch < r; ++ch) {
        sum += mode.m_channels[ch];
        squares += mode.m_channels[ch] * mode.m_channels[ch];
    }
    return SpectrumRecordCheck::SumsBelowZero(sum, squares);
}

// Besides the bounds, this caches the mode's calibration in the members, and later profile and
// broadening calls depend on that. It fails for a bad mode, a mode with no channels, or a window
// that collapses. Reversed edges give left = right, so the range is empty. Example: low edge in
// channel 120 and high edge in channel 130 gives [120, 130), which is 10 channels.
bool CSpectrum::RegionBounds(int nMode, double dLow, double dHigh, int& nLeft, int& nRight)
{
    nLeft = nRight = 0;
    if (nMode < 0 || nMode >= GetModeCount())
        return false;
    const CSpectrumModeItem& mode = m_modes[nMode];
    m_dZero = mode.m_dZero;
    m_dGain = mode.m_dGain;
    m_dQuad = mode.m_dQuad;
    const int last = mode.GetChannelCount() - 1;
    if (last < 0)
        return false;
    nLeft = std::clamp(EnergyToChannel(dLow, m_dZero, m_dGain, m_dQuad), 0, last);
    nRight = std::clamp(EnergyToChannel(dHigh, m_dZero, m_dGain, m_dQuad), 0, last);
    if (nRight < nLeft)
        nLeft = nRight;
    return nLeft < nRight;
}

// Gross is the sum over [l, r). Background is a trapezoid under the line joining y[l] and y[r];
// y[r] stays readable because r is clamped to the last channel. Example: l=100, r=110, y[100]=20,
// y[110]=30 gives a background of 10·50/2 = 250.
CSpectrum::Region CSpectrum::CalcRegionIntens(int nMode, double dLow, double dHigh)
{
    Region region;
    int l = 0, r = 0;
    if (!RegionBounds(nMode, dLow, dHigh, l, r))
        return region;
    const auto& y = m_modes[nMode].m_channels;
    for (int ch = l; ch < r; ++ch)
        region.dGross += y[ch];
    region.dBackground = (r - l) * (y[l] + y[r]) / 2.0;
    return region;
}

// Places each line with positive energy and intensity as a spike of its relative intensity at its
// channel, using the cached calibration. Channel 0 and channels past the profile are skipped. All
// spikes are then broadened with the one width taken at the window's centre. When no line is
// placed, the profile stays all zeros and false is returned.
bool CSpectrum::ModelPeakProfile(int nElement, std::span<double> profile, double dLow, double dHigh) const
{
    std::fill(profile.begin(), profile.end(), 0.0);
    CElement element;
    element.Initialize(nElement);
    const int n = static_cast<int>(profile.size());
    bool placed = false;
    for (int i = 0; i < element.LineCount(); ++i) {
        const CLine& line = *element.Line(i);
        if (line.Energy() <= 0.0 || line.RelIntensity() <= 0.0)
            continue;
        const int ch = EnergyToChannel(line.Energy(), m_dZero, m_dGain, m_dQuad);
        if (ch >= 1 && ch <= n - 1) {
            profile[ch] += line.RelIntensity();
            placed = true;
        }
    }
    if (placed)
        GaussBroaden(profile, (dLow + dHigh) / 2.0);
    return placed;
}

// Does nothing when the gain is not positive. Sigma in channels is the FWHM at dEnergy, divided by
// the channel width there and by the FWHM-per-sigma factor. The kernel reaches 5 sigma on each
// side. Example: sigma 2 gives h = 10, with weights for offsets 0..9. When 5 sigma is below 1, h
// is 0 and the values come out all zero.
void CSpectrum::GaussBroaden(std::span<double> values, double dEnergy) const
{
    if (!(m_dGain > 0.0))
        return;
    const std::vector<double> input(values.begin(), values.end());
    std::fill(values.begin(), values.end(), 0.0);
    const int n = static_cast<int>(values.size());
    const CEnergyScale scale{m_dZero, m_dGain, m_dQuad};
    const double sigma = Fwhm(dEnergy) / scale.Width(scale.ChannelOf(dEnergy)) / kFwhmPerSigma;
    // Wider than the spectrum reaches nothing further: bound the half-width before converting.
    const int h = static_cast<int>(std::min(std::floor(5.0 * sigma), double(n)));
    std::vector<double> w(std::max(h, 0));
    for (int j = 0; j < h; ++j)
        w[j] = std::exp(-double(j) * j / (2.0 * sigma * sigma)) / (sigma * kSqrt2Pi);
    // The loop below adds w[j] at m−j and at m+j, so offset 0 would be counted twice; halving it
    // keeps the centre weight single.
    if (h > 0)
        w[0] /= 2.0;
    for (int m = 0; m < n; ++m) {
        const double v = input[m];
        if (v == 0.0)
            continue;
        for (int j = 0; j < h; ++j) {
            if (m - j >= 0)
                values[m - j] += w[j] * v;
            if (m + j < n)
                values[m + j] += w[j] * v;
        }
    }
}

// Fits y = a0 + a1·i + a2·p over the window by least squares through the normal equations, with i
// counted from l and p the element's broadened line profile. Background is the fitted straight
// line summed over the window, and net is a2 times the profile's sum there. Too few channels, an
// unsolved matrix or non-finite coefficients fall back to the trapezoid area.
CSpectrum::Region CSpectrum::CalcRegionIntensFit(int nElement, int nMode, double dLow, double dHigh,
                                                 bool bSubtract)
{
    int l = 0, r = 0;
    if (!RegionBounds(nMode, dLow, dHigh, l, r))
        return {};
    const int n = r - l;
    // Fewer than three channels leave the three-term fit without a solution.
    if (n < 3)
        return CalcRegionIntens(nMode, dLow, dHigh);
    auto& y = m_modes[nMode].m_channels;
    std::vector<double> p(y.size());
    ModelPeakProfile(nElement, p, dLow, dHigh);
    CMatrix x(n, 3, 0.0);
    CMatrix obs(n, 1, 0.0);
    for (int i = 0; i < n; ++i) {
        x(i, 0) = 1.0;
        x(i, 1) = i;
        x(i, 2) = p[l + i];
        obs(i, 0) = y[l + i];
    }
    const CMatrix xt = x.Transpose();
    CMatrix normal = xt * x;
    // normal stays non-const because IsSolved is read from it after Inverse.
    const CMatrix inverse = normal.Inverse();
    const CMatrix a = inverse * (xt * obs);
    const double a0 = a(0, 0), a1 = a(1, 0), a2 = a(2, 0);
    if (!normal.IsSolved() || !std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(a2))
        return CalcRegionIntens(nMode, dLow, dHigh);
    Region region;
    double profileSum = 0.0;
    for (int i = 0; i < n; ++i) {
        region.dBackground += a0 + a1 * i;
        profileSum += p[l + i];
    }
    const double net = a2 * profileSum;
    region.dGross = net + region.dBackground;
    if (bSubtract) {
        // The fitted peak a2·p is removed from every channel of the mode, not only from the
        // window, because the profile spans the whole spectrum.
        std::vector<double> cleaned(y.size());
        for (size_t ch = 0; ch < y.size(); ++ch)
            cleaned[ch] = y[ch] - a2 * p[ch];
        SetChannelData(nMode, cleaned);
        // Only the current spectrum is written back cleaned (the caller announces the change); a
        // spectrum loaded from the archive is cleaned for this calculation and the archive keeps the
        // measured one.
        if (m_bCurrent)
            SaveCleaned();
    }
    return region;
}

// A contour window, or one whose bounds collapse, gives a default window. Net windows and fitted
// windows (carrying the full-length profile) are told apart by kind, and every other kind is
// treated as gross.
CChannelWindow CSpectrum::RegionWindow(const CElement& entry)
{
    int l = 0, r = 0;
    if (entry.m_nRegionKind == CElementItem::kContourArea ||
        !RegionBounds(entry.m_nMode, entry.m_dRangeLow, entry.m_dRangeHigh, l, r))
        return {};
    if (entry.m_nRegionKind == CElementItem::kNetArea)
        return CChannelWindow::Net(l, r);
    if (entry.m_nRegionKind == CElementItem::kGaussArea) {
        std::vector<double> p(m_modes[entry.m_nMode].m_channels.size());
        ModelPeakProfile(entry.Number(), p, entry.m_dRangeLow, entry.m_dRangeHigh);
        return CChannelWindow::Fitted(l, r, p);
    }
    return CChannelWindow::Gross(l, r);
}

// Scales the overlay so that its sum over the window equals the measured sum, then subtracts the
// scaled overlay from every channel of the mode. Channels past the overlay's length count as 0.
// Example: s=500 and o=250 give k=2, so each channel loses twice its overlay value. The returned
// region is always empty; the effect is the changed channels.
CSpectrum::Region CSpectrum::SubtractOverlay(int nMode, double dLow, double dHigh)
{
    int l = 0, r = 0;
    if (!RegionBounds(nMode, dLow, dHigh, l, r))
        return {};
    auto& y = m_modes[nMode].m_channels;
    const auto overlay = [&](int ch) { return ch < static_cast<int>(m_overlay.size()) ? m_overlay[ch] : 0.0; };
    double s = 0.0, o = 0.0;
    for (int ch = l; ch < r; ++ch) {
        s += y[ch];
        o += overlay(ch);
    }
    // An overlay with nothing in the region has no scale: nothing is subtracted.
    if (!(o > 0.0) || !std::isfinite(s / o))
        return {};
    const double k = s / o;
    for (size_t ch = 0; ch < y.size(); ++ch)
        y[ch] -= k * overlay(static_cast<int>(ch));
    return {};
}

std::string CSpectrum::ShownName() const
{
    return m_strName.empty() ? std::string(SharedFileNames::kMultiSpectrumFileArray) : m_strName;
}

// Reports the first mode whose real time is not positive (NaN included) while it holds a positive
// count. A mode with no counts is left to UncountedText. An empty string means no fault.
std::string CSpectrum::UntimedFault() const
{
    for (int i = 0; i < GetModeCount(); ++i)
        if (!(m_modes[i].m_dRealTime > 0.0) && Counted(i))
            return "Ошибка в спектре " + ShownName() + ": время измерения равно нулю.";
    return {};
}

// Only positive values count, so a mode left all zero or negative after a subtraction is
// uncounted.
bool CSpectrum::Counted(int nMode) const
{
    if (nMode < 0 || nMode >= GetModeCount())
        return false;
    const std::vector<double>& channels = m_modes[nMode].m_channels;
    return std::any_of(channels.begin(), channels.end(), [](double v) { return v > 0.0; });
}

// Collects the 1-based numbers of the empty modes. Example: with three modes of which 1 and 3 are
// empty, the plural heading is followed by "1, 3". An empty string means every mode has counts.
std::string CSpectrum::UncountedText() const
{
    std::vector<int> empty;
    for (int i = 0; i < GetModeCount(); ++i)
        if (!Counted(i))
            empty.push_back(i + 1);
    if (empty.empty())
        return {};
    std::string text = "в спектре " + ShownName();
    // A spectrum of one mode, or one whose every mode is empty, is named whole, as its refusals are.
    if (static_cast<int>(empty.size()) < GetModeCount()) {
        text += empty.size() > 1 ? ", режимы " : ", режим ";
        for (std::size_t i = 0; i < empty.size(); ++i)
            text += (i > 0 ? ", " : "") + std::to_string(empty[i]);
        text += ",";
    }
    return text + " нет ни одного отсчёта";
}

// Order matters here. Overlays are subtracted first, and fitted peaks marked for subtraction are
// removed next, so every later window is measured on the cleaned channels. Contour entries end
// with intensity 0. Intensities are divided by the mode's real time when it is positive. The
// references are loaded only when some entry is fitted or contour.
void CSpectrum::CalcIntensities(std::vector<CElement>& entries, bool /*bFlag*/, int nNormalization)
{
    if (std::any_of(entries.begin(), entries.end(), [](const CElement& e) {
            return e.m_nRegionKind == CElementItem::kGaussArea || e.m_nRegionKind == CElementItem::kContourArea;
        }))
        LoadRegionReferences();
    const auto perSecond = [&](CElement& e) {
        const double t = Item(e.m_nMode).m_dRealTime;
        if (t > 0.0)
            e.m_dIntensity /= t;
    };
    for (CElement& e : entries)
        if (e.m_nRegionKind == CElementItem::kContourArea) {
            SubtractOverlay(e.m_nMode, e.m_dRangeLow, e.m_dRangeHigh);
            e.m_dIntensity = 0.0;
        }
    for (CElement& e : entries)
        if (e.m_nRegionKind == CElementItem::kGaussArea && e.m_bSubtract) {
            // Net of the fit, with the peak then removed from the spectrum. The error fields stay
            // as they were, apart from the concentration error, which is set to 0 below.
            const Region r = CalcRegionIntensFit(e.Number(), e.m_nMode, e.m_dRangeLow, e.m_dRangeHigh, true);
            e.m_dIntensity = r.dGross - r.dBackground;
            perSecond(e);
        }
    // When several entries are references, the last one read sets the divisor.
    bool hasReference = false;
    double reference = 0.0;
    for (CElement& e : entries) {
        if (e.m_nRegionKind == CElementItem::kContourArea)
            continue;
        if (e.m_nRegionKind == CElementItem::kGaussArea && e.m_bSubtract) {
            e.m_dConcErrorCalc = 0.0;
            continue;
        }
        const Region r = e.m_nRegionKind == CElementItem::kGaussArea
                             ? CalcRegionIntensFit(e.Number(), e.m_nMode, e.m_dRangeLow, e.m_dRangeHigh, false)
                             : CalcRegionIntens(e.m_nMode, e.m_dRangeLow, e.m_dRangeHigh);
        const double net = r.dGross - r.dBackground;
        e.m_dIntensity = r.dGross;
        e.m_dGrossArea = std::max(r.dGross, 0.0);
        e.m_dNetArea = std::max(net, 0.0);
        const double root = std::sqrt(std::max(r.dGross, 0.0));
        // Three times the Poisson root of the gross area, relative to net. Example: gross 400 and
        // net 200 give 3·20/200·100 = 30 percent.
        e.m_dRelErrorPercent = (e.m_dGrossArea > 0.0 && e.m_dNetArea > 0.0) ? 3.0 * root / e.m_dNetArea * 100.0 : 0.0;
        e.m_dConcErrorCalc = net > 0.0 ? 3.0 * root / net * e.Concentration() : 0.0;
        // Gross windows keep the gross area as their intensity; net and fitted windows take the
        // net.
        if (e.m_nRegionKind == CElementItem::kNetArea || e.m_nRegionKind == CElementItem::kGaussArea)
            e.m_dIntensity = net;
        perSecond(e);
        if (e.m_bReference) {
            hasReference = true;
            reference = e.m_dIntensity;
        }
    }
    if (hasReference && reference > 0.0) {
        // Each pass divides by reference/100, which scales the reference entry to 100. With mode 2
        // the division runs twice: a reference of 50 is divided by 0.5 twice and ends at 200, and
        // every other entry is scaled by the same factor of 4.
        const int passes = nNormalization == 2 ? 2 : 1;
        for (CElement& e : entries)
            for (int p = 0; p < passes; ++p)
                e.m_dIntensity /= reference / 100.0;
    }
    // A net or fitted area below its background is stored as 0, but the fundamental parameters read
    // it with its sign (m_dIntensity2): a neighbour's flank under the window's edges makes it negative
    // while the element's own peak is there, and the model takes the same area of that flank.
    for (CElement& e : entries) {
        const double area = Finite(e.m_dIntensity);
        e.m_dIntensity = std::max(area, 0.0);
        e.m_dIntensity2 = area;
        e.m_dIntensity3 = e.m_dIntensity;
    }
}

// Centred average over 2h+1 channels, read from a copy so each mean uses unsmoothed input. An even
// window rounds down (4 acts as 3), 1 or 2 changes nothing, and the h channels at each end stay as
// they were.
void CSpectrum::MovingAverage(std::span<double> values, int nWindow)
{
    if (nWindow < 1)
        return;
    const int h = (nWindow - 1) / 2;
    const int n = static_cast<int>(values.size());
    const std::vector<double> input(values.begin(), values.end());
    for (int ch = h; ch < n - h; ++ch) {
        double s = 0.0;
        for (int k = ch - h; k <= ch + h; ++k)
            s += input[k];
        values[ch] = s / (2 * h + 1);
    }
}

// Smooths the stored channels in place, so every later calculation sees the smoothed spectrum; the
// first and last channels are kept.
void CSpectrum::SmoothAll()
{
    for (auto& mode : m_modes)
        MovingAverage(mode.m_channels, 3);
}

// Only values above 0 can win, and the first channel holding the largest value is kept. With
// nothing positive, the left edge is returned with a maximum of 0. With bounds that fail, the left
// edge from RegionBounds is returned: 0 for a bad mode.
int CSpectrum::FindRegionMaximum(int nMode, double dLow, double dHigh, double& dMaximum)
{
    dMaximum = 0.0;
    int l = 0, r = 0;
    if (!RegionBounds(nMode, dLow, dHigh, l, r))
        return l;
    const auto& y = m_modes[nMode].m_channels;
    int best = l;
    for (int ch = l; ch < r; ++ch)
        if (y[ch] > dMaximum) {
            dMaximum = y[ch];
            best = ch;
        }
    return best;
}

// The spectrum is smoothed permanently before the search, not just for it.
void CSpectrum::FindPeakChannels(const std::vector<CElement>& entries, std::vector<int>& channels,
                                 std::vector<double>& maxima)
{
    SmoothAll();
    channels.assign(entries.size(), 0);
    maxima.assign(entries.size(), 0.0);
    for (size_t i = 0; i < entries.size(); ++i)
        channels[i] = FindRegionMaximum(entries[i].m_nMode, entries[i].m_dRangeLow, entries[i].m_dRangeHigh, maxima[i]);
}

// Writes mode 0's counts (the spare item's when there is no mode) with two decimals, eight per
// line. The file is opened in binary so "\r\n" is written as it stands. False when the open or the
// close fails.
bool CSpectrum::DumpText(const std::string& path) const
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const auto& y = Item(0).m_channels;
    for (size_t i = 0; i < y.size(); ++i) {
        std::fprintf(file, " %.2f,", Finite(y[i]));
        if (i % 8 == 7 || i + 1 == y.size())
            std::fputs("\r\n", file);
    }
    return std::fclose(file) == 0;
}

// ---- shared files ------------------------------------------------------------------------------

namespace {

// The record keeps filter, environment, count-rate setting and range 1-based; a mode item 0-based.
void FromRecord(const CSpectrumItem& record, CSpectrumModeItem& mode)
{
    mode.m_nNumber = record.m_nMode;
    mode.m_nTube = record.m_nTube;
    mode.m_dVoltage[0] = record.m_dVoltage;
    mode.m_dVoltage[1] = record.m_dValueA;
    mode.m_dVoltage[2] = record.m_dValueB;
    mode.m_dCurrent[0] = record.m_dCurrent;
    mode.m_dCurrent[1] = record.m_dValueC;
    mode.m_dCurrent[2] = record.m_dValueD;
    mode.m_nFilter = record.m_nFilter - 1;
    mode.m_nFilterElement = record.m_nFilterZ;
    mode.m_dFilterThickness = record.m_dFilterThickness;
    mode.m_nEnvironment = record.m_nAtmosphere - 1;
    mode.m_dValues[0] = record.m_dValueE;
    mode.m_dValues[1] = record.m_dValueF;
    mode.m_nCountRate = record.m_nCountRate - 1;
    mode.m_dRealTime = Finite(record.m_dRealTime);
    mode.m_dLiveTime = Finite(record.m_dLiveTime);
    mode.m_nStatus = record.m_nValueH;
    mode.m_nFurther = record.m_nRange - 1;
    std::copy(std::begin(record.m_dValuesItoM), std::end(record.m_dValuesItoM), mode.m_dValuesItoM);
    std::copy(std::begin(record.m_dValuesOtoT), std::end(record.m_dValuesOtoT), mode.m_dValuesOtoT);
    mode.m_dZero = Finite(record.m_dZero);
    mode.m_dGain = Finite(record.m_dGain);
    mode.m_dQuad = Finite(record.m_dQuad);
    // A channel count outside 0..kChannels is clamped, so reading never runs past the record's
    // array. Times and calibration pass through Finite.
    const int n = std::clamp(record.m_nChannels, 0, CSpectrumItem::kChannels);
    const auto counts = record.ReadCounts();
    mode.SetChannels(std::vector<double>(counts.begin(), counts.begin() + n));
}

void ToRecord(const CSpectrumModeItem& mode, CSpectrumItem& record, bool bShiftIndexes)
{
    // With shifting, the 0-based filter, environment, count-rate and range indexes are stored
    // 1-based, as FromRecord expects. The overlay file is written without the shift.
    const int shift = bShiftIndexes ? 1 : 0;
    record.m_nMode = mode.m_nNumber;
    record.m_nTube = mode.m_nTube;
    record.m_dVoltage = mode.m_dVoltage[0];
    record.m_dValueA = mode.m_dVoltage[1];
    record.m_dValueB = mode.m_dVoltage[2];
    record.m_dCurrent = mode.m_dCurrent[0];
    record.m_dValueC = mode.m_dCurrent[1];
    record.m_dValueD = mode.m_dCurrent[2];
    record.m_nFilter = mode.m_nFilter + shift;
    record.m_nFilterZ = mode.m_nFilterElement;
    record.m_dFilterThickness = mode.m_dFilterThickness;
    record.m_nAtmosphere = mode.m_nEnvironment + shift;
    record.m_dValueE = mode.m_dValues[0];
    record.m_dValueF = mode.m_dValues[1];
    record.m_nCountRate = mode.m_nCountRate + shift;
    record.m_dRealTime = mode.m_dRealTime;
    record.m_dLiveTime = mode.m_dLiveTime;
    record.m_nValueH = mode.m_nStatus;
    record.m_nRange = mode.m_nFurther + shift;
    std::copy(std::begin(mode.m_dValuesItoM), std::end(mode.m_dValuesItoM), record.m_dValuesItoM);
    std::copy(std::begin(mode.m_dValuesOtoT), std::end(mode.m_dValuesOtoT), record.m_dValuesOtoT);
    record.m_dZero = mode.m_dZero;
    record.m_dGain = mode.m_dGain;
    record.m_dQuad = mode.m_dQuad;
    // Channels beyond the record's capacity are dropped, and the counts array is zero past n.
    const int n = std::min(mode.GetChannelCount(), CSpectrumItem::kChannels);
    record.m_nChannels = n;
    CSpectrumItem::Channels counts{};
    std::copy_n(mode.m_channels.begin(), n, counts.begin());
    record.WriteCounts(counts);
    // The filter symbol is written only for shifted records, at most three characters, with the
    // rest of the field zeroed.
    if (bShiftIndexes) {
        CElement filter;
        filter.Initialize(mode.m_nFilterElement);
        std::fill(std::begin(record.m_szFilterSymbol), std::end(record.m_szFilterSymbol), '\0');
        const std::string_view symbol = filter.Symbol();
        std::copy_n(symbol.begin(), std::min<size_t>(symbol.size(), 3), record.m_szFilterSymbol);
    }
}

}  // namespace

IoStatus CSpectrum::LoadRecords(const std::string& name, CFileArray<CSpectrumItem>& file, std::string* pError,
                                std::pair<int, int>* pWindow)
{
    // The system's own texts, with the spectrum's name in place of %s. A caller that takes no message
    // has it shown.
    const auto fail = [&](IoStatus status, std::string_view text) {
        const size_t at = text.find("%s");
        const std::string shown = name.empty() ? std::string(SharedFileNames::kMultiSpectrumFileArray) : name;
        const std::string message = std::string(text.substr(0, at)) + shown + std::string(text.substr(at + 2));
        if (pError)
            *pError = message;
        else
            Prompt::Info(message);
        return status;
    };
    file.SetName(SharedFileNames::kMultiSpectrumFileArray);
    // A named spectrum is read from the archive into the array object; the file is not written.
    const IoStatus status = name.empty() ? file.Load() : LoadFromArchive("CSpectrumArchive", name, file);
    // A missing or unreadable current file is not reported here; it falls through to the IsLoaded
    // check.
    if (status == IoStatus::Missing && !name.empty())
        return fail(status, "Спектр %s не найден.");
    if (status == IoStatus::BadFormat && !name.empty())
        return fail(status, "Спектр %s не прочитан. " + FileFailure::Damaged("CSpectrumArchive") + ".");
    if (status == IoStatus::IoError)
        // An I/O error is no bad format: the operator is told it is the disk, not the spectrum.
        return fail(status, "Спектр %s не может быть прочитан: " + IoCause::Text(name.empty() ? file.LastError() : 0) + ".");
    if (!IsLoaded(status))
        return status;  // busy, or judged bad and asked about: the caller reports the file's status
    // The configured channel window limits every record and is handed back to the caller.
    CFileArray<CConfigInfoItem> config;
    config.SetName(SharedFileNames::kConfigInfoArray);
    config.Load();
    const CConfigInfoItem& c = config[0];
    if (pWindow)
        *pWindow = {c.m_channelLow, c.m_channelHigh};
    for (int i = 0; i < file.GetSize(); ++i) {
        CSpectrumItem& record = file[i];
        // Nothing beyond the record's own channels is a count, whatever its bytes hold there.
        record.ClearOutside(c.m_channelLow, std::min(c.m_channelHigh, record.m_nChannels));
        // A channel count from the file indexes the channels: outside 1..2048 the record is refused, as
        // one whose numbers cannot be calculated over. The current one is named by its file's name.
        if (const std::string fault = SpectrumRecordCheck::Fault(record); !fault.empty())
            return fail(IoStatus::BadFormat, "Ошибка в спектре %s: " +
                                                 (file.GetSize() > 1 ? "режим " + std::to_string(i + 1) + ", " : "") +
                                                 fault + ".");
    }
    return status;
}

// The flags are cleared before any read, so a failed load leaves the spectrum marked neither
// current nor changed.
IoStatus CSpectrum::LoadSpectrum(const std::string& name, std::string* pError)
{
    m_bCurrent = false;
    m_bChanged = false;
    m_bReplaced = false;
    // Stamped before the read: a spectrum saved between the two is taken for a replacement. One file
    // saved whole by a rename needs no archive lock to be seen as one image.
    m_read = CurrentStamp();
    if (name.empty())
        m_read.Add(SharedFileNames::kMultiSpectrumFileArray);
    CFileArray<CSpectrumItem> file;
    std::pair<int, int> window{0, CSpectrumItem::kChannels};
    const IoStatus status = LoadRecords(name, file, pError, &window);
    // On a failed load the modes, name and window keep their earlier values.
    if (!IsLoaded(status) || (status == IoStatus::Missing && !name.empty()))
        return status;
    m_strName = name;
    // Only the low edge is kept from going below 0; the high edge is taken as configured.
    m_nWindowFirst = std::max(window.first, 0);
    m_nWindowLast = window.second;
    // A file with no records is read as one default record, so a successful load always leaves at
    // least one mode.
    if (file.GetSize() == 0)
        file.SetSize(1);
    m_modes.assign(file.GetSize(), CSpectrumModeItem{});
    for (int i = 0; i < file.GetSize(); ++i)
        FromRecord(file[i], m_modes[i]);
    // Marked current only after the modes are filled, and only for the shared file.
    m_bCurrent = name.empty();
    return status;
}

// An index outside the modes gives a default record.
CSpectrumItem CSpectrum::Record(int nMode) const
{
    CSpectrumItem record;
    if (nMode >= 0 && nMode < GetModeCount())
        ToRecord(m_modes[nMode], record, true);
    return record;
}

// The existing file is loaded first, so what it holds beyond the records, such as its title,
// survives unless a title is given. If that load fails, nothing is written and the load's status
// is returned. pFailure is filled only for a status other than Ok.
IoStatus CSpectrum::SaveModes(std::string_view fileName, bool bShiftIndexes, std::string* pFailure,
                              std::string_view cp1251Title)
{
    CFileArray<CSpectrumItem> file;
    file.SetName(fileName);
    IoStatus status = file.Load();
    if (IsLoaded(status)) {
        if (!cp1251Title.empty())
            file.SetTitle(cp1251Title);
        file.SetSize(GetModeCount());
        for (int i = 0; i < GetModeCount(); ++i)
            ToRecord(m_modes[i], file[i], bShiftIndexes);
        status = file.Save();
    }
    if (status != IoStatus::Ok && pFailure)
        *pFailure = FileFailure::Of(file, status);
    return status;
}

// The write goes through CurrentFiles::Update against the m_read stamp. A file changed since it
// was read marks the spectrum replaced and stops this and every later write-back. On success the
// spectrum is marked changed and the stamp moves to the written image.
void CSpectrum::SaveCleaned()
{
    // A spectrum that took the place of the one read (the next measurement, a set opened) is never
    // overwritten by the cleaned image of the one it replaced: that would lose the new measurement.
    if (m_bReplaced)
        return;
    CFileArray<CSpectrumItem> file;
    file.SetName(SharedFileNames::kMultiSpectrumFileArray);
    const CurrentFiles::Updated updated = CurrentFiles::Update<CSpectrumItem>(
        file,
        [this](CFileArray<CSpectrumItem>& records) {
            records.SetSize(GetModeCount());
            for (int i = 0; i < GetModeCount(); ++i)
                ToRecord(m_modes[i], records[i], true);
        },
        m_read);
    if (!updated.changed.empty()) {
        m_bReplaced = true;
        return;
    }
    if (updated.status != IoStatus::Ok)
        return;  // the file keeps the measured image, as before the stamp
    m_bChanged = true;
    m_read = updated.stamp;
}

// A named save replaces the archive's spectra of that name, or adds them, and leaves m_bChanged as
// it is. The archive status is mapped: Ok and Busy map across, and any other failure becomes an
// I/O error. Saving the current spectrum clears m_bChanged only on Ok.
IoStatus CSpectrum::SaveSpectrum(const std::string& name, std::string* pFailure)
{
    if (!name.empty()) {
        CFileArray<CSpectrumItem> image;
        image.SetSize(GetModeCount());
        for (int i = 0; i < GetModeCount(); ++i)
            ToRecord(m_modes[i], image[i], true);
        image.SetTitle(name);
        CFileArchive<CSpectrumItem> archive;
        archive.SetName("CSpectrumArchive");
        // One change under the archive lock: the stored spectra of the name are replaced, or it is added.
        const ArchiveStatus stored = archive.Save(image, false, true, true);
        if (stored != ArchiveStatus::Ok && pFailure)
            *pFailure = FileFailure::Of(archive, stored);
        return stored == ArchiveStatus::Ok ? IoStatus::Ok : (stored == ArchiveStatus::Busy ? IoStatus::Busy : IoStatus::IoError);
    }
    const IoStatus status = SaveModes(SharedFileNames::kMultiSpectrumFileArray, true, pFailure);
    if (status == IoStatus::Ok)
        m_bChanged = false;
    return status;
}

// Saved unshifted, so the overlay records keep the mode's 0-based indexes.
IoStatus CSpectrum::SaveOverlay(std::string_view cp1251Title, std::string* pFailure)
{
    return SaveModes(SharedFileNames::kMultiOverlayFileArray, false, pFailure, cp1251Title);
}

// Detector record 0 supplies the reference energy and resolution for Fwhm. The overlay is taken
// from the first record's counts, cut to its clamped channel count.
void CSpectrum::LoadRegionReferences()
{
    CFileArray<CDetectorItem> detector;
    detector.SetName(SharedFileNames::kDetectorArray);
    detector.Load();
    SetDetectorReference(detector[0].m_dPeakEnergy, detector[0].m_dPeakResolution);
    CFileArray<CSpectrumItem> overlay;
    overlay.SetName(SharedFileNames::kMultiOverlayFileArray);
    overlay.Load();
    const auto counts = overlay[0].ReadCounts();
    const int n = std::clamp(overlay[0].m_nChannels, 0, CSpectrumItem::kChannels);
    m_overlay.assign(counts.begin(), counts.begin() + n);
}
