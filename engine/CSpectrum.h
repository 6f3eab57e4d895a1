#pragma once

#include "engine/CChannelWindow.h"
#include "engine/CDeviceParams.h"
#include "engine/CMeasureCondition.h"
#include "engine/CSpectrumModeItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CurrentStamp.h"
#include "exchange/IoStatus.h"
#include "physics/CElement.h"
#include "physics/CSpectrumItem.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

// The engine's working copy of one measured or modelled spectrum: one mode item per measurement mode.
// It hands the modes to the device as conditions, takes model spectra back mode by mode and computes
// the intensity of every element-list entry from its energy region.
class CSpectrum {
public:
    // Gross counts and background of one region.
    struct Region {
        double dGross = 0.0;
        double dBackground = 0.0;
    };

    CSpectrum();
    virtual ~CSpectrum() = default;

    CSpectrumModeItem& Item(int nIndex);
    const CSpectrumModeItem& Item(int nIndex) const;
    int GetModeCount() const { return static_cast<int>(m_modes.size()); }
    void SetModeCount(int n);

    void SetMeasureConditions(const std::vector<CMeasureCondition>& conditions,
                              const std::vector<CDeviceParams::Filter>& filters);
    void GetMeasureConditions(std::vector<CMeasureCondition>& conditions);
    void SetChannelData(int nIndex, std::span<const double> values);

    // Intensities of every entry (counts per second, or percent of the reference entry).
    void CalcIntensities(std::vector<CElement>& entries, bool bFlag, int nNormalization);
    // Intensities are counts per second of real time: the operator's text for a mode that holds counts
    // and gives no real time (its counts would be taken as per second), empty when every mode gives one.
    std::string UntimedFault() const;
    // Whether the mode holds a count: a mode that counted nothing was not measured, and a window in it
    // says nothing of its element, not even that it is absent. A mode the spectrum lacks holds none.
    bool Counted(int nMode) const;
    // The operator's words for the modes that counted nothing ("в спектре <file>, режим 2, нет ни
    // одного отсчёта"), the spectrum named as its refusals name it; empty when every mode counted.
    std::string UncountedText() const;
    void SmoothAll();
    void FindPeakChannels(const std::vector<CElement>& entries, std::vector<int>& channels,
                          std::vector<double>& maxima);
    bool DumpText(const std::string& path) const;

    Region CalcRegionIntens(int nMode, double dLow, double dHigh);
    Region CalcRegionIntensFit(int nElement, int nMode, double dLow, double dHigh, bool bSubtract);
    Region SubtractOverlay(int nMode, double dLow, double dHigh);
    int FindRegionMaximum(int nMode, double dLow, double dHigh, double& dMaximum);
    // The channels and weights with which CalcIntensities measures the entry in its mode (its region
    // and peak-area kind); empty for an overlay entry, which measures nothing, or an empty region.
    // A fitted entry's profile needs the detector reference (LoadRegionReferences).
    CChannelWindow RegionWindow(const CElement& entry);
    // Whether the entry's mode holds its window whole: a window that runs off the energy scale, or
    // past the configured spectrum window that the load cleared the channels beyond, is cut there and
    // measures a part of its line's flank, not the line. An overlay entry measures no window; a mode
    // the spectrum does not have holds none.
    bool HoldsWindow(const CElement& entry) const;
    // Whether the entry's window has its left edge above its right: it spans no channel and measures
    // nothing, wherever it lies. An overlay entry has no window.
    static bool IsReversedWindow(const CElement& entry);
    // Whether the entry's window has both edges in one channel of its mode: a region is measured
    // between its edge channels, and this one has none between them, so it measures nothing.
    bool IsNarrowWindow(const CElement& entry) const;
    // Whether the entry's window (not a fitted one) sums below zero beyond the scatter of its own counts
    // (SpectrumRecordCheck::SumsBelowZero): such counts were written by hand or by damage, or a
    // subtraction took more than was there.
    bool IsBelowZeroWindow(const CElement& entry) const;

