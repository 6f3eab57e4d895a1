#include "engine/CDetector.h"

#include "engine/CBelowZeroRegion.h"
#include "engine/CWindowEdgeCut.h"

#include "engine/CMaterial.h"
#include "engine/CMaterialSpectrum.h"
#include "engine/CSpectrum.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CurrentFiles.h"
#include "exchange/SharedFileNames.h"
#include "physics/SiliconPhotoabsorption.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kSiliconZ = 14;
using XrayPhysics::kFwhmPerSigma;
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
    return XrayPhysics::DetectorFwhm(dEnergy, m_dFwhm, m_dReferenceEnergy, m_dGain);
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
    std::vector<double> out(values.size(), 0.0);
    ConvolveInto(set, values, out);
    std::copy(out.begin(), out.end(), values.begin());
}

void CDetector::ConvolveInto(const KernelSet& set, std::span<const double> values, std::span<double> out)
{
    const int n = std::min({static_cast<int>(values.size()), static_cast<int>(out.size()),
                            static_cast<int>(set.kernels.size())});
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
    // The tables depend on the scale and the crystal alone: a model recomputed on the same scale keeps
    // them.
    const ChannelTables::Key key{std::max(nChannels, 0), m_dGain, m_dZero, m_dQuad, m_dThickness};
    if (m_channels.key == key)
        return;
    m_channels.key = key;
    m_channelEfficiency.assign(key.nChannels, 0.0);
    m_channels.escapeTo.assign(key.nChannels, -1);
    m_channels.escapeShare.assign(key.nChannels, 0.0);
    for (int i = 0; i < key.nChannels; ++i) {
        m_channelEfficiency[i] = Efficiency(Energy(i));
        m_channels.escapeTo[i] = EscapeChannel(i, key.nChannels);
        if (m_channels.escapeTo[i] >= 0)
            m_channels.escapeShare[i] = XrayPhysics::SiliconEscapeFraction(Scale().Energy(i));
    }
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
    // Both convolved straight into out: no channel array is made per record.
    const size_t n = std::min({first.size(), second.size(), out.size()});
    std::fill(out.begin(), out.end(), 0.0);
    ConvolveInto(m_kernels1, first.first(n), out);
    ConvolveInto(m_kernels2, second.first(n), out);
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

int CDetector::EscapeChannel(int nChannel, int nChannels) const
{
    // The escape energy in channels of the stretch between the peak and its escape (the whole scale on
    // a linear one).
    const double escape = XrayPhysics::kSiliconEscapeKeV;
    const CEnergyScale scale = Scale();
    if (!(m_dGain > 0.0) || !(escape / m_dGain < nChannels))
        return -1;
    const double width = scale.Width(nChannel - 0.5 * escape / scale.Width(nChannel));
    if (!(width > 0.0))
        return -1;
    const int d = nChannel - static_cast<int>(std::min(escape / width, 1e9));
    return d >= 0 && d < nChannels ? d : -1;
}

void CDetector::AddEscapePeaks(std::span<double> values) const
{
    const int n = static_cast<int>(values.size());
    const bool tabled = m_channels.key.nChannels == n && m_channels.key.dGain == m_dGain &&
                        m_channels.key.dZero == m_dZero && m_channels.key.dQuad == m_dQuad;
    for (int c = n - 1; c >= 0; --c) {
        const int d = tabled ? m_channels.escapeTo[c] : EscapeChannel(c, n);
        if (d >= 0)
            values[d] += (tabled ? m_channels.escapeShare[c] : XrayPhysics::SiliconEscapeFraction(Energy(c))) *
                         values[c];
    }
}

void CDetector::AddTail(std::span<double> values) const
{
    if (m_dTailAmplitude == 0.0)
        return;   // no tail to carry down
    double t = 0.0;
    for (int c = static_cast<int>(values.size()) - 1; c >= 0; --c) {
        values[c] += t;
        t = m_dTailAmplitude * values[c] + t * std::exp(-Scale().Width(c) * m_dTailSlope);
    }
}

void CDetector::AddShelf(std::span<double> values) const
{
    if (m_dShelfFactor == 0.0)
        return;   // no shelf to carry down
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

IoStatus CDetector::FindPeaksAndIdentify(const CSpectrum& spectrum, const std::vector<int>& candidates,
                                         const CIdentificationSetup& setup, std::string* pNotice)
{
    if (spectrum.GetModeCount() == 0)
        return IoStatus::Ok;   // nothing measured: the list stays as it is
    // The one identification the peaks-search request runs, on the modes as their records hold them:
    // each element once, from the mode that shows it best.
    std::vector<CSpectrumItem> modes;
    for (int mode = 0; mode < spectrum.GetModeCount(); ++mode)
        modes.push_back(spectrum.Record(mode));
    CFileArray<CElementItem> list;  // rewritten from the results, not read
    list.SetName(SharedFileNames::kElementArray);
    CMaterialSpectrum widths;
    widths.SetResolution(setup.dReferenceEnergy, setup.dFwhm);
    std::string notice;
    const auto window = spectrum.Window();
    const auto fwhm = [&widths](double e) { return widths.Resolution(e); };
    std::vector<CWindowEdgeCut::Finding> findings =
        CWindowEdgeCut::Judge(modes, window.first, window.second, fwhm, CMaterial::IdentifyModes(modes, setup), notice);
    CBelowZeroRegion::Judge(modes, window.first, window.second, fwhm, findings, notice);
    for (const CWindowEdgeCut::Finding& finding : findings) {
        const CMaterial::ModeElement& found = finding.element;
        const CIdentificationFit::Reported& element = found.reported;
        if (std::find(candidates.begin(), candidates.end(), element.nZ) == candidates.end())
            continue;
        const int at = list.GetSize();
        list.SetSize(at + 1);
        CElement symbol;
        symbol.Initialize(element.nZ);
        CElementItem& entry = list[at];
        entry.SetSymbol(symbol.Symbol());
        entry.SetName(symbol.Symbol());  // reported as the element itself
        entry.m_nZ = element.nZ;
        entry.m_nMode = found.nMode;
        // The fit's counts of the element and the window of its principal line.
        entry.m_dResult = entry.m_dIntensity = entry.m_dTotalIntensity = entry.m_dNetIntensity = element.dCounts;
        const double width = widths.Resolution(element.dEnergy);
        entry.m_dLeftEdge = element.dEnergy - width;
        entry.m_dRightEdge = element.dEnergy + width;
        entry.m_bUnresolved = finding.bUndetermined ? 1 : 0;
        if (finding.bUndetermined)
            entry.m_dResult = entry.m_dIntensity = entry.m_dTotalIntensity = entry.m_dNetIntensity = 0.0;
    }
    // Nothing found (a blank, a pure scatterer) leaves the list as it was: emptied, it would take the
    // method's elements with it.
    if (list.GetSize() == 0)
        return IoStatus::Empty;
    // Under the archive lock, as every change of the current method's files.
    if (!CurrentFiles::WriteOne(list).empty())
        return IoStatus::IoError;
    if (pNotice)
        *pNotice = notice;
    return IoStatus::Ok;
}
