#pragma once

#include "engine/CDetector.h"
#include "engine/CDeviceParams.h"
#include "engine/CMeasureCondition.h"
#include "engine/CSample.h"
#include "engine/CSpectrum.h"
#include "engine/CSpectrumRanges.h"
#include "engine/CXrayTube.h"
#include "exchange/CurrentFiles.h"
#include "exchange/IoStatus.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The spectrometer model of the calculation server and the driver of every calculation it runs: the
// working sample with its element list, one sample model per measurement condition, the spectrum, the
// detector and the two X-ray tubes, configured from the device description. One job builds it, runs
// one calculation and drops it.
class CDefineConditions;

class CDevice {
public:
    // Outcome of a fundamental-parameters calculation.
    struct FpResult {
        bool bRan = false;                 // false: no compound or no condition
        // Compounds left at 0 whose share is not known: their line could not be modelled, or their
        // window holds counts (3 standard deviations above 0) that the solve gave to the other
        // elements and the background, or could not show them.
        // Each compound's first element carries the same mark (m_bUnresolved) into the element list.
        std::vector<int> unresolved;
        // Of those, the compounds whose window the energy scale of their spectrum does not hold whole:
        // a window that runs off the scale measures a part of its line's flank, not the line.
        std::vector<int> offScale;
        // Of those, the compounds whose window (on the scale) holds no line of their element that the
        // tube of its condition excites: it measures only the neighbours' lines and the background.
        std::vector<int> noLine;
        // Of those, the compounds whose line the tube barely excites: it would not rise out of the
        // counting noise of their window by 3 standard deviations even were the sample all of the
        // element (a tube a few tens of electronvolts above the shell's edge), so the window measures
        // the background and the other lines, not the element.
        std::vector<int> faint;
        // Of those, the compounds whose line the tube excites mostly with the top 2 % of its continuum
        // (its voltage a few per cent above the shell's edge), where no tube model is sure of it: the
        // line's model, and so the share, rests on that.
        std::vector<int> endPoint;
        // Of those, the compounds whose window has its left edge above its right: it spans no channel.
        std::vector<int> reversed;
        // Of those, the compounds measured in a mode of the spectrum that counted nothing.
        std::vector<int> uncounted;
        // Of those, the compounds whose window has both edges in one channel: it measures nothing.
        std::vector<int> narrow;
        // Of those, the compounds whose window's counts sum below zero (see CSpectrum::IsBelowZeroWindow).
        std::vector<int> belowZero;
    };

    // Reads the device description from the shared files (missing or busy files leave the records'
    // defaults).
    CDevice();
    explicit CDevice(const CDeviceParams& params);
    // pFailure, when given, receives the first description file that is busy, damaged or unreadable,
    // with its cause: its record's defaults are no description of this device. A missing file is one
    // not yet made, and its defaults stand.
    static CDeviceParams LoadParams(std::string* pFailure = nullptr);
    // What is wrong with a detector's peak resolution (keV FWHM at its reference line), in the
    // operator's words, with the file it came from; empty for a width above 0.
    static std::string ResolutionFault(double dResolution);
    // What LoadParams said of the files this device was read from; empty when each was read or is
    // missing (always, for a device built from given parameters).
    const std::string& DescriptionFailure() const { return m_descriptionFailure; }
    virtual ~CDevice() = default;

    const CMeasureCondition& Condition(int nIndex) const;
    CSample& Sample(int nIndex);
    void SetConditionCount(int n);
    void SetSampleCount(int n);
    void SetConditionsFromSpectrum();
    // The method's measurement modes (record 0 of "CMethodFileArray") as the condition list, and back.
    IoStatus SetConditionsFromMethod(const std::string& name);
    // Not written: status and failure (the file and the cause) say so, for the operator.
    CurrentFiles::Updated SaveConditionsToMethod(const std::string& name);

