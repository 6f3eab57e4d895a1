#pragma once

#include <QObject>
#include <QString>

class CAutomationJobs;
class CSpectrum;

// Automation object "tqMath.CalcControl": spectrum, intensity, model, fundamental-parameters and
// regression services. It keeps no state: its three long jobs share the process-wide calculation slot.
class CCalcControl : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tellarix.tqMath.CCalcControl")
public:
    explicit CCalcControl(CAutomationJobs& jobs);

public slots:
    bool FindPeaks(const QString& spectrum);
    bool ElementIntensivity(const QString& list, const QString& spectrum);
    bool SpectrumModel(const QString& method);
    bool FundamentalParameters(const QString& list, const QString& spectrum);
    void CalcAndSaveResult(const QString& first, const QString& second, bool bFlag);
    void CalcZeroAndGain(short n1, short n2, short n3, short n4, short n5, short n6);
    void CalcRegressionCoefficient(const QString& method);
    void PrintResult(const QString& probe, const QString& method);
    void CalcStandardIntensivity(const QString& method, short nNormalization);

private:
    static bool AnyModeCounted(const CSpectrum& spectrum);

    CAutomationJobs& m_jobs;
};
