#pragma once

#include "physics/CElement.h"
#include "physics/CLine.h"
#include "physics/CSpectrumItem.h"
#include "physics/XrayPhysics.h"

#include <cmath>
#include <string>
#include <vector>

// A spectrum of the elements' lines near their Ka1, each in its share of the counts, as a detector of
// the given resolution at Mn Ka spreads them, on the scale zero + gain x channel: the peaks stand where
// a measured spectrum has them, not where a calibration expects them.
class KaLineSpectrum {
public:
    static CSpectrumItem::Channels Counts(const std::vector<std::string>& symbols, double dZero, double dGain,
                                          double dResolution, double dHeight = 1000.0, double dBackground = 5.0)
    {
        CSpectrumItem::Channels counts{};
        counts.fill(dBackground);
        for (const std::string& symbol : symbols) {
            CElement element;
            element.InitializeBySymbol(symbol);
            const double ka = element.Line(0)->Energy();
            for (int n = 0; n < element.LineCount(); ++n) {
                const CLine* line = element.Line(n);
                if (!line || !(line->Energy() > 0.0) || std::fabs(line->Energy() - ka) >= 0.75)
                    continue;
                const double fwhm =
                    XrayPhysics::DetectorFwhm(line->Energy(), dResolution, XrayPhysics::kResolutionPeakKeV);
                const double sigma = fwhm / XrayPhysics::kFwhmPerSigma / dGain;
                const double centre = (line->Energy() - dZero) / dGain;
                for (int ch = 0; ch < CSpectrumItem::kChannels; ++ch) {
                    const double d = (ch - centre) / sigma;
                    counts[static_cast<std::size_t>(ch)] += dHeight * line->RelIntensity() * std::exp(-0.5 * d * d);
                }
            }
        }
        return counts;
    }
};
