#pragma once

#include "engine/CMaterial.h"
#include "physics/CSpectrumItem.h"

#include <functional>
#include <string>
#include <vector>

// A line that the configured spectrum window cuts at one of its inner edges. The load clears the
// channels beyond the window, so such a line keeps one flank: searched as it is, it is lost or taken
// for another element's line. Its centre follows from the flank, whose width the detector sets, and
// names the element it belongs to, which is then not determined, as the concentrations leave an
// element whose window the edge cuts.
class CWindowEdgeCut {
public:
    struct Cut {
        double dEdge = 0.0;    // keV, where the window ends
        double dCentre = 0.0;  // keV, the line's centre from its flank
        int nZ = 0;            // the element whose principal line lies there; 0: none within reach
    };

    // The lines cut at the edges of the window [nFirst, nLast) inside the record's channels; the
    // record's counts beyond the window are not read.
    // fwhm: the detector's FWHM (keV) at an energy (keV). The record's tube voltage bounds the lines
    // that can name a cut one.
    using Fwhm = std::function<double(double)>;
    static std::vector<Cut> Find(const CSpectrumItem& record, int nFirst, int nLast, const Fwhm& fwhm);

    // Whether an element found in the window is not determined: its principal line (at dEnergy) has
    // the edge within its width, or one of its strong lines lies within the reach of a cut line,
    // whose flank then made or shaped it.
    static bool Undetermined(int nZ, double dEnergy, const std::vector<Cut>& cuts, const Fwhm& fwhm, double dVoltage);

    // The operator's words: "Элементы не определены: линии обрезаны краем окна спектра (Cu, Ni)." or,
    // for a line no element's principal line explains, its centre in keV.
    static std::string Notice(const std::vector<Cut>& cuts, const std::vector<int>& undetermined);

    // The identification's findings over the modes read through the window [nFirst, nLast): each found
    // element once, marked when not determined, then the elements the cut lines name that were not
    // found, marked; notice says the undetermined ones (empty when none).
    struct Finding {
        CMaterial::ModeElement element;
        bool bUndetermined = false;
    };
    static std::vector<Finding> Judge(const std::vector<CSpectrumItem>& modes, int nFirst, int nLast,
                                      const Fwhm& fwhm, const std::vector<CMaterial::ModeElement>& found,
                                      std::string& notice);

private:
    // The cut at one edge (bHigh: the window's upper end); false when no line is cut there.
    static bool AtEdge(const CSpectrumItem::Channels& counts, const CSpectrumItem& record, int nFirst, int nLast,
                       bool bHigh, const Fwhm& fwhm, Cut& cut);
    // The element whose principal line lies nearest the centre, within the centre's uncertainty; 0: none.
    static int ElementAt(double dCentre, double dFwhm, double dVoltage);
};
