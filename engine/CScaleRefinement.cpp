#include "engine/CScaleRefinement.h"

#include "physics/CAnodeScatter.h"
#include "physics/CLine.h"
#include "physics/ElementTables.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFwhmSigma = 2.3548200450309493;   // FWHM over a Gaussian's standard deviation

// A peak's position is fitted over this many FWHM either side: its flanks and the background beside.
constexpr double kWindowFwhm = 1.5;
// A line nearer than this many FWHM has its flank in the window. Another element's, or another subshell's
// of the same element, carrying more than kNeighbourShare of the peak's counts would pull the fitted
// position by more than the table's own error (a 5 % line a FWHM away moves it some 2 eV): the peak is
// not used.
constexpr double kIsolationFwhm = 2.0;
constexpr double kNeighbourShare = 0.05;
// Read on a scale drifted by up to the search's bound, half a FWHM (1.18 standard deviations), a strong
// peak's misplaced flank holds up to 1.18 / sqrt(2 pi), some half, of its counts, and the first
// identification explains it with other elements' lines. Where no peak stands clear of them, a coarse
// estimate takes the peaks no line stronger than that crowds: their placement is good to a fraction of
// the drift, enough for a second identification whose peaks are again isolated.
constexpr double kDriftFlankShare = 0.5;
// A line of the sample's own that crowds a peak by less than that share pulls its fitted top by a
// fraction of the distance between them: Ba La beside Ti Ka, Pb M beside Bi M, La L beside Ce L, some
// 0.1-0.15 FWHM. A coarse estimate that moves no peak by more than a fifth of its FWHM is no drift told
// from that.
constexpr double kCoarseMoveFwhm = 0.2;
// A silicon detector's escape peak, 1.74 keV below a line above silicon's K edge, holds at most a few
// per cent of it.
constexpr double kSiliconKa = 1.740, kSiliconKEdge = 1.839;   // keV
constexpr double kEscapeShare = 0.02;
// The position is sought within half the detector's FWHM either way: a scale off by more puts lines on
// their neighbours' places, which no identification can follow; such a spectrum wants a calibration.
// A position found at that bound is no fitted one.
constexpr double kSearchFwhm = 0.5;
constexpr int kSearchSteps = 40;
// A peak placed to worse than a tenth of the FWHM by its counts adds nothing the strong peaks do not say.
constexpr double kWeakestPlacementFwhm = 0.1;
// The table places lines to some 1-6 eV of their measured energies, and a detector's low-energy tail
// moves a peak's top by as much: each peak's shift carries that error besides its counting one.
constexpr double kTableError = 0.003;   // keV
// The drift a calibrated spectrometer's scale shows between calibrations, taken as the prior spread of
// the fitted offset and relative gain: some 20 eV of offset, some 0.3 % of gain. One peak alone moves
// both in those shares; peaks across the range decide between them.
constexpr double kOffsetDrift = 0.020;   // keV
constexpr double kGainDrift = 0.003;
// The scale is refined where it moves a located peak by more than this many of its standard deviations,
// and by more than the table's error: less than that the identification's own placement freedoms take.
constexpr double kSignificantShift = 3.0;
// A peak whose shift departs from the others' drift by more than this many standard deviations is none
// that drift moved.
constexpr double kOutlierDeviations = 4.0;

}  // namespace

CScaleRefinement::CScaleRefinement(const CEnergyScale& scale, std::function<double(double)> fwhm, double dVoltage,
                                   int nAnodeZ, double dScatterAngle)
    : m_scale(scale), m_fwhm(std::move(fwhm)), m_dVoltage(dVoltage),
      m_scatter(CAnodeScatter(nAnodeZ, dVoltage, dScatterAngle).Energies())
{
}

