#pragma once

#include "engine/CWindowEdgeCut.h"
#include "physics/CSpectrumItem.h"

#include <functional>
#include <string>
#include <vector>

// A stretch of a spectrum whose counts lie below zero beyond their counting noise: no photons count
// less than none, so such counts were written by hand or by damage, or a subtraction took more than
// was there, and no line can be read under them. The median over one FWHM of channels judges it: a
// spike or a few spikes in the stretch, which raise its sum, leave the median where the rest lie.
class CBelowZeroRegion {
public:
    struct Region {
        double dLow = 0.0, dHigh = 0.0;  // keV, the outer borders of its channels
    };
    using Fwhm = std::function<double(double)>;

    // The stretches inside the window [nFirst, nLast) of the record's channels.
    static std::vector<Region> Find(const CSpectrumItem& record, int nFirst, int nLast, const Fwhm& fwhm);

    // Marks the findings whose strong lines lie within a stretch of their mode not determined, and
    // appends the operator's words for the stretches of every mode to notice.
    static void Judge(const std::vector<CSpectrumItem>& modes, int nFirst, int nLast, const Fwhm& fwhm,
                      std::vector<CWindowEdgeCut::Finding>& findings, std::string& notice);

private:
    // Whether one of the element's strong, excited lines lies within one FWHM of the region.
    static bool Covers(const Region& region, int nZ, double dVoltage, const Fwhm& fwhm);
};
