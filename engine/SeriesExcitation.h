#pragma once

#include "physics/CElement.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>

// How strongly a tube's continuum makes a shell's series of a thick sample of the element: the
// continuum (Kramers: (E0 - E) / E per keV) absorbed by the shell (its jump share of the photoabsorption,
// which falls as E^-2.7 and steps up by the jump at each deeper edge), in the share that is not taken by
// the absorption of the emerging line (at the series' first line), times the fluorescence yield. Just
// above a K edge the continuum is nearly spent: at 40 kV lanthanum's K series is a fraction of its L
// series, which is then the one its peaks show.
namespace SeriesExcitation {

// Edge index of each shell's series: K, L3 (the strongest L lines), M5.
inline constexpr int kSeriesEdge[3] = {0, 3, 8};

inline double Of(const CElement& element, int nShell, double dLineEnergy, double dVoltage)
{
    const CEdge* edge = element.Edge(kSeriesEdge[nShell]);
    const double e0 = edge ? edge->GetEnergy() : 0.0;
    if (!(e0 > 0.0) || !(e0 < dVoltage) || !(dLineEnergy > 0.0))
        return 0.0;
    // Total photoabsorption up to a constant: E^-2.7 times the jumps S = 1 / (1 - J) of the edges below E.
    // The jumps' product stands between two edges: it is taken again only where E passes one.
    double steps = 1.0, below = 0.0, above = -1.0;   // steps holds for E in (below, above]
    const auto absorption = [&](double e) {
        if (!(e > below && e <= above)) {
            steps = 1.0;
            below = 0.0;
            above = HUGE_VAL;
            for (int k = 0; k < element.EdgeCount(); ++k) {
                const CEdge* x = element.Edge(k);
                if (!x || !(x->GetEnergy() > 0.0))
                    continue;
                if (x->GetEnergy() < e) {
                    below = std::max(below, x->GetEnergy());
                    if (x->Jump() < 1.0)
                        steps /= 1.0 - x->Jump();
                } else {
                    above = std::min(above, x->GetEnergy());
                }
            }
        }
        return steps * std::pow(e, -XrayPhysics::kPhotoabsorptionExponent);
    };
    const double line = absorption(dLineEnergy);
    constexpr int kSteps = 200;
    const double step = (dVoltage - e0) / kSteps;
    double sum = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        const double e = e0 + (i + 0.5) * step;
        const double mu = absorption(e);
        sum += (dVoltage - e) / e * mu / (mu + line) * step;
    }
    return edge->Yield() * edge->Jump() * sum;
}

}  // namespace SeriesExcitation

namespace SeriesExcitation {

// A matrix that absorbs the L lines more than the element itself does (a heavy one beside a dilute
// element) weakens them against the K lines by up to about this factor.
inline constexpr double kMatrixLAbsorption = 10.0;

// The K series is the principal one, when both it and the L series have lines in range, unless the
// continuum makes the L series the stronger whatever the matrix (Ka1 and La1 stand for their series).
inline bool KBeforeL(const CElement& element, double dVoltage)
{
    const CLine* ka = element.Line(0);
    const CLine* la = element.Line(5);
    if (!ka || !la)
        return true;
    return kMatrixLAbsorption * Of(element, 0, ka->Energy(), dVoltage) >= Of(element, 1, la->Energy(), dVoltage);
}

}  // namespace SeriesExcitation