    FpResult CalcConcFP();
    // Concentrations corrected with the method's standards (alpha correction). cStd and iStd hold one
    // row per standard and one column per compound (percent, counts per second); the standard of row
    // i serves condition i. Returns the compounds' concentrations in percent (also stored in the
    // working sample); empty when there is no compound, condition or standard.
    std::vector<double> CalcAlphaConcentrations(const std::vector<std::vector<double>>& cStd,
                                                const std::vector<std::vector<double>>& iStd);
    // Replaced: the current spectrum was replaced between its read and the write (a measurement
    // started, a set opened), and nothing was written or said.
    enum class AlphaResult { Saved, NothingToDo, InputFailed, Replaced };
    // The whole request over the shared files: the spectrum of that name (empty: the current one), the
    // method's element list and standards, the result saved into "CElementArray" only while the
    // current spectrum is the one read.
    // The compounds whose window measures nothing of their element are stored undetermined, with
    // their reasons in pUndetermined (when given) as the fundamental parameters give them.
    // calculated, when given, runs between the calculation and the write of its results.
    AlphaResult CalcConcAlpha(const std::string& spectrumName, FpResult* pUndetermined = nullptr,
                              const std::function<void()>& calculated = {});
    void CalcSpectrumModel();
    // Optimal measurement conditions for the working sample: every voltage of the tube's range with
    // every filter is modelled; the chosen conditions replace the condition list unless m_bBreak stops
    // the search. Advances m_dProgress to 100.
    void CalcOptimalConditions();
    // Channels of the optimal-conditions model for a highest voltage (kV): enough to reach it and the
    // window of a line there at the detector's gain, at least m_nOptimalChannels; whole zones of 128.
    int OptimalModelChannels(int nMaxVoltage) const;
    // The highest current (µA) a proposed mode may ask of the tube at dVoltage kV, and a proposed
    // current brought inside the tube's range at that voltage.
    int OptimalCurrentCeiling(double dVoltage) const;
    double RunnableCurrent(double dVoltage, double dCurrent) const;
    // The least current a proposed mode asks: the tube's minimum, and no tube excites anything at 0 µA.
    int LeastCurrent() const { return std::max(m_nMinCurrent, 1); }
    static constexpr double kMaxMicroAmpPerKv = 20.0;
    // Why the search has no mode to offer (no voltage of the tube's range allows its least current
    // within its power), or empty: conditions chosen from nothing would empty the method.
    std::string OptimalConditionsRefusal() const;
    int CalcPrimarySpectrum();
    // Peaks and elements of the device's spectrum (candidates Z 11..92, the anode left out) into
    // "CElementArray".
    // pNotice: the words for the elements a window edge leaves not determined (CDetector::FindPeaksAndIdentify).
    IoStatus FindPeaks(std::string* pNotice = nullptr);
    void CalcZeroAndGain(int, int, int, int, int, int) {}
    void ResetProgress() { m_dProgress = 0.0; }
    double GetProgress() const { return m_dProgress; }

    // The model spectrum of the working sample under its current set-up (n channels); x > 0 adjusts
    // the current so that the total count rate is x times the detector throughput. Returns the current.
    double CalcModelSpectrum(std::span<double> out, double dRateShare);

    CSample m_sample;          // the working sample
    CSample m_targetSample;    // the secondary targets, excited by tube 2
    CSpectrum m_spectrum;
    CDetector m_detector;
    CXrayTube m_tube1;
    CXrayTube m_tube2;
    CDeviceParams m_params;
    std::string m_descriptionFailure;
    int m_nMaxVoltage = 0, m_nMinVoltage = 0, m_nMaxCurrent = 0, m_nMinCurrent = 0;
    int m_nModelChannels = 1024;
    int m_nOptimalChannels = 1024;   // least model channel count of the optimal-conditions search
    static constexpr int kMaxOptimalChannels = 16384;   // 100 kV at 0.01 keV a channel, with room
    std::vector<CDeviceParams::Filter> m_filterList;
    std::vector<CDeviceParams::Filter> m_targetList;
    std::vector<CMeasureCondition> m_conditionList;
    CSpectrumRanges m_ranges;

