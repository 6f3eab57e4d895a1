#include "engine/CWindowEdgeCut.h"

#include "physics/CElement.h"
#include "physics/CLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

constexpr double kEdgeSigmaPerFwhm = 1.0 / 2.3548;
// A flank counts as a line when its net counts stand this many standard deviations above the
// continuum: the identification's own bar for a peak.
constexpr double kEdgeLineSignificance = 4.0;
// Lines of at least this table weight (percent of their series' strongest) are an element's strong
// lines; of at least kEdgePrincipalWeight, its principal ones (Ka1, Ka2, La1, Lb1, Ma).
constexpr double kEdgeStrongWeight = 10.0;
constexpr double kEdgePrincipalWeight = 50.0;

double EdgeWidth(const CWindowEdgeCut::Fwhm& fwhm, double dEnergy, double dGain)
{
    const double w = fwhm(dEnergy);
    return std::isfinite(w) && w > dGain ? w : dGain;
}

} // namespace

std::vector<CWindowEdgeCut::Cut> CWindowEdgeCut::Find(const CSpectrumItem& record, int nFirst, int nLast,
                                                      const Fwhm& fwhm)
{
    std::vector<Cut> cuts;
    const int n = std::clamp(record.m_nChannels, 0, CSpectrumItem::kChannels);
    nFirst = std::max(nFirst, 0);
    nLast = std::min(nLast, n);
    if (nLast - nFirst < 8)
        return cuts;
    const CSpectrumItem::Channels counts = record.ReadCounts();
    Cut cut;
    // The ends of the record's own scale cut nothing: only an edge the operator set inside it.
    if (nFirst > 0 && AtEdge(counts, record, nFirst, nLast, false, fwhm, cut))
        cuts.push_back(cut);
    if (nLast < n && AtEdge(counts, record, nFirst, nLast, true, fwhm, cut))
        cuts.push_back(cut);
    return cuts;
}

bool CWindowEdgeCut::AtEdge(const CSpectrumItem::Channels& counts, const CSpectrumItem& record, int nFirst, int nLast,
                            bool bHigh, const Fwhm& fwhm, Cut& cut)
{
    const CEnergyScale scale = record.Scale();
    const int edge = bHigh ? nLast - 1 : nFirst;  // the last channel counted at this end
    const int inward = bHigh ? -1 : 1;
    cut.dEdge = scale.Energy(bHigh ? nLast - 0.5 : nFirst - 0.5);
    const double gain = std::fabs(scale.Width(edge));
    if (!(gain > 0.0) || !(cut.dEdge > 0.0))
        return false;
    const double f = EdgeWidth(fwhm, cut.dEdge, gain);
    const int flank = std::max(3, static_cast<int>(std::ceil(1.5 * f / gain)));
    // The continuum under the flank: the median of the channels 2.5 to 4 FWHM inward, clear of the flank.
    const int from = static_cast<int>(std::ceil(2.5 * f / gain)), to = static_cast<int>(std::ceil(4.0 * f / gain));
    std::vector<double> continuum;
    for (int k = from; k <= to; ++k) {
        const int ch = edge + inward * k;
        if (ch < nFirst || ch >= nLast)
            return false;  // a window too narrow to tell a flank from its continuum
        continuum.push_back(counts[static_cast<size_t>(ch)]);
    }
    std::nth_element(continuum.begin(), continuum.begin() + continuum.size() / 2, continuum.end());
    const double background = std::max(continuum[continuum.size() / 2], 0.0);
    // The flank's net counts and, for the centre, a Gaussian fitted to their logarithms (the variance
    // of ln y is 1 / y): ln y = c0 + c1 x + c2 x^2 with the centre at -c1 / 2 c2. Its width is fitted
    // too, for the recorded resolution may not be the spectrum's; a flank is a line's only when that
    // width is within a factor 2 of the detector's.
    double net = 0.0, var = 0.0;
    double m[5] = {0, 0, 0, 0, 0}, r[3] = {0, 0, 0};  // sums of y x^k, y ln y x^k
    const double s = f * kEdgeSigmaPerFwhm;
    int points = 0;
    for (int k = 0; k < flank; ++k) {
        const int ch = edge + inward * k;
        const double c = std::max(counts[static_cast<size_t>(ch)], 0.0);
        const double y = c - background;
        net += y;
        var += c + background;
        if (y <= 2.0 * std::sqrt(std::max(c, 1.0)))
            continue;
        const double x = scale.Energy(static_cast<double>(ch)) - cut.dEdge;  // keV from the edge
        const double z = std::log(y);
        double xk = 1.0;
        for (int j = 0; j < 5; ++j, xk *= x) {
            m[j] += y * xk;
            if (j < 3)
                r[j] += y * z * xk;
        }
        ++points;
    }
    if (!(net > kEdgeLineSignificance * std::sqrt(std::max(var, 1.0))) || points < 3)
        return false;
    double centre = std::numeric_limits<double>::quiet_NaN();
    {
        // Cramer's rule on the normal equations of the quadratic.
        const auto det3 = [](double a, double b, double c, double d, double e, double f2, double g, double h, double i) {
            return a * (e * i - f2 * h) - b * (d * i - f2 * g) + c * (d * h - e * g);
        };
        const double d = det3(m[0], m[1], m[2], m[1], m[2], m[3], m[2], m[3], m[4]);
        if (d != 0.0) {
            const double c1 = det3(m[0], r[0], m[2], m[1], r[1], m[3], m[2], r[2], m[4]) / d;
            const double c2 = det3(m[0], m[1], r[0], m[1], m[2], r[1], m[2], m[3], r[2]) / d;
            const double fitted = c2 < 0.0 ? std::sqrt(-1.0 / (2.0 * c2)) : 0.0;
            if (fitted > 0.5 * s && fitted < 2.0 * s)
                centre = cut.dEdge - c1 / (2.0 * c2);
        }
    }
    if (!std::isfinite(centre))
        return false;  // no line's shape: a tail, a shelf or a slope of the continuum rising to the edge
    // Cut: the line's own window (its centre +- one FWHM) reaches past the edge. A line further in keeps
    // both flanks; one whose centre lies more than two widths beyond the edge leaves too little of its
    // flank to place it, and is named by the edge alone.
    const double beyond = bHigh ? centre - cut.dEdge : cut.dEdge - centre;
    if (!std::isfinite(beyond) || beyond < -f)
        return false;
    cut.dCentre = beyond > 2.0 * f ? cut.dEdge : centre;
    cut.nZ = beyond > 2.0 * f ? 0 : ElementAt(centre, f, record.m_dVoltage);
    return true;
}

