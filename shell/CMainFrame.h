#pragma once

#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include <string_view>

class CChildFrame;
class CDeviceStatusDlg;
class CMeasureBar;
class CTellarixApp;
class CTextToolBar;
class QAction;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStatusBar;

// The MDI main window: status bar, text toolbar with its drop-down menus, the measurement bar, the
// menus, the exit question and the shell's two yes/no questions.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Which standing window the toolbar is set for; chosen by the checked view button.
    enum class WindowKind { None, Analysis, Result, Regression };
    explicit CMainFrame(CTellarixApp* app = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds status bar, toolbar, measurement bar and menus; -1 when a part cannot be made.
    int OnCreate();

    // Routes a command: the active MDI child (whose frame may pass it on to its views), then this
    // frame, then the application. True when someone handled it.
    bool runCommand(int id);
    bool OnCommand(int id);

    static bool AskYesNo(std::string_view text);       // default button No
    static bool AskYesNoDefYes(std::string_view text); // default button Yes

    void SetAnalysisToolbar();
    void SetResultToolbar();
    void SetRegressionToolbar();
    WindowKind CheckedWindow() const;
    // Fills a drop-down menu for a toolbar button as the checked view button chooses; false (menu
    // left empty) when that window has no menu for the button.
    bool FillDropDown(int buttonId, QMenu* menu);

    QMdiArea* MdiArea() const { return m_mdiArea; }
    CTextToolBar* ToolBar() const { return m_wndToolBar; }
    QDockWidget* MeasureBar() const { return m_wndMeasureBar; }
    CMeasureBar* MeasureBarBody() const { return m_measureBar; }
    // Made by the first "Состояние прибора"; null before.
    CDeviceStatusDlg* DeviceStatusDialog() const { return m_deviceStatus; }
    // The measurement bar's run state: the start button hidden and the stop button shown while it runs.
    void SetRunning(bool bRunning);
    void SetStatusText(const QString& text);
    QAction* Action(int id) const { return m_actions.value(id); }
    CChildFrame* ActiveChild() const;
    bool IsControlWindowShown() const { return m_bControlWindowShown; }
    bool IsSpinnerEnabled() const { return m_bSpinnerEnabled; }
    bool IsClosing() const { return m_closeState != CloseState::Open; }

    static QString CaptionFor(const QString& childTitle, bool maximized);
    void UpdateTitle();

signals:
    // The exit was confirmed and the wait is over: the program ends.
    void exitConfirmed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class CloseState { Open, Waiting, Closed };
    enum class ButtonChange { Keep, Enabled, HiddenOnly, Shown, Hidden };

    void CreateMenus();
    QAction* AddAction(QMenu* menu, int id, const QString& text);
    void ApplyToolbar(WindowKind kind);
    void ToggleControlWindow();
    void ToggleSpinner();
    void WatchChild(QMdiSubWindow* child);

    CTellarixApp* m_app;
    QMdiArea* m_mdiArea;
    QStatusBar* m_wndStatusBar = nullptr;
    CTextToolBar* m_wndToolBar = nullptr;
    QDockWidget* m_wndMeasureBar = nullptr;
    CMeasureBar* m_measureBar = nullptr;
    CDeviceStatusDlg* m_deviceStatus = nullptr;
    QMap<int, QAction*> m_actions;
    bool m_bSpinnerEnabled = true;
    bool m_bControlWindowShown = true;
    CloseState m_closeState = CloseState::Open;
};
