#pragma once

#include <QObject>
#include <QString>

class CAutomationJobs;

// Automation object "tqMath.ConditionsControl": optimal measurement conditions with progress and
// cancellation, on the process-wide conditions slot, and the conditions of a spectrum.
class CConditionsControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tellarix.tqMath.CConditionsControl")
public:
    explicit CConditionsControl(CAutomationJobs& jobs);

public slots:
    bool CalcOptimal(const QString& list, double dTime, bool bFixed);
    void BreakCalculation();
    double GetProgressIndicator();
    void GetConditionsFromSpectrum(const QString& spectrum, const QString& method);

private:
    CAutomationJobs& m_jobs;
};