    // Crossing threads: a job's break request and the progress another thread shows.
    std::atomic<bool> m_bBreak{false};
    std::atomic<double> m_dProgress{0.0};
    std::atomic<int> m_nModelCount{0};
    std::atomic<int> m_nModelTotal{0};
    int m_nAtmosphere = 0;
    double m_dFixedTime = 100.0;
    bool m_bFixedTime = true;

private:
    void Configure();
    void ConfigureTube(CXrayTube& tube, double dDistance, bool bWithFilters) const;
    void SetupSource(CSample& sample, const CMeasureCondition& condition) const;
    void SetupChannels(const CMeasureCondition& condition, std::vector<double>& energies);
    // The model sample on the condition's channels, lit as the condition lights it.
    void SetupModelCondition(const CMeasureCondition& condition, std::vector<double>& energies);
    void PrepareSamples(int n, int m);
    // Per compound in the last pass: its line could be modelled / the overlap solve left it at 0 /
    // its window measured nothing where the others' shares are negative / its window holds counts /
    // the scale does not hold its window whole; the further reasons as their names say.
    struct FpState {
        std::vector<bool> modelled;
        std::vector<bool> zero;
        std::vector<bool> hidden;
        std::vector<bool> peak;
        std::vector<bool> offScale;
        std::vector<bool> noLine;
        std::vector<bool> uncounted;
        std::vector<bool> narrow;
        std::vector<bool> belowZero;
        std::vector<bool> faint;   // left out of the solve: see FpResult::faint
        std::vector<bool> endPoint;   // left out of the solve: see FpResult::endPoint
    };
    void ScaleConcentrations(int n, int m, FpState& state);
    // Each compound's window under condition c as its spectrum is measured (its region and peak-area
    // kind), by distinct element of the sample.
    std::vector<CChannelWindow> MeasuredWindows(const CSample& sample, int nCondition);
    // The element's window holds counts: its measured area is 3 standard deviations of the counting
    // noise above 0.
    static bool HoldsPeak(const CElement& element, double dSeconds);
    // Counts of the element's window in dSeconds (its gross counts where the spectrum gives them).
    static double WindowCounts(const CElement& element, double dSeconds);
    // Measured intensity per model intensity over the own lines of the compounds whose windows measure
    // their element (none of faint or endPoint) and hold counts (HoldsPeak) in this pass: the scale that
    // turns the model into counts per second; 0 where no window gives it.
    double MeasuredPerModel(int n, int m, const FpState& state) const;
    // The element's line, modelled at its mass fraction dShare and turned into counts by dScale, would
    // rise out of its window's counting noise by 3 standard deviations at a mass fraction of 1 in this
    // matrix: its share has a standard deviation below a third of the whole sample.
    static bool ExcitedAboveNoise(const CElement& element, double dShare, double dScale, double dSeconds);
    // More than half of the modelled intensity of distinct element i's lines in the window of a
    // compound's first element comes from the top of the tube's continuum (see FpResult::endPoint).
    bool ExcitedAtEndPoint(const CSample& sample, int nElement, const CElement& first) const;
    // The channels of the element's condition (its measured spectrum's, else the condition's) hold its
    // whole window.
    bool WindowOnScale(const CElement& element) const;
    // Why the window of a compound's first element measures nothing of its element under its own
    // condition (which must exist, as prepared for the samples); None when it can.
    enum class WindowFault { None, Reversed, Uncounted, OffScale, Narrow, BelowZero, NoLine };
    WindowFault WindowFaultOf(const CElement& first) const;
    // Stores the alpha-corrected compounds whose window measures nothing of their element (under a
    // condition that exists) at 0, undetermined; returns them with their reasons.
    FpResult MarkUnmeasured();
    // The element's window holds one of its lines that a tube at the voltage (kV) excites.
    bool WindowHoldsLine(const CElement& element, double dVoltage) const;
    // How far (keV) beside a window a line at dEnergy still puts counts into it.
    double LineReach(double dEnergy) const;
    double CountingTime(int nCondition) const;
    void NormalizeConcentrations(int m);
    void ProcessModelResult(CDefineConditions& conditions, int nSlot, bool bPrepare);

    std::vector<CMeasureCondition> m_conditions;   // per-condition
    std::vector<CSample> m_samples;                // per-condition
    CMeasureCondition m_defaultCondition;
    CSample m_fallbackSample;
};
