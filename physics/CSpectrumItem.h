#pragma once

#include "physics/CEnergyScale.h"
#include "physics/CSpectrumData.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

// One measured spectrum with the conditions it was taken under and the energy calibration of its
// channels, together with the processing the shell's spectrum commands and the server apply to it.
// The record bytes are those of CSpectrumData; assignment copies only the listed fields, so the
// reserved bytes 273..383 and 8576 and the pad bytes of the target stay as they were.
class CSpectrumItem : public CSpectrumData {
public:
    static constexpr int kChannels = 2048;
    using Channels = std::array<double, kChannels>;

    // Outcome of the resolution measurement on the manganese Ka line (5.9 keV).
    struct GostResult {
        enum class Status { Measured, LowIntensity, Degenerate };
        Status status = Status::Degenerate;
        double dFwhm = 0.0;       // keV; 0.135 for a weak peak, 0.0 for a degenerate fit
        double dPeak = 0.0;       // counts in the highest channel near 5.9 keV
        // The operator's message for this outcome (UTF-8); empty for a degenerate fit.
        std::string Message() const;
    };

    CSpectrumItem();
    CSpectrumItem(const CSpectrumItem& other);
    CSpectrumItem& operator=(const CSpectrumItem& other);
    ~CSpectrumItem() = default;

    void Init();

    // The record's energy scale; a non-finite stored term counts as 0.
    CEnergyScale Scale() const { return {Zero(), Gain(), Quad()}; }
    double Energy(int nChannel) const;
    double Energy(double dChannel) const;
    int Channel(double dEnergy) const;

    void ClearOutside(int nFirst, int nLast);
    void SmoothWindow(int nWidth);
    void Smooth();
    void Background(int nMinWidth, double dFactor);
    // The same with the counts smoothed by the given filter in place of five passes of a three-channel
    // mean (the identification smooths in energy, as wide as the detector's resolution allows).
    void Background(int nMinWidth, double dFactor, const std::function<void(Channels&)>& smooth);
    static bool FitPeak(int n, const double* pS, double* pW, int nPeak, double dFactor, double dArea,
                        int nHalfWidth);
    // Takes away the Si escape peaks of the nominal detector / of one whose FWHM (keV) at an energy (keV)
    // is given.
    void RemoveEscapePeaks();
    void RemoveEscapePeaks(const std::function<double(double)>& fwhm);
    // The same from the parents between two energies (keV) alone: where only a few escapes are wanted,
    // those of the rest of the spectrum need not be sharpened.
    void RemoveEscapePeaks(const std::function<double(double)>& fwhm, double dFromKeV, double dToKeV);
    void RemoveSumPeaks(double dTau);
    // FWHM (keV) at an energy (keV) of the nominal detector, 135 eV at Mn Ka.
    static double Resolution(double dEnergy);
    GostResult ResolutionGost() const;
    static double GaussNorm(double dFwhm);
    void DigitalFilter();
    void FilterNet(int nMinWidth);

    void SetFlag(int nBits) { m_nFlags = static_cast<uint8_t>(m_nFlags | nBits); }
    bool IsFlagSet(int nBits) const { return (m_nFlags & nBits) != 0; }

    // Channel contents as doubles; a non-finite stored value counts as 0 for processing.
    Channels ReadCounts() const;
    // Stores values into the channels, each clamped to the float range (NaN becomes 0).
    void WriteCounts(const Channels& values);

private:
    void CopyFields(const CSpectrumItem& other);
    // Calibration and times as processing sees them: non-finite stored values count as 0.
    double Zero() const;
    double Gain() const;
    double Quad() const;
    double LiveTime() const;
    double DeadTime() const;
    int LastChannel() const;

    static void SmoothInPlace(Channels& values, int nWidth);
    static void ClipBackground(Channels& w, int nLo, int nHi, int nDepth, int nMinWidth);
    static bool IsBackgroundPoint(const Channels& w, int j, int nLo, int nHi);
    static void CheckPeaks(const Channels& s, Channels& w, double dFactor);
    static double EscapeNarrowing(double dParentFwhm, double dEscapeFwhm, double dParentWidth, double dEscapeWidth,
                                  double dUpper);
    static void NarrowingKernel(double dVariance, std::vector<double>& k);
    static Channels Sharpened(const Channels& counts, const Channels& variance, int nFirst, int nLast);
};
