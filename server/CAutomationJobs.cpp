#include "server/CAutomationJobs.h"

#include "engine/CDevice.h"
#include "engine/CElementList.h"
#include "exchange/CPostOffice.h"
#include "exchange/CurrentStamp.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "engine/CSpectrum.h"
#include "platform/Cp1251.h"
#include "platform/DataFolder.h"
#include "platform/PromptContext.h"
#include "server/COptimalConditionThread.h"
#include "server/CTqMathApp.h"

#include <cmath>
#include <memory>
#include <utility>

namespace {

// A named list that is not archived (or a file that could not be read) is not a list to write back.
bool ListLoaded(IoStatus status, const std::string& name)
{
    return IsLoaded(status) && !(status == IoStatus::Missing && !name.empty());
}

// A fitted-peak subtraction wrote the cleaned current spectrum back: the programs showing it reload it.
void AnnounceCleanedSpectrum(CDevice& device)
{
    if (std::exchange(device.m_spectrum.m_bChanged, false))
        CPostOffice().PostToAll(tqMultiSpectrumChangedMsg, 0, 0, false, 15);
}

}  // namespace

CAutomationJobs::CAutomationJobs(CJobSlot::Post post, DeviceFactory makeDevice, Report report)
    : m_makeDevice(std::move(makeDevice)), m_report(std::move(report)), m_calc(post), m_conditions(post)
{
}

CAutomationJobs& CAutomationJobs::Process()
{
    static CAutomationJobs jobs(
        [](std::function<void()> fn) {
            if (CTqMathApp* app = CTqMathApp::Instance())
                app->PostToMainDialog([fn = std::move(fn)](CTqMathDlg&) { fn(); });
        },
        [] { return std::make_unique<CDevice>(); },
        [](const std::string& text) {
            if (CTqMathApp* app = CTqMathApp::Instance())
                app->MessageBox(QString::fromStdString(text));
        });
    return jobs;
}

bool CAutomationJobs::DescriptionRead(const CDevice& device, const char* undone) const
{
    if (device.DescriptionFailure().empty())
        return true;
    if (m_report)
        m_report(PromptContext::Sentence(undone + device.DescriptionFailure()));
    return false;
}

void CAutomationJobs::LoadSpectrum(CDevice& device, const std::string& name, CurrentStamp& read) const
{
    // The current spectrum is stamped before it is read: the results go beside it only while it is
    // the one calculated (a job lasts, and a measurement may start meanwhile). One file saved whole by
    // a rename needs no archive lock to be seen as one image.
    read = CurrentStamp();
    if (name.empty())
        read.Add(SharedFileNames::kMultiSpectrumFileArray);
    std::string error;
    device.m_spectrum.LoadSpectrum(name, &error);
    if (!error.empty() && m_report)
        m_report(error);
}

bool CAutomationJobs::ElementIntensivity(const std::string& list, const std::string& spectrum)
{
    if (m_calc.IsBusy())
        return false;
    auto read = std::make_shared<CurrentStamp>();
    return m_calc.Start(
        m_makeDevice(),
        [this, list, spectrum, read](CDevice& device) {
            const bool bList = ListLoaded(device.m_sample.LoadElementList(list), list);
            device.ResetProgress();
            LoadSpectrum(device, spectrum, *read);
            return bList;
        },
        [](CDevice& device) { device.m_spectrum.CalcIntensities(device.m_sample.m_entries, false, 0); },
        [this, read](CDevice& device) {
            SaveResults(device, *read);
            AnnounceCleanedSpectrum(device);
        });
}

bool CAutomationJobs::SpectrumModel(const std::string& method)
{
    if (m_calc.IsBusy())
        return false;
    return m_calc.Start(
        m_makeDevice(),
        [this, method](CDevice& device) {
            // A model of a default tube or detector would be shown as this device's.
            if (!DescriptionRead(device, "Модель спектра не вычислена. "))
                return false;
            const IoStatus conditions = device.SetConditionsFromMethod(method);
            device.m_sample.LoadElementList(method);
            device.m_sample.SetMoleculesFromElementList();
            device.ResetProgress();
            return IsLoaded(conditions) && !device.m_conditionList.empty();
        },
        [](CDevice& device) {
            if (device.DescriptionFailure().empty())  // refused: nothing to wait for
                device.CalcSpectrumModel();
        },
        [this](CDevice& device) {
            // A model of no mode is nothing to show.
            if (device.m_spectrum.GetModeCount() == 0)
                return;
            // The model is the shell's contour, titled as a model: the measured spectrum stays.
            std::string failure;
            device.m_spectrum.SaveOverlay(Cp1251::FromUtf8(CSpectrum::kModelTitle), &failure);
            ReportUnsaved(failure);
            device.m_spectrum.DumpText((DataFolder::Path() / "specrtum.txt").string());
        });
}

