#pragma once

#include "shell/CCommandMap.h"
#include "shell/CMenuEntry.h"
#include "shell/CToolbarLayout.h"

#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>

#include <map>
#include <span>
#include <string_view>

class CCmdUI;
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
// menu bar of the active window (its own when none is active), the exit question and the shell's two
// yes/no questions.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Which standing window the toolbar is set for; chosen by the checked view button.
    enum class WindowKind { None, Analysis, Result, Regression };
    explicit CMainFrame(CTellarixApp* app = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Builds status bar, toolbar, measurement bar and menus; -1 when a part cannot be made.
    int OnCreate();

    // Routes a command, from a menu, a toolbar button or a test: the active MDI child (whose frame may
    // pass it on to its views), then this frame, then the application. The measurement bar is reached
    // only through their handlers. True when someone handled it.
    bool runCommand(int id);
    bool OnCommand(int id);
    bool OnUpdateCommand(int id, CCmdUI& ui);
    // The object runCommand would hand the id to (a view, this frame or the application), with the
    // command's state in ui; nullptr when nobody acts on it.
    QObject* UpdateCommand(int id, CCmdUI& ui);

    // The main window's own menu bar, shown while no window is active.
    static std::span<const CMenuEntry> OwnMenuBar();
    // Shows the menu bar of the active window and brings its items' states up to date.
    void ShowActiveMenuBar();
    // Enables, disables and checks every item of the menu bar on show as the commands' handlers say.
    void UpdateMenuStates();
    // Enables each toolbar button exactly when its command would run now, as for a menu item.
    void UpdateToolbarStates();

    static bool AskYesNo(std::string_view text);       // default button No
    static bool AskYesNoDefYes(std::string_view text); // default button Yes
    // Asked before the current method's data are replaced while a window holds edits of them.
    static constexpr std::string_view kCalibrationLostQuestion =
        "Все данные в текущей калибровке будут потеряны. Продолжать?";

    // The buttons the window shows, its view button checked; nothing for a window that has no layout.
    void ShowToolbarOf(QMdiSubWindow* child);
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
    // The measurement bar's run state (a series measuring or awaiting its result). The window on show
    // decides which of "Пуск" and "Стоп" are shown, and "Стоп" is shown besides while the bar runs; a
    // shown button is usable as its command's handler says, as the menu item is.
    void SetRunning(bool bRunning);
    void SetStatusText(const QString& text);
    // The item of the menu bar on show that runs the id, else the frame's action for a command that has
    // no item; nullptr when there is neither.
    QAction* Action(int id) const;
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

    // The menus of one menu bar, made once per table and kept while the program runs.
    struct MenuBarSet {
        QList<QMenu*> menus;
        QMap<int, QAction*> actions;
    };
    void RegisterCommands();
    void CreateHiddenActions();
    void SetCommandPrompts();
    MenuBarSet& MenuBarFor(std::span<const CMenuEntry> table);
    void UpdateMenuStates(QMenu* menu);
    void ApplyToolbar(const CToolbarLayout& layout);
    void ApplyRunButtons();
    void ToggleControlWindow();
    void ToggleSpinner();
    void WatchChild(QMdiSubWindow* child);
    void KeepWindowsState();

    CTellarixApp* m_app;
    QMdiArea* m_mdiArea;
    QStatusBar* m_wndStatusBar = nullptr;
    CTextToolBar* m_wndToolBar = nullptr;
    QDockWidget* m_wndMeasureBar = nullptr;
    CMeasureBar* m_measureBar = nullptr;
    CDeviceStatusDlg* m_deviceStatus = nullptr;
    CCommandMap m_commands;
    QMap<int, QAction*> m_actions; // commands without a menu item
    std::map<const CMenuEntry*, MenuBarSet> m_menuBars;
    const MenuBarSet* m_shownMenuBar = nullptr;
    bool m_bSpinnerEnabled = true;
    bool m_bRunning = false;
    bool m_bLayoutShowsStart = true; // as the window on show has "Пуск" and "Стоп"
    bool m_bLayoutShowsStop = true;
    bool m_bControlWindowShown = true;
    CloseState m_closeState = CloseState::Open;
};
