#pragma once

#include "server/COptimalConditionThread.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>

class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// "Calculation of optimum conditions": runs the optimal-conditions worker, shows its model count every
// 500 ms and closes when the job has ended; Cancel stops the job, which then writes nothing.
class COptCondProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int TimerPeriodMs = 500;

    COptCondProgressDlg(int nAtmosphere, int nTime, std::uint8_t bFixedTime, QWidget* parent = nullptr,
                        COptimalConditionThread::DeviceFactory makeDevice = nullptr);
    ~COptCondProgressDlg() override;

    // The whole request: the parameter dialog, then on OK this dialog with its choice. Returns the
    // progress dialog's result, or Rejected when the parameters were not accepted.
    static int RunRequest(QWidget* parent, COptimalConditionThread::DeviceFactory makeDevice = nullptr);

    void OnInitDialog();
    void OnTimer();
    void OnCancel();

    QProgressBar* Bar() const { return m_pBar; }
    QString StatusText() const { return m_strStatus; }
    QPushButton* CancelButton() const { return m_pCancel; }
    COptimalConditionThread* Thread() const { return m_pThread.get(); }
    bool TimerActive() const { return m_timer.isActive(); }

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Cancels and joins the worker: at shut-down and when the dialog goes.
    void StopJob();

    QProgressBar* m_pBar = nullptr;
    QLineEdit* m_pStatus = nullptr;
    QPushButton* m_pCancel = nullptr;
    QString m_strStatus;
    int m_nTotal = 0;
    int m_nLastPercent = 0;
    std::unique_ptr<COptimalConditionThread> m_pThread;
    QTimer m_timer;
    bool m_bInitialised = false;
    bool m_bClosing = false;
    int m_nAtmosphere = 0;
    int m_nTime = 100;
    std::uint8_t m_bFixedTime = 1;
    COptimalConditionThread::DeviceFactory m_makeDevice;
};