std::vector<CScaleRefinement::TableLine> CScaleRefinement::ShellLines(int nZ, int nShell)
{
    std::vector<TableLine> lines;
    for (int i = 0; i < ElementTables::kLineCount; ++i) {
        const int edge = ElementTables::kLineEdge[i];
        if (ElementTables::kEdgeShell[edge] != nShell)
            continue;
        const double energy = CLine::LineEnergy(nZ, i), weight = CLine::TableWeight(nZ, i);
        if (energy > 0.0 && weight > 0.0)
            lines.push_back({energy, weight, edge});
    }
    return lines;
}

bool CScaleRefinement::AmongScatter(double dEnergy) const
{
    const double reach = kIsolationFwhm * m_fwhm(dEnergy);
    for (size_t i = 0; i + 1 < m_scatter.size(); i += 2) {
        // The Compton peak is broadened by the electrons' momenta up to its Rayleigh peak.
        const double rayleigh = m_scatter[i], compton = m_scatter[i + 1];
        if (dEnergy > std::min(compton, rayleigh) - reach && dEnergy < std::max(compton, rayleigh) + reach)
            return true;
    }
    return false;
}

std::vector<CScaleRefinement::TableLine>
CScaleRefinement::PeakLines(const CIdentificationFit::Reported& element,
                            const std::vector<CIdentificationFit::Reported>& reported, Isolation isolation) const
{
    const double top = element.dEnergy, fwhm = m_fwhm(top);
    if (!(fwhm > 0.0) || !(element.dCounts > 0.0) || AmongScatter(top))
        return {};
    int shell = -1, edge = -1;
    for (int i = 0; i < ElementTables::kLineCount && shell < 0; ++i)
        if (std::abs(CLine::LineEnergy(element.nZ, i) - top) < 1e-6) {
            edge = ElementTables::kLineEdge[i];
            shell = ElementTables::kEdgeShell[edge];
        }
    if (shell < 0)
        return {};
    // The lines of its subshell in the window move with it in their table shares (Ka2 beside Ka1, La2
    // beside La1); another subshell's (Lb1 beside La1) are excited in shares the table does not give.
    std::vector<TableLine> peak;
    double peakWeight = 0.0, shellWeight = 0.0;
    const std::vector<TableLine> own = ShellLines(element.nZ, shell);
    for (const TableLine& l : own) {
        shellWeight += l.dWeight;
        if (l.nEdge == edge && std::abs(l.dEnergy - top) < kIsolationFwhm * fwhm) {
            peak.push_back(l);
            peakWeight += l.dWeight;
        }
    }
    const double peakCounts = element.dCounts * peakWeight / shellWeight;
    // What else stands in the window, in counts: its own lines, and the other elements'.
    double neighbours = 0.0, others = 0.0;
    for (const TableLine& l : own)
        if (l.nEdge != edge && std::abs(l.dEnergy - top) < kIsolationFwhm * fwhm)
            neighbours = std::max(neighbours, element.dCounts * l.dWeight / shellWeight);
    for (const CIdentificationFit::Reported& other : reported) {
        if (other.nZ == element.nZ || !(other.dCounts > 0.0))
            continue;
        for (int shell2 = 0; shell2 < 3; ++shell2) {
            const std::vector<TableLine> lines = ShellLines(other.nZ, shell2);
            double total = 0.0;
            for (const TableLine& l : lines)
                total += l.dWeight;
            // Its counts are those of its principal series; another series carries at most as many.
            for (const TableLine& l : lines) {
                const double counts = other.dCounts * l.dWeight / total;
                if (std::abs(l.dEnergy - top) < kIsolationFwhm * fwhm)
                    others = std::max(others, counts);
                if (l.dEnergy > kSiliconKEdge && std::abs(l.dEnergy - kSiliconKa - top) < kIsolationFwhm * fwhm)
                    others = std::max(others, kEscapeShare * counts);
            }
        }
    }
    const double share = isolation == Isolation::Strict ? kNeighbourShare : kDriftFlankShare;
    if (!(neighbours <= kNeighbourShare * peakCounts) || !(others <= share * peakCounts))
        return {};
    return peak;
}