bool CAutomationJobs::FundamentalParameters(const std::string& list, const std::string& spectrum)
{
    if (m_calc.IsBusy())
        return false;
    auto read = std::make_shared<CurrentStamp>();
    return m_calc.Start(
        m_makeDevice(),
        [this, list, spectrum, read](CDevice& device) {
            // Concentrations over the defaults would be stored as results.
            if (!DescriptionRead(device, "Концентрации не вычислены. "))
                return false;
            LoadSpectrum(device, spectrum, *read);
            const bool bList = ListLoaded(device.m_sample.LoadElementList(list), list);
            device.m_spectrum.CalcIntensities(device.m_sample.m_entries, true, 0);
            device.m_sample.SetMoleculesFromElementList();
            device.ResetProgress();
            return bList;
        },
        [](CDevice& device) {
            if (!device.DescriptionFailure().empty())
                return;
            device.SetConditionsFromSpectrum();
            device.CalcConcFP();
        },
        [this, read](CDevice& device) {
            device.m_sample.UpdateElementList();
            SaveResults(device, *read);
            AnnounceCleanedSpectrum(device);
        });
}

bool CAutomationJobs::CalcOptimal(double dTime, bool bFixed)
{
    if (m_conditions.IsBusy() || !std::isfinite(dTime))
        return false;
    return m_conditions.Start(
        m_makeDevice(),
        [this, dTime, bFixed](CDevice& device) {
            // Conditions chosen for a default tube or detector, or for no element, would be written into
            // the method.
            if (!DescriptionRead(device, "Оптимальные условия не вычислены. "))
                return false;
            std::string refusal = COptimalConditionThread::LoadSearchedList(device);
            if (refusal.empty())
                refusal = device.OptimalConditionsRefusal();
            if (!refusal.empty()) {
                if (m_report)
                    m_report(PromptContext::Sentence("Оптимальные условия не вычислены. " + refusal));
                return false;
            }
            device.m_sample.SetMoleculesFromElementList();
            device.ResetProgress();
            // The modes are written back in the atmosphere searched: the method's own.
            device.m_nAtmosphere = COptimalConditionThread::AtmosphereInUse().value_or(0);
            device.m_dFixedTime = dTime;
            device.m_bFixedTime = bFixed;
            return true;
        },
        [](CDevice& device) {
            // Refused: a search of minutes for nothing.
            if (device.DescriptionFailure().empty() && !device.m_sample.m_entries.empty() &&
                device.OptimalConditionsRefusal().empty())
                device.CalcOptimalConditions();
        },
        [this](CDevice& device) {
            ReportUnsaved(device.SaveConditionsToMethod("").failure);
            device.m_sample.UpdateElementList();
            std::string failure;
            device.m_sample.SaveElementList("", CElementList::kKeepStoredErrors, &failure);
            ReportUnsaved(failure);
        });
}

void CAutomationJobs::SaveResults(CDevice& device, CurrentStamp& read) const
{
    // The job's own fitted-peak subtraction wrote the cleaned spectrum back: that image, stamped by its
    // write, is the one calculated. A subtraction that found the spectrum replaced wrote nothing.
    if (device.m_spectrum.m_bChanged)
        read = device.m_spectrum.ReadStamp();
    const CurrentFiles::Written written = device.m_spectrum.Replaced()
                                              ? CurrentFiles::Written{std::string(SharedFileNames::kMultiSpectrumFileArray), {}, {}}
                                              : CElementList::SaveIfUnchanged(device.m_sample.m_entries, 0, read);
    if (!written.changed.empty() && m_report)
        m_report(PromptContext::Sentence("Результаты не сохранены. Спектр заменен во время расчета."));
    ReportUnsaved(written.failure);
}

void CAutomationJobs::ReportUnsaved(const std::string& failure) const
{
    if (!failure.empty() && m_report)
        m_report(PromptContext::Sentence("Результаты не сохранены. " + failure));
}

void CAutomationJobs::StopAll()
{
    m_calc.Stop();
    m_conditions.Stop();
}
