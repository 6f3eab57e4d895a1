#pragma once

#include "engine/CIdentificationFit.h"
#include "physics/CEnergyScale.h"

#include <functional>
#include <optional>
#include <vector>

// A spectrometer's energy scale drifts between calibrations (temperature, count rate): the scale a
// spectrum states may place its lines some tens of eV off, and the identification's fit, which trusts
// the scale to a few eV, then explains each strong peak's misplaced flank with false elements. The scale
// is refined on the spectrum's own strong peaks: each isolated principal peak of a reported element is
// located by a fit of its position, and the offset and gain that move the stated scale onto them are
// fitted, each within the drift a calibrated spectrometer shows.
class CScaleRefinement {
public:
    // A peak's position on the stated scale, off its table lines' places.
    struct Peak {
        double dEnergy = 0.0;   // keV, its strongest line
        double dShift = 0.0;    // keV, where the peak lies over where the table puts it
        double dError = 0.0;    // keV, standard deviation of the shift (counting and table)
    };

    // fwhm: the detector's FWHM (keV) at an energy (keV). The anode's scattered lines (Z 0: none known)
    // make no peak to calibrate on.
    CScaleRefinement(const CEnergyScale& scale, std::function<double(double)> fwhm, double dVoltage, int nAnodeZ,
                     double dScatterAngle);

    // How clear of other elements' lines a peak must stand to be located: so clear that they cannot move
    // it by more than the table's error, or, for a coarse estimate where none is, clear of any line
    // stronger than the flank a drifted scale leaves beside a peak.
    enum class Isolation { Strict, Coarse };
    // The isolated principal peaks of the reported elements in the counts, located.
    std::vector<Peak> Located(const std::vector<double>& counts,
                              const std::vector<CIdentificationFit::Reported>& reported,
                              Isolation isolation = Isolation::Strict) const;
    // The scale refined on the located peaks; none where it moves no peak significantly, or no peak is located.
    // A peak the others' drift does not explain is left out.
    std::optional<CEnergyScale> Refined(std::vector<Peak> peaks) const;
    // The scale refined coarsely on peaks located with Isolation::Coarse: none where it moves no peak by more
    // than the sample's own overlapping lines could pull it.
    std::optional<CEnergyScale> Coarse(const std::vector<Peak>& peaks) const;

private:
    struct TableLine {
        double dEnergy = 0.0;   // keV
        double dWeight = 0.0;   // table weight
        int nEdge = 0;          // its initial vacancy's edge
    };
    // The lines of an element's shell (0 K, 1 L, 2 M) with their table weights.
    static std::vector<TableLine> ShellLines(int nZ, int nShell);
    // The peak of the reported element's principal line: the lines of its subshell beside it, or none
    // where it is not isolated from its other lines and the other reported elements' lines.
    std::vector<TableLine> PeakLines(const CIdentificationFit::Reported& element,
                                     const std::vector<CIdentificationFit::Reported>& reported,
                                     Isolation isolation) const;
    // Whether a peak at the energy stands among the anode's scattered lines.
    bool AmongScatter(double dEnergy) const;
    // The peak's position fitted in the counts, over a straight background.
    std::optional<Peak> Locate(const std::vector<double>& counts, const std::vector<TableLine>& lines) const;
    // Chi-square of the peak moved by the shift, its height and a straight background fitted.
    double ChiSquare(const std::vector<double>& counts, int nFrom, int nTo, const std::vector<TableLine>& lines,
                     double dShift) const;

    // shift(E) = offset + gain E fitted to the peaks, and its normal matrix.
    struct Drift {
        double dOffset = 0.0, dGain = 0.0;   // keV, relative
        double m00 = 0.0, m01 = 0.0, m11 = 0.0, det = 1.0;
        double Shift(double dEnergy) const { return dOffset + dGain * dEnergy; }
        double Variance(double dEnergy) const { return (m11 - 2.0 * m01 * dEnergy + m00 * dEnergy * dEnergy) / det; }
    };
    // The drift fitted to all peaks but the one left out (none: an index past them).
    static Drift Fit(const std::vector<Peak>& peaks, size_t nLeftOut);

    CEnergyScale m_scale;
    std::function<double(double)> m_fwhm;
    double m_dVoltage = 0.0;
    std::vector<double> m_scatter;   // keV, Rayleigh and Compton energies side by side
};
