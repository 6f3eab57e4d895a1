#pragma once

#include "server/CJobSlot.h"

#include <functional>
#include <memory>
#include <string>

class CDevice;
class CurrentStamp;

// The long calculations of the automation objects: one job slot for every CCalcControl (intensities,
// spectrum model, fundamental parameters) and one for CConditionsControl (optimal conditions). Names
// are CP1251 texts. Every call runs on the main thread.
class CAutomationJobs {
public:
    using DeviceFactory = std::function<std::unique_ptr<CDevice>()>;
    // Reports a loader's or a completion's failure text (UTF-8) to the operator.
    using Report = std::function<void(const std::string&)>;

    CAutomationJobs(CJobSlot::Post post, DeviceFactory makeDevice, Report report);

    // The jobs of the running server: completions go to the main dialog, texts to its message box.
    static CAutomationJobs& Process();

    bool ElementIntensivity(const std::string& list, const std::string& spectrum);
    bool SpectrumModel(const std::string& method);
    bool FundamentalParameters(const std::string& list, const std::string& spectrum);
    // A time that is not a finite number starts nothing.
    bool CalcOptimal(double dTime, bool bFixed);
    void BreakCalculation() { m_conditions.Break(); }
    double GetProgressIndicator() const { return m_conditions.Progress(); }

    // Shut-down: every job cancelled, joined and released without writing.
    void StopAll();

    CJobSlot& CalcSlot() { return m_calc; }
    CJobSlot& ConditionsSlot() { return m_conditions; }

private:
    // Loads the spectrum of that name (empty: the current one, stamped in read before it is read).
    void LoadSpectrum(CDevice& device, const std::string& name, CurrentStamp& read) const;
    // Writes the job's results into the current list only while the current spectrum holds the image
    // read (stamped in read); one replaced meanwhile is said and gets nothing.
    void SaveResults(CDevice& device, CurrentStamp& read) const;
    // As the request path: a job over a device description that could not be read says the file and
    // cause after what it leaves undone, and calculates nothing over the records' defaults.
    bool DescriptionRead(const CDevice& device, const char* undone) const;
    // A completion's write that failed: the job's caller only learns that it ended, the operator
    // reads here which file and why.
    void ReportUnsaved(const std::string& failure) const;

    DeviceFactory m_makeDevice;
    Report m_report;
    CJobSlot m_calc;
    CJobSlot m_conditions;
};