int CWindowEdgeCut::ElementAt(double dCentre, double dFwhm, double dVoltage)
{
    // A centre from one flank is known to about a third of the width.
    double best = dFwhm / 3.0;
    int z = 0;
    for (int nZ = 11; nZ <= 92; ++nZ) {
        CElement element;
        element.Initialize(nZ);
        for (int l = 0; l < element.LineCount(); ++l) {
            const CLine* line = element.Line(l);
            if (!line || line->Energy() <= 0.0 || CLine::TableWeight(nZ, l) < kEdgePrincipalWeight)
                continue;
            if (dVoltage > 0.0 && line->EdgeEnergy() >= dVoltage)
                continue;  // not excited
            const double d = std::fabs(line->Energy() - dCentre);
            if (d < best) {
                best = d;
                z = nZ;
            }
        }
    }
    return z;
}

bool CWindowEdgeCut::Undetermined(int nZ, double dEnergy, const std::vector<Cut>& cuts, const Fwhm& fwhm,
                                  double dVoltage)
{
    for (const Cut& cut : cuts) {
        if (nZ == cut.nZ)
            return true;
        const double f = EdgeWidth(fwhm, dEnergy, 1e-3);
        if (std::fabs(dEnergy - cut.dEdge) < f)
            return true;  // its principal line's window crosses the edge
        CElement element;
        element.Initialize(nZ);
        const double reach = 1.5 * EdgeWidth(fwhm, cut.dCentre, 1e-3);
        for (int l = 0; l < element.LineCount(); ++l) {
            const CLine* line = element.Line(l);
            if (!line || line->Energy() <= 0.0 || CLine::TableWeight(nZ, l) < kEdgeStrongWeight)
                continue;
            if (dVoltage > 0.0 && line->EdgeEnergy() >= dVoltage)
                continue;
            if (std::fabs(line->Energy() - cut.dCentre) < reach)
                return true;
        }
    }
    return false;
}

std::string CWindowEdgeCut::Notice(const std::vector<Cut>& cuts, const std::vector<int>& undetermined)
{
    std::string named;
    for (int z : undetermined) {
        CElement element;
        element.Initialize(z);
        named += (named.empty() ? "" : ", ") + std::string(element.Symbol());
    }
    for (const Cut& cut : cuts)
        if (cut.nZ == 0) {
            char energy[32];
            std::snprintf(energy, sizeof energy, "%.2f", cut.dEdge);
            named += (named.empty() ? "линия у " : ", линия у ") + std::string(energy) + " кэВ";
        }
    return named.empty() ? std::string() : "Элементы не определены: линии обрезаны краем окна спектра (" + named + ").";
}

std::vector<CWindowEdgeCut::Finding> CWindowEdgeCut::Judge(const std::vector<CSpectrumItem>& modes, int nFirst,
                                                           int nLast, const Fwhm& fwhm,
                                                           const std::vector<CMaterial::ModeElement>& found,
                                                           std::string& notice)
{
    std::vector<std::vector<Cut>> cuts;
    std::vector<Cut> all;
    for (const CSpectrumItem& mode : modes) {
        cuts.push_back(Find(mode, nFirst, nLast, fwhm));
        all.insert(all.end(), cuts.back().begin(), cuts.back().end());
    }
    std::vector<Finding> findings;
    std::vector<int> undetermined;
    for (const CMaterial::ModeElement& element : found) {
        const int m = element.nMode;
        const bool bCut = m >= 0 && m < static_cast<int>(modes.size())
                          && Undetermined(element.reported.nZ, element.reported.dEnergy, cuts[static_cast<size_t>(m)],
                                          fwhm, modes[static_cast<size_t>(m)].m_dVoltage);
        findings.push_back({element, bCut});
        if (bCut)
            undetermined.push_back(element.reported.nZ);
    }
    for (std::size_t m = 0; m < cuts.size(); ++m)
        for (const Cut& cut : cuts[m]) {
            if (cut.nZ == 0 || std::find(undetermined.begin(), undetermined.end(), cut.nZ) != undetermined.end())
                continue;
            Finding named;
            named.element.reported.nZ = cut.nZ;
            named.element.reported.dEnergy = cut.dCentre;
            named.element.nMode = static_cast<int>(m);
            named.bUndetermined = true;
            // Found elsewhere and determined there: the mode that holds it whole stands.
            const bool bWhole = std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
                return f.element.reported.nZ == cut.nZ && !f.bUndetermined;
            });
            if (bWhole)
                continue;
            findings.push_back(named);
            undetermined.push_back(cut.nZ);
        }
    notice = Notice(all, undetermined);
    return findings;
}
