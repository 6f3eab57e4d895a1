#include "server/CCalcControl.h"

#include "engine/CDevice.h"
#include "engine/CMethodData.h"
#include "platform/PromptContext.h"
#include "server/AutomationText.h"
#include "server/CAutomationJobs.h"
#include "server/CResultPrinter.h"
#include "server/CTqMathApp.h"

CCalcControl::CCalcControl(CAutomationJobs& jobs) : m_jobs(jobs) {}

bool CCalcControl::FindPeaks(const QString& spectrum)
{
    const auto name = ToCp1251(spectrum);
    if (!name)
        return false;
    CDevice device;
    std::string error;
    // As the request path: peaks are not identified with the defaults of a description that could not
    // be read.
    if (!device.DescriptionFailure().empty()) {
        if (CTqMathApp* app = CTqMathApp::Instance())
            app->MessageBox(QString::fromStdString(PromptContext::Sentence("Элементы не определены. " + device.DescriptionFailure())));
        return false;
    }
    // A spectrum that cannot be read is not searched: the search would write the elements of an
    // empty spectrum over the current list.
    if (!IsLoaded(device.m_spectrum.LoadSpectrum(*name, &error))) {
        if (!error.empty())
            if (CTqMathApp* app = CTqMathApp::Instance())
                app->MessageBox(QString::fromStdString(error));
        return false;
    }
    // A spectrum that counted nothing shows no line: searched, it would empty the current list. As the
    // peak-search request, it is said and the list stays.
    if (!AnyModeCounted(device.m_spectrum)) {
        if (CTqMathApp* app = CTqMathApp::Instance())
            app->MessageBox(QString::fromStdString("Элементы не определены: " + device.m_spectrum.UncountedText()
                                                   + ". Список элементов не изменён."));
        return false;
    }
    // As the peak-search request: nothing found keeps the list, and a list not written is no success.
    std::string notice;
    const IoStatus found = device.FindPeaks(&notice);
    if (found == IoStatus::Ok) {
        if (!notice.empty())
            if (CTqMathApp* app = CTqMathApp::Instance())
                app->MessageBox(QString::fromStdString(notice));
        return true;
    }
    if (CTqMathApp* app = CTqMathApp::Instance())
        app->MessageBox(QString::fromStdString(
            found == IoStatus::Empty ? CDetector::kNothingFound : "Список найденных элементов не сохранён."));
    return false;
}

bool CCalcControl::AnyModeCounted(const CSpectrum& spectrum)
{
    for (int i = 0; i < spectrum.GetModeCount(); ++i)
        if (spectrum.Counted(i))
            return true;
    // No mode at all is no measurement either, but its search changes nothing.
    return spectrum.GetModeCount() == 0;
}

bool CCalcControl::ElementIntensivity(const QString& list, const QString& spectrum)
{
    const auto listName = ToCp1251(list);
    const auto spectrumName = ToCp1251(spectrum);
    return listName && spectrumName && m_jobs.ElementIntensivity(*listName, *spectrumName);
}

bool CCalcControl::SpectrumModel(const QString& method)
{
    const auto name = ToCp1251(method);
    return name && m_jobs.SpectrumModel(*name);
}

bool CCalcControl::FundamentalParameters(const QString& list, const QString& spectrum)
{
    const auto listName = ToCp1251(list);
    const auto spectrumName = ToCp1251(spectrum);
    return listName && spectrumName && m_jobs.FundamentalParameters(*listName, *spectrumName);
}

void CCalcControl::CalcAndSaveResult(const QString&, const QString&, bool) {}

void CCalcControl::CalcZeroAndGain(short n1, short n2, short n3, short n4, short n5, short n6)
{
    CDevice device;
    device.CalcZeroAndGain(n1, n2, n3, n4, n5, n6);
}

void CCalcControl::CalcRegressionCoefficient(const QString&)
{
    CMethodData method;
    method.CalcRegressionCoeff();
}

void CCalcControl::PrintResult(const QString& probe, const QString& method)
{
    const auto probeName = ToCp1251(probe);
    const auto methodName = ToCp1251(method);
    if (!probeName || !methodName)
        return;
    CResultPrinter().PrintStoredResult(*probeName, *methodName);
}

void CCalcControl::CalcStandardIntensivity(const QString&, short nNormalization)
{
    CMethodData method;
    method.CalcStandardIntens(nNormalization);
}
