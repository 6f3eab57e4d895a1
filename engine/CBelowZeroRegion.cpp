#include "engine/CBelowZeroRegion.h"

#include "physics/CElement.h"
#include "physics/CLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The median of n counts scatters sqrt(pi / 2) times as much as their mean.
constexpr double kMedianScatter = 1.2533;
// The counts' scatter is taken from their median absolute deviation over this many FWHM, and at least
// kLeastScatterChannels, about the median's channels: enough channels to estimate it well, and few
// enough to lie within a damaged stretch, whose even counts the neighbouring lines would lift. A spike
// raises it no more than it moves the median.
constexpr double kScatterSpan = 4.0;
constexpr int kLeastScatterChannels = 32;
constexpr double kMadToSigma = 1.4826;
// Sliding over a whole spectrum with a scatter that is itself estimated, a median this many of its
// deviations below zero is no chance dip of a subtracted spectrum's noise.
constexpr double kSigmas = 8.0;
// Lines of at least this table weight (percent of their series' strongest) are an element's strong ones.
constexpr double kStrongWeight = 10.0;

double Median(std::vector<double> values)
{
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The channels [from, to) of the counts, clipped to [nFirst, nLast).
std::vector<double> Span(const CSpectrumItem::Channels& counts, int from, int to, int nFirst, int nLast)
{
    return {counts.begin() + std::max(from, nFirst), counts.begin() + std::min(to, nLast)};
}

int Channels(const CBelowZeroRegion::Fwhm& fwhm, double dEnergy, double dGain)
{
    const double w = fwhm(dEnergy);
    return std::isfinite(w) && w > 0.0 ? std::max(3, static_cast<int>(std::lround(w / dGain))) : 3;
}

} // namespace

std::vector<CBelowZeroRegion::Region> CBelowZeroRegion::Find(const CSpectrumItem& record, int nFirst, int nLast,
                                                             const Fwhm& fwhm)
{
    std::vector<Region> regions;
    const int n = std::clamp(record.m_nChannels, 0, CSpectrumItem::kChannels);
    nFirst = std::max(nFirst, 0);
    nLast = std::min(nLast, n);
    const CSpectrumItem::Channels counts = record.ReadCounts();
    const CEnergyScale scale = record.Scale();
    // A run of windows whose medians lie below zero is a stretch when one of them lies there beyond the
    // noise: its ends, where the window takes in the neighbouring counts, belong to it too.
    int low = -1, high = -1;  // the channels below zero of the run's windows
    int end = -1;             // past the run's last window
    bool bSignificant = false;
    const auto close = [&] {
        if (low >= 0 && bSignificant)
            regions.push_back({scale.Energy(low - 0.5), scale.Energy(high + 0.5)});
        low = high = -1;
        bSignificant = false;
    };
    for (int ch = nFirst; ch < nLast; ++ch) {
        const double gain = std::fabs(scale.Width(ch));
        if (!(gain > 0.0))
            continue;
        const int w = Channels(fwhm, scale.Energy(static_cast<double>(ch)), gain);
        const int from = ch - w / 2;
        if (from < nFirst || from + w > nLast)
            continue;
        const double median = Median(Span(counts, from, from + w, nFirst, nLast));
        if (!(median < 0.0)) {
            if (from >= end)
                close();
            continue;
        }
        // The channels below zero of the window: a spike within the stretch, or a line's flank beside
        // it, is not part of it.
        int first = from, last = from + w - 1;
        while (!(counts[static_cast<size_t>(first)] < 0.0))
            ++first;
        while (!(counts[static_cast<size_t>(last)] < 0.0))
            --last;
        if (low >= 0 && from <= end) {
            low = std::min(low, first);
            high = std::max(high, last);
        } else {
            close();
            low = first;
            high = last;
        }
        end = from + w;
        if (bSignificant)
            continue;
        const int reach = std::max(static_cast<int>(kScatterSpan * w), kLeastScatterChannels) / 2;
        std::vector<double> around = Span(counts, ch - reach, ch + reach + 1, nFirst, nLast);
        const double centre = Median(around);
        for (double& v : around)
            v = std::fabs(v - centre);
        const double sigma = kMadToSigma * Median(around);
        // A count c below zero has scattered at least sqrt(|c|): the floor where the scatter is too
        // even to estimate, as counts written by hand.
        const double variance = std::max({sigma * sigma, -median, 1.0});
        bSignificant = median < -kSigmas * kMedianScatter * std::sqrt(variance / w);
    }
    close();
    return regions;
}

bool CBelowZeroRegion::Covers(const Region& region, int nZ, double dVoltage, const Fwhm& fwhm)
{
    CElement element;
    element.Initialize(nZ);
    for (int l = 0; l < element.LineCount(); ++l) {
        const CLine* line = element.Line(l);
        if (!line || line->Energy() <= 0.0 || CLine::TableWeight(nZ, l) < kStrongWeight)
            continue;
        if (dVoltage > 0.0 && line->EdgeEnergy() >= dVoltage)
            continue;  // not excited
        const double w = fwhm(line->Energy());
        const double reach = std::isfinite(w) && w > 0.0 ? w : 0.0;
        if (line->Energy() > region.dLow - reach && line->Energy() < region.dHigh + reach)
            return true;
    }
    return false;
}

void CBelowZeroRegion::Judge(const std::vector<CSpectrumItem>& modes, int nFirst, int nLast, const Fwhm& fwhm,
                             std::vector<CWindowEdgeCut::Finding>& findings, std::string& notice)
{
    std::string stretches, named;
    for (std::size_t m = 0; m < modes.size(); ++m) {
        const std::vector<Region> regions = Find(modes[m], nFirst, nLast, fwhm);
        for (const Region& region : regions) {
            char text[64];
            std::snprintf(text, sizeof text, "%.2f–%.2f кэВ", region.dLow, region.dHigh);
            if (stretches.find(text) == std::string::npos)
                stretches += (stretches.empty() ? "" : ", ") + std::string(text);
        }
        for (CWindowEdgeCut::Finding& finding : findings) {
            if (finding.element.nMode != static_cast<int>(m) || finding.bUndetermined)
                continue;
            const int z = finding.element.reported.nZ;
            if (std::none_of(regions.begin(), regions.end(),
                             [&](const Region& r) { return Covers(r, z, modes[m].m_dVoltage, fwhm); }))
                continue;
            finding.bUndetermined = true;
            CElement element;
            element.Initialize(z);
            named += (named.empty() ? "" : ", ") + std::string(element.Symbol());
        }
    }
    if (stretches.empty())
        return;
    notice += (notice.empty() ? "" : " ") + std::string("Элементы не определены: счёт спектра ниже нуля в ") +
              stretches + ", спектр там повреждён или вычтен с избытком" + (named.empty() ? "" : " (" + named + ")") +
              ".";
}
