#pragma once

#include "engine/CSpectrum.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CMethodItem.h"
#include "exchange/CMethodStore.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/CurrentStamp.h"
#include "physics/CElement.h"
#include "physics/CMatrix.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The calibration data of one analysis method and the regression calculations on it: intensities of
// the standards, one weighted least-squares equation per element, the calibration graphs, the
// concentrations of a measured sample, and the energy scale of the spectrometer. Everything travels
// through the shared files; each operation reloads what it uses. Messages go through the installed
// prompt. Operations answer false when an input file could not be read (busy, bad format): nothing is
// saved then.
class CMethodData {
public:
    // The six values of a standards-matrix cell, per (standard, element).
    struct Cell {
        double dConc = 0.0;      // certified concentration
        double dIntens = 0.0;    // intensity, counts per second
        double dWeight = 1.0;    // weight of the standard in this element's fit
        double dCalc = 0.0;      // calculated concentration
        double dDev = 0.0;       // certified minus calculated
        double dError = 0.0;     // three standard deviations of the calculated concentration
    };

    // How often a calculation on the current method is made while another program changes the method
    // between its read and its write. An operator's edits come seconds apart: a change during each of
    // three calculations in a row is another program working on the method, and the operator is told
    // instead of the server racing it.
    static constexpr int kAttempts = 3;

    CMethodData();

    // Fills the names, S, E and the working data from the current files (empty name) or from the
    // method of that title in the archives, read as one. False when a file could not be read or the
    // stored matrices do not fit the element list (a message was shown).
    bool LoadMethod(const std::string& name, bool bStandards, bool bCoefficients);
    // Results always go to the current files; the name is not used.
    bool SaveMethod(const std::string& name, bool bStandards, bool bCoefficients);

    void CalcStandardIntens(int nSwitch);
    // False, and nothing written, when no element could be fitted (each said why) or the results
    // could not be stored.
    bool CalcRegressionCoeff();
    // calculated, when given, runs between the calculation and the write of its results.
    bool CalcConcRegression(const std::string& spectrumName, const std::function<void()>& calculated = {});
    // The elements (symbols) whose window the spectrum's energy scale did not hold whole, when the last
    // CalcConcRegression left a concentration not determined for such a window; empty otherwise.
    const std::vector<std::string>& CutWindows() const { return m_cutWindows; }
    // The last CalcConcRegression wrote nothing because its spectrum, the current one, was replaced
    // between its read and the write (a measurement started, a set opened): nothing was said, as the
    // program that replaced it tells.
    bool SpectrumReplaced() const { return m_bSpectrumReplaced; }
    // The elements (symbols) the last CalcConcRegression left not determined because their equation
    // was never fitted; empty otherwise.
    const std::vector<std::string>& Unfitted() const { return m_unfitted; }
    // Likewise for windows whose left edge lies above their right.
    const std::vector<std::string>& ReversedWindows() const { return m_reversedWindows; }
    // Likewise for windows in a mode of the spectrum that counted nothing (with every mode empty,
    // every element: no equation gives a concentration of a spectrum that measured nothing).
    const std::vector<std::string>& UncountedWindows() const { return m_uncountedWindows; }
    // Likewise for windows with both edges in one channel.
    const std::vector<std::string>& NarrowWindows() const { return m_narrowWindows; }
    // Likewise for windows whose counts sum below zero (CSpectrum::IsBelowZeroWindow).
    const std::vector<std::string>& BelowZeroWindows() const { return m_belowZeroWindows; }
    // Likewise for equations that gave no number (a coefficient or a product beyond every number).
    const std::vector<std::string>& NotNumbers() const { return m_notNumbers; }
    // The spectrum of the last calculation (its change flag tells a cleaned current spectrum).
    CSpectrum& Spectrum() { return m_spectrum; }

    // One row of an energy calibration: a peak's channel, its height (the fit's weight), the energy
    // given to it and the name the refusal message calls it by.
    struct CalibrationPeak {
        double dChannel = 0.0;
        double dHeight = 0.0;
        double dEnergy = 0.0;
        std::string name;
    };

