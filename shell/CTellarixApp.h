#pragma once

#include "exchange/CConfigInfoItem.h"
#include "exchange/CFileArray.h"
#include "shell/CCommandMap.h"
#include "shell/CDocTemplate.h"
#include "shell/CRecentFileList.h"
#include "shell/CServerWatch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCmdUI;
class CCompanionJoin;
class CMainFrame;
class CShellInstance;
class CSplashDlg;
class CTellarixDoc;
class QPrinter;

// The application object of Tellarix: data folder, companion programs, one shell per data folder, the
// four document templates, the main frame with its standing windows, the splash wait and the
// announcement of the main window to the other programs; the "Вид" commands and About. The shell makes
// its own two templates (plain and Analysis); the program adds the windows library's templates and the
// main frame's commands whose dialogs live there before InitInstance.

class CTellarixApp : public QObject {
    Q_OBJECT
public:
    enum class Start { Running, AnotherInstance, Failed };

    explicit CTellarixApp(QObject* parent = nullptr);
    ~CTellarixApp() override;
    static CTellarixApp* Instance();

    // Start-up up to the standing windows; the splash wait and the announcement follow on a timer and
    // end with startupFinished(). Failed: the main frame could not be made (message already shown).
    Start InitInstance();

    // The two paths to start (empty: nothing to start), as SetCompanionPaths leaves them.
    struct CompanionPaths {
        QString math;
        QString device;
    };

    void StartCompanions();
    // Starts tqMath again (announcing the main window to it as at start-up); false, said to the
    // operator, when it could not be started.
    bool RestartServer();
    // Watches tqMath for the shell's life and carries the requests to it; none before InitInstance.
    CServerWatch* ServerWatch() const { return m_serverWatch; }
    // Asks tqMath through the server watch (see CServerWatch::Ask): a request made while tqMath is
    // starting waits for it to join the bus. Without a watch (no shell started, as in a window's own
    // test) the request is posted at once.
    static void AskServer(const std::string& request, std::int32_t wParam, std::int32_t lParam,
                          const std::string& done, CServerWatch::Wait wait = CServerWatch::Wait::Answer);
    // Runs `go` once the device program the shell started has joined the bus (at once when it is there
    // or none was started, as in a window's own test), `late` in its place when it has not joined in
    // time (see CCompanionJoin).
    static void WhenDeviceJoined(std::function<void()> go, std::function<void()> late);
    // Stores the paths of the companions found beside the program in configuration record 0 and
    // returns the paths to start: the stored ones, or the computed one where it cannot be stored.
    CompanionPaths SetCompanionPaths();
    // A path fits the record when it has at most 255 bytes in CP1251 and every character exists there.
    static bool FitsRecord(const QString& path);
    bool RunProgram(const QString& path);
    // A regular file that may be executed.
    static bool FileExists(const QString& path);
    void TouchDeviceArrays();
    // A write at start-up that failed, said with the file and the cause (what: the text in front).
    void SayStartupFailure(const std::string& what, const std::string& failure) const;
    CTellarixDoc* OpenStandingWindow(const QString& docName);
    bool OnCommand(int id);
    bool OnUpdateCommand(int id, CCmdUI& ui);

    // A template registered after the shell's own two, in the order added; the application owns it.
    void AddDocTemplate(int resourceId, const QString& docString, CDocTemplate::FrameFactory frame,
                        CDocTemplate::ViewFactory firstView);
    // A command the main frame runs with itself as the dialog's parent.
    using FrameCommand = std::function<void(CMainFrame* frame)>;
    void SetFrameCommand(int id, FrameCommand run);
    const FrameCommand* FindFrameCommand(int id) const;

    // Brings the standing window of the template forward and sets the toolbar for it; nothing when
    // that window does not exist.
    void ActivateStandingWindow(int templateResourceId);

    // Broadcasts of the shell.
    void AnnounceMainWindow();
    void AnnounceExit();
    void AnnounceSpinner(bool enabled);

    CMainFrame* MainFrame() const;
    CRecentFileList& RecentFiles() { return m_recentFiles; }
    const std::vector<CDocTemplate*>& Templates() const { return m_templates; }
    CDocTemplate* Template(int resourceId) const;
    bool IsStarted() const { return m_started; }
    // The token that stands for the main window handle on the bus: the process id, never 0.
    static std::int32_t MainWindowToken();
    // The window a token received with tqSetShellWndHandleMsg stands for: this shell's main frame for
    // its own token, nothing for any other.
    CMainFrame* WindowFromToken(std::int32_t token) const;

    // Folder in which the companion programs are looked up: the running executable's by default.
    QString ProgramFolder() const { return m_programFolder; }
    void SetProgramFolder(const QString& folder) { m_programFolder = folder; }
    QString MathProgramPath() const;
    QString DeviceProgramPath() const;
    bool StartLostDevice();
    // Called once the main frame exists: the program takes its name on the message bus.
    void SetJoinBus(std::function<void()> join) { m_joinBus = std::move(join); }
    // Splash wait in whole clock seconds (2 at start-up; a negative value, for tests, waits not at all).
    void SetSplashSeconds(int seconds) { m_splashSeconds = seconds; }
    // Milliseconds from now (ms since the epoch) until a wait of `seconds` that began in the current
    // clock second ends: the clock must pass start + seconds, so 2 gives between 2 and 3 seconds.
    static std::int64_t SplashWaitMs(std::int64_t nowMs, int seconds);

signals:
    void startupFinished();

private:
    void RegisterCommands();
    void RegisterTemplates();
    void FinishStartup();
    void AfterCompanionsStarted();

    std::vector<CDocTemplate*> m_templates;
    std::vector<CDocTemplate*> m_addedTemplates;
    std::map<int, FrameCommand> m_frameCommands;
    CCommandMap m_commands;
    QPointer<CMainFrame> m_mainFrame;
    QPointer<CSplashDlg> m_splash;
    CShellInstance* m_instance = nullptr;
    CFileArray<CConfigInfoItem> m_config;
    CRecentFileList m_recentFiles;
    QString m_programFolder;
    std::unique_ptr<QPrinter> m_printer;
    std::function<void()> m_joinBus;
    int m_splashSeconds = 2;
    bool m_started = false;
    CServerWatch* m_serverWatch = nullptr;
    bool m_serverStarted = false;  // StartCompanions started tqMath
    CCompanionJoin* m_deviceJoin = nullptr;
    bool m_deviceStarted = false;  // StartCompanions started the device program
};
