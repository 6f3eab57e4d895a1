#include "server/CConditionsControl.h"

#include "engine/CDevice.h"
#include "platform/PromptContext.h"
#include "server/AutomationText.h"
#include "server/CAutomationJobs.h"
#include "server/CTqMathApp.h"

CConditionsControl::CConditionsControl(CAutomationJobs& jobs) : m_jobs(jobs) {}

bool CConditionsControl::CalcOptimal(const QString&, double dTime, bool bFixed)
{
    return m_jobs.CalcOptimal(dTime, bFixed);
}

void CConditionsControl::BreakCalculation()
{
    m_jobs.BreakCalculation();
}

double CConditionsControl::GetProgressIndicator()
{
    return m_jobs.GetProgressIndicator();
}

void CConditionsControl::GetConditionsFromSpectrum(const QString& spectrum, const QString&)
{
    const auto name = ToCp1251(spectrum);
    if (!name)
        return;
    CDevice device;
    std::string error;
    // The conditions of a spectrum that could not be read would replace the method's modes.
    if (!IsLoaded(device.m_spectrum.LoadSpectrum(*name, &error))) {
        if (!error.empty())
            if (CTqMathApp* app = CTqMathApp::Instance())
                app->MessageBox(QString::fromStdString(error));
        return;
    }
    device.SetConditionsFromSpectrum();
    // The caller learns nothing of a method left unwritten: the operator reads the file and the cause.
    const std::string failure = device.SaveConditionsToMethod("").failure;
    if (!failure.empty())
        if (CTqMathApp* app = CTqMathApp::Instance())
            app->MessageBox(QString::fromStdString(PromptContext::Sentence("Результаты не сохранены. " + failure)));
}