    bool CalcEnergyCalibr(double dFwhm);
    // The table's fit; dFwhm (detector FWHM at Mn Ka, 5.9 keV, keV) bounds how far a peak may move.
    bool CalcMatrix(std::vector<double>& solution, double dFwhm);
    // The weighted fit of the rows; the peaks are the rows higher than dMinHeight. A quadratic term
    // only from three peaks or more that span at least half of the nChannels measured, and only while
    // the scale keeps rising over them: a narrow span would carry its curvature, mostly counting noise,
    // over the whole axis. Refused (a message names the peaks, nothing returned) when the scale as the
    // acceptance ranges store it would put a peak more than half the detector's FWHM away from its energy.
    static bool FitEnergyScale(const std::vector<CalibrationPeak>& rows, int nChannels, double dFwhm,
                               double dMinHeight, std::vector<double>& solution);
    // Gives each element's peak the energy of its line nearest to where the provisional scale through the
    // highest and the lowest peak puts it; false, and why in pWhy, when those two have no line to stand for.
    static bool AssignLineEnergies(const std::vector<CElement>& list, const std::vector<int>& channels,
                                   std::vector<double>& energies, double dFwhm, std::string* pWhy = nullptr);
    // What an accepted calibration found, for the operator: the scale as stored (zero, linear and
    // quadratic coefficient in the formats of the device sheet's spectrum page) and each peak it used
    // (the rows higher than dMinHeight) with its energy, its channel and where the scale puts it.
    static std::string EnergyScaleReport(const std::vector<CalibrationPeak>& rows, double dMinHeight,
                                         const CConfigInfoItem& stored);
    // The acceptance ranges of a fitted scale (bounds exclusive; c2 only when three values were fitted).
    static void ApplyEnergyScale(const std::vector<double>& a, CConfigInfoItem& config);

    // Working data, read by the alpha correction and the tests.
    int StandardCount() const { return static_cast<int>(m_standardNames.size()); }
    int ElementCount() const { return static_cast<int>(m_elementNames.size()); }
    Cell& At(int nStandard, int nElement) { return m_cells[Index(nStandard, nElement)]; }
    const Cell& At(int nStandard, int nElement) const { return m_cells[Index(nStandard, nElement)]; }
    double& Coeff(int nElement, int nPosition) { return m_coeff[CoeffIndex(nElement, nPosition)]; }
    std::uint8_t& Flag(int nElement, int nPosition) { return m_flags[CoeffIndex(nElement, nPosition)]; }
    const std::vector<std::string>& StandardNames() const { return m_standardNames; }
    const std::vector<std::string>& ElementNames() const { return m_elementNames; }
    // The element list LoadMethod read, with the standards of the same save.
    const std::vector<CElement>& Elements() const { return m_elements; }