double CScaleRefinement::ChiSquare(const std::vector<double>& counts, int nFrom, int nTo,
                                   const std::vector<TableLine>& lines, double dShift) const
{
    const double centre = lines.front().dEnergy;
    std::vector<double> sigmas;
    for (const TableLine& l : lines)
        sigmas.push_back(m_fwhm(l.dEnergy) / kFwhmSigma);
    // Weighted sums of the normal equations of height, background level and background slope.
    double m[3][3] = {}, v[3] = {}, yy = 0.0;
    for (int c = nFrom; c <= nTo; ++c) {
        const double e = m_scale.Energy(double(c));
        double g = 0.0;
        for (size_t i = 0; i < lines.size(); ++i) {
            const double d = (e - lines[i].dEnergy - dShift) / sigmas[i];
            g += lines[i].dWeight * std::exp(-0.5 * d * d) / sigmas[i];
        }
        const double f[3] = {g, 1.0, e - centre}, y = counts[c], w = 1.0 / std::max(1.0, y);
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                m[i][j] += w * f[i] * f[j];
            v[i] += w * f[i] * y;
        }
        yy += w * y * y;
    }
    // Solved by Cramer's rule: chi-square = yy - v.x.
    auto det = [](const double a[3][3]) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    const double d = det(m);
    if (!(std::abs(d) > 0.0))
        return HUGE_VAL;
    double x[3];
    for (int k = 0; k < 3; ++k) {
        double a[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] = j == k ? v[i] : m[i][j];
        x[k] = det(a) / d;
    }
    if (!(x[0] > 0.0))
        return HUGE_VAL;
    return yy - (v[0] * x[0] + v[1] * x[1] + v[2] * x[2]);
}

std::optional<CScaleRefinement::Peak> CScaleRefinement::Locate(const std::vector<double>& counts,
                                                              const std::vector<TableLine>& lines) const
{
    const double top = std::max_element(lines.begin(), lines.end(), [](const TableLine& a, const TableLine& b) {
                           return a.dWeight < b.dWeight;
                       })->dEnergy;
    const double fwhm = m_fwhm(top), reach = kWindowFwhm * fwhm;
    const int n = static_cast<int>(counts.size());
    const int from = std::max(0, static_cast<int>(std::ceil(m_scale.ChannelOf(top - reach))));
    const int to = std::min(n - 1, static_cast<int>(std::floor(m_scale.ChannelOf(top + reach))));
    if (!m_scale.Reaches(top - reach) || !m_scale.Reaches(top + reach) || to - from < 8)
        return std::nullopt;
    const double step = 2.0 * kSearchFwhm * fwhm / kSearchSteps;
    std::vector<double> chi(kSearchSteps + 1);
    int best = 0;
    for (int k = 0; k <= kSearchSteps; ++k) {
        chi[k] = ChiSquare(counts, from, to, lines, -kSearchFwhm * fwhm + k * step);
        if (chi[k] < chi[best])
            best = k;
    }
    if (best == 0 || best == kSearchSteps || !std::isfinite(chi[best - 1]) || !std::isfinite(chi[best + 1]))
        return std::nullopt;
    // The parabola through the least chi-square and its neighbours: its vertex, and its curvature's width
    // (chi-square up by one), widened where the peak's shape fits the counts worse than their noise.
    const double curvature = (chi[best - 1] - 2.0 * chi[best] + chi[best + 1]) / (step * step);
    if (!(curvature > 0.0))
        return std::nullopt;
    const double vertex = 0.5 * step * (chi[best - 1] - chi[best + 1]) / (curvature * step * step);
    const int freedom = to - from + 1 - 4;
    const double misfit = std::max(1.0, chi[best] / freedom);
    const double counting = std::sqrt(2.0 * misfit / curvature);
    if (!(counting <= kWeakestPlacementFwhm * fwhm))
        return std::nullopt;
    return Peak{top, -kSearchFwhm * fwhm + best * step + vertex, std::hypot(counting, kTableError)};
}