    // Loads the current spectrum (empty name) from "CMultiSpectrumFileArray", or the spectrum of that
    // title from "CSpectrumArchive". A refused spectrum's message goes to pError, or is shown through
    // the installed prompt when the caller passes none.
    IoStatus LoadSpectrum(const std::string& name, std::string* pError = nullptr);
    // The records of that spectrum as LoadSpectrum takes them: cleared outside the configured spectrum
    // window (its first and last channel into pWindow), and refused with the same messages.
    static IoStatus LoadRecords(const std::string& name, CFileArray<CSpectrumItem>& file, std::string* pError = nullptr,
                                std::pair<int, int>* pWindow = nullptr);
    // The channels [first, last) the configured spectrum window kept at the load.
    std::pair<int, int> Window() const { return {m_nWindowFirst, m_nWindowLast}; }
    // A mode as the shared spectrum record holds it; a mode out of range gives an empty record.
    CSpectrumItem Record(int nMode) const;
    // Writes the modes as the current spectrum (empty name) or under the name into the archive, or as
    // the overlay curves of the shell. pFailure, when given, receives the file and the cause of a
    // failed save.
    IoStatus SaveSpectrum(const std::string& name, std::string* pFailure = nullptr);
    // Overlay titles (UTF-8) of the server's model spectra.
    static constexpr const char* kModelTitle = "Модель спектра";
    static constexpr const char* kPrimaryModelTitle = "Модель первичного спектра";
    // The overlay is titled (CP1251) with what it is, so that a model is never shown under the title of
    // the measured spectrum it sits over.
    IoStatus SaveOverlay(std::string_view cp1251Title = {}, std::string* pFailure = nullptr);
    // Reads the detector reference and the overlay curve (overlay record 0) that fitted and overlay
    // regions use.
    void LoadRegionReferences();

    static int EnergyToChannel(double dEnergy, double dZero, double dGain, double dQuad);
    // Detector FWHM (keV) at an energy (keV) by the resolution law, at least one channel wide.
    double Fwhm(double dEnergy) const;
    bool ModelPeakProfile(int nElement, std::span<double> profile, double dLow, double dHigh) const;
    void GaussBroaden(std::span<double> values, double dEnergy) const;
    static void MovingAverage(std::span<double> values, int nWindow);

    // Detector reference used by fitted and overlay regions: the detector record's peak energy and
    // resolution.
    void SetDetectorReference(double dEnergy, double dFwhm);

    // The current spectrum file as the load read it, or as the last cleaned write left it; empty for a
    // spectrum of the archive. Results go beside the current spectrum only while it still holds this.
    const CurrentStamp& ReadStamp() const { return m_read; }
    // A fitted subtraction found the current spectrum replaced since the load (a measurement started, a
    // set opened) and wrote nothing over it: what was calculated is no longer the current spectrum's.
    bool Replaced() const { return m_bReplaced; }

    std::string m_strName;
    bool m_bChanged = false;   // a fitted subtraction saved a changed current spectrum since loading
    double m_dZero = 0.0;
    double m_dGain = 0.02;
    double m_dQuad = 0.0;

private:
    IoStatus SaveModes(std::string_view fileName, bool bShiftIndexes, std::string* pFailure = nullptr,
                       std::string_view cp1251Title = {});
    // Writes the cleaned modes back as the current spectrum, only while its file holds what was read.
    void SaveCleaned();
    bool RegionBounds(int nMode, double dLow, double dHigh, int& nLeft, int& nRight);
    // The file or archive title the spectrum was read from, as the operator's messages name it.
    std::string ShownName() const;

    bool m_bCurrent = false;  // loaded from the current spectrum file: a cleaned spectrum goes back there
    CurrentStamp m_read;
    bool m_bReplaced = false;
    std::vector<CSpectrumModeItem> m_modes;
    // The channels the configured spectrum window kept at the load: [first, last).
    int m_nWindowFirst = 0;
    int m_nWindowLast = CSpectrumItem::kChannels;
    CSpectrumModeItem m_spare;
    std::vector<double> m_overlay;
    double m_dReferenceEnergy = 5.9;   // keV
    double m_dResolution = 0.135;      // keV FWHM at the reference energy
};
