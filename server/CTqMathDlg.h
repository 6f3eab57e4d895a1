#pragma once

#include "engine/CMethodData.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CFileArray.h"
#include "exchange/MessageTable.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CTqMathDlgAutoProxy;
class QAction;
class QMenu;
class QPushButton;

// The server's main window: a small dialog that stays hidden, shown through its tray icon. It
// receives the calculation requests and job completions, and ends the program only through Exit.
class CTqMathDlg : public QDialog {
    Q_OBJECT
public:
    // Command ids of the tray menu and of the dialog's buttons.
    static constexpr int IdOk = 1;
    static constexpr int IdCancel = 2;
    static constexpr int IdTestOne = 3;
    static constexpr int IdTestTwo = 4;
    static constexpr int IdHelp = 57670;
    static constexpr int IdShowDialog = 32771;
    static constexpr int IdHideDialog = 32772;
    static constexpr int IdExit = 32773;

    // The answer to the version request: the format word of the shared files.
    static constexpr std::int32_t Version = MessageTable::VersionAnswer;

    explicit CTqMathDlg(QWidget* parent = nullptr);
    ~CTqMathDlg() override;

    // Window initialisation: icon, tray icon (when the desktop has a tray), becomes the
    // application's main window. False when the dialog cannot serve as the main window.
    bool Create();

    // Runs a tray-menu command (IdShowDialog, IdHideDialog, IdExit); false for any other id.
    bool RunCommand(int nId);
    QAction* CommandAction(int nId) const;
    QPushButton* Button(int nId) const;
    QMenu* TrayMenu() const { return m_pTrayMenu.get(); }
    QSystemTrayIcon* TrayIcon() const { return m_pTrayIcon; }
    // The device configuration, named at initialisation and loaded only by the requests that need it.
    CFileArray<CConfigInfoItem>& ConfigArray() { return m_configArray; }

    // Ends the program: no box can wait on the GUI thread any more, running jobs are stopped and
    // joined, the tray icon goes, the dialog hides and the event loop ends. The dialog object
    // itself lives on until the loop has returned. A second call does nothing.
    void Exit();
    bool HasExited() const { return m_bExited; }

    // Steps Exit runs after the main window is cleared and before the loop ends, in order: a job
    // adds "set the break flag, join the worker, release its model" here.
    void AddExitStep(std::function<void()> step);

    // Registered-message handlers of this dialog; they take (wParam, lParam) and return the result.
    std::int32_t OnExitFromShell(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnSetShellWndHandle(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnGetVersion(std::int32_t wParam, std::int32_t lParam);
    // Calculation requests: each answers by broadcast (mask 15), wParam 0 or -1.
    std::int32_t OnCalcConcFP(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnCalcConcAlpha(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnCalcConcRegression(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnCalcStandardIntens(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnCalcRegressionCoeff(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnCalcEnergyCalibr(std::int32_t wParam, std::int32_t lParam);
    static std::optional<double> DetectorFwhm();
    std::int32_t OnCalcMatrix(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnCalcSpectrumModel(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnCalcLensTransmission(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnCalcTransmissionLens(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnPeaksSearchAndIdentification(std::int32_t wParam, std::int32_t lParam);
    std::int32_t OnCalcOptimalConditions(std::int32_t wParam, std::int32_t lParam);
    void OnTestOne();
    void OnTestTwo() {}
    // The found elements of every mode of the current spectrum become the current element list.
    // False when nothing was identified or the list could not be written (the operator is told).
    bool SearchPeaksAndIdentify();
    CMethodData& MethodData() { return m_methodData; }

    // The automation proxy that serves this dialog (the one made last), or null.
    CTqMathDlgAutoProxy* AutoProxy() const;
    void SetAutoProxy(CTqMathDlgAutoProxy* pProxy);

    void OnShowDialog();
    void OnHideDialog();
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);

public slots:
    void accept() override;
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildButtons();
    // The dialog's message-map entries on the message bus.
    void RegisterHandlers();
    // Runs a calculation request now, or after the running one when it arrives while that one waits
    // on a message box: the shared method data must not be rebuilt under the outer request.
    void RunRequest(std::function<void()> request);
    void BuildTrayMenu();
    void AddTrayIcon();
    void RemoveTrayIcon();
    static QIcon MakeIcon();

    QIcon m_hIcon;
    CFileArray<CConfigInfoItem> m_configArray;
    QPointer<CTqMathDlgAutoProxy> m_pAutoProxy;
    std::unique_ptr<QMenu> m_pTrayMenu;
    QSystemTrayIcon* m_pTrayIcon = nullptr;
    std::vector<std::function<void()>> m_exitSteps;
    bool m_bExited = false;
    CMethodData m_methodData;
    bool m_bInRequest = false;
    std::deque<std::function<void()>> m_pendingRequests;
};