std::vector<CScaleRefinement::Peak>
CScaleRefinement::Located(const std::vector<double>& counts,
                          const std::vector<CIdentificationFit::Reported>& reported, Isolation isolation) const
{
    std::vector<Peak> peaks;
    for (const CIdentificationFit::Reported& element : reported) {
        const std::vector<TableLine> lines = PeakLines(element, reported, isolation);
        if (lines.empty())
            continue;
        if (const std::optional<Peak> peak = Locate(counts, lines))
            peaks.push_back(*peak);
    }
    return peaks;
}

CScaleRefinement::Drift CScaleRefinement::Fit(const std::vector<Peak>& peaks, size_t nLeftOut)
{
    // shift(E) = offset + gain E, least squares with the drift's prior.
    Drift d;
    d.m00 = 1.0 / (kOffsetDrift * kOffsetDrift);
    d.m11 = 1.0 / (kGainDrift * kGainDrift);
    double v0 = 0.0, v1 = 0.0;
    for (size_t i = 0; i < peaks.size(); ++i) {
        if (i == nLeftOut)
            continue;
        const Peak& p = peaks[i];
        const double w = 1.0 / (p.dError * p.dError);
        d.m00 += w;
        d.m01 += w * p.dEnergy;
        d.m11 += w * p.dEnergy * p.dEnergy;
        v0 += w * p.dShift;
        v1 += w * p.dShift * p.dEnergy;
    }
    d.det = d.m00 * d.m11 - d.m01 * d.m01;
    d.dOffset = (d.m11 * v0 - d.m01 * v1) / d.det;
    d.dGain = (d.m00 * v1 - d.m01 * v0) / d.det;
    return d;
}

std::optional<CEnergyScale> CScaleRefinement::Refined(std::vector<Peak> peaks) const
{
    // A peak the others' drift does not explain is no line where the table puts it (a sum peak, a line
    // the table lacks, a false element's): the worst such is left out, one at a time.
    while (peaks.size() > 1) {
        size_t worst = peaks.size();
        double worstDeviation = kOutlierDeviations;
        for (size_t i = 0; i < peaks.size(); ++i) {
            const Drift d = Fit(peaks, i);
            const double deviation = std::abs(peaks[i].dShift - d.Shift(peaks[i].dEnergy)) /
                                     std::sqrt(peaks[i].dError * peaks[i].dError + d.Variance(peaks[i].dEnergy));
            if (deviation > worstDeviation) {
                worst = i;
                worstDeviation = deviation;
            }
        }
        if (worst == peaks.size())
            break;
        peaks.erase(peaks.begin() + static_cast<std::ptrdiff_t>(worst));
    }
    if (peaks.empty())
        return std::nullopt;
    const Drift d = Fit(peaks, peaks.size());
    bool moved = false;
    for (const Peak& p : peaks) {
        const double shift = d.Shift(p.dEnergy);
        moved = moved || (std::abs(shift) > kSignificantShift * std::sqrt(d.Variance(p.dEnergy)) &&
                          std::abs(shift) > kTableError);
    }
    if (!moved)
        return std::nullopt;
    // The stated energy is offset + (1 + gain) E: the scale that gives E.
    return CEnergyScale{(m_scale.dZero - d.dOffset) / (1.0 + d.dGain), m_scale.dGain / (1.0 + d.dGain),
                        m_scale.dQuad / (1.0 + d.dGain)};
}

std::optional<CEnergyScale> CScaleRefinement::Coarse(const std::vector<Peak>& peaks) const
{
    const std::optional<CEnergyScale> refined = Refined(peaks);
    if (!refined)
        return std::nullopt;
    for (const Peak& p : peaks)
        if (std::abs(refined->Energy(m_scale.ChannelOf(p.dEnergy)) - p.dEnergy) > kCoarseMoveFwhm * m_fwhm(p.dEnergy))
            return refined;
    return std::nullopt;
}