    // The term vector t(b) of element b for one set of intensities (method order): 1, I_j, I_b * I_j.
    static std::vector<double> TermVector(const std::vector<double>& intens, int nElement);

private:
    // How results computed from the current files came out: written, left unwritten because another
    // program changed those files after they were read or replaced the spectrum they were computed
    // from, or failed (said).
    enum class Stored { Written, Changed, Replaced, Failed };
    void Bind();
    // Writes the results (the standards' matrix, the coefficients, the graphs) as one change, only
    // over the current files LoadMethod read them from.
    Stored StoreResults(bool bStandards, bool bCoefficients, bool bGraphs);
    // Runs calculate (read, compute, store) again while its inputs changed between its read and its
    // store, kAttempts times at most; a repeat and results left unwritten are said (not those of a
    // replaced spectrum, which are neither repeated nor said). True when written.
    static bool OnCurrentMethod(const std::function<Stored()>& calculate);
    Stored ConcRegression(const std::string& spectrumName, const std::function<void()>& calculated);
    // The method's parts: the current files for an empty name, else the archives' images of the title,
    // read as one. False (said) when the archives could not be read at all.
    static bool ReadParts(const std::string& name, CMethodStore::Data& parts);
    // Whether the part could be read; a named method's part that could not is said with its file.
    static bool Readable(const std::string& name, const CMethodStore::Data& parts, std::size_t part);
    bool TakeStandardNames(const std::string& name, const CMethodStore::Data& parts);
    bool TakeElementNames(const std::string& name, const CMethodStore::Data& parts);
    bool TakeStandardMatrix(const std::string& name, const CMethodStore::Data& parts);
    bool TakeRegrCoeff(const std::string& name, const CMethodStore::Data& parts);
    void FillStandardMatrix();
    void FillRegrCoeff();
    // The method has elements and standards to fit; else false, said.
    bool HasFitInputs() const;
    bool PrepareRegression(int nElement);
    // What in the standards element b's equation takes cannot be fitted over (a value that is not a
    // number, a negative weight or concentration), naming the standard; empty when all can.
    std::string InputFault(int nElement) const;
    // Why the standards prepared for element b's fit give its equation no solution: the first fitted
    // term they do not tell from the terms before it.
    std::string SingularFault(int nElement) const;
    std::string TermName(int nElement, int nPosition) const;
    bool IsMeasured(int nStandard) const;
    // Says which standards the fit leaves out for want of intensities.
    void TellUnmeasuredStandards() const;
    double CalcFixedTerms(int nStandard, int nElement) const;
    bool FitElement(int nElement);
    void CalcRegressionGraph();
    std::vector<double> StandardIntensities(int nStandard) const;
    // Per list element: its intensity measured a window the spectrum's scale cut, a reversed or narrow
    // one or one in a mode that counted nothing, or was divided by the intensity of such a reference window.
    std::vector<bool> CutIntensities(const std::vector<CElement>& list) const;
    // Element b's concentration takes an intensity in `cut` with a coefficient (terms as TermVector).
    bool TakesCutIntensity(int nElement, const std::vector<bool>& cut);
    // Element b's equation has a coefficient other than 0: a fit (or the operator) gave it one.
    bool HasCoefficients(int nElement);
    // What a failed fit of element b leaves: the coefficients it had, or none.
    std::string KeptCoefficients(int nElement);
    std::size_t Index(int nStandard, int nElement) const;
    std::size_t CoeffIndex(int nElement, int nPosition) const;
    int Positions() const { return 2 * ElementCount() + 1; }

    std::vector<std::string> m_standardNames;
    std::vector<std::string> m_elementNames;
    std::vector<Cell> m_cells;             // S x E, standard-major
    std::vector<double> m_coeff;           // E x (2E + 1)
    std::vector<std::uint8_t> m_flags;     // E x (2E + 1), non-zero = fitted
    std::vector<CElement> m_elements;
    CSpectrum m_spectrum;
    std::vector<std::string> m_cutWindows;
    std::vector<std::string> m_unfitted;
    std::vector<std::string> m_reversedWindows;
    std::vector<std::string> m_uncountedWindows;
    std::vector<std::string> m_narrowWindows;
    std::vector<std::string> m_belowZeroWindows;
    std::vector<std::string> m_notNumbers;
    bool m_bSpectrumReplaced = false;

    // The fit of one element: free positions, design X (S x N), weights, targets.
    std::vector<int> m_free;
    CMatrix m_x, m_w, m_y;

    // What the current files held when the last LoadMethod read them.
    CurrentStamp m_read;
    CFileArray<CMethodItem> m_methodArray;
    CFileArray<CStandardItem> m_standardArray;
    CFileMatrix<CStandardMatrixItem> m_standardMatrix;
    CFileMatrix<CRegrCoeffItem> m_coeffMatrix;
    CFileMatrix<CRegrGraphItem> m_graphMatrix;
    CFileArray<CConfigInfoItem> m_configArray;
    CFileMatrix<double> m_doubleMatrix;
};
