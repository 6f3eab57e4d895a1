#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CTqMathDlg;
class CAutomationServer;
class DBusMessageBus;
class QDBusConnection;
class QSocketNotifier;

// The calculation server's application object: start-up, the single-instance guard, the main
// window pointer and the one message-box operation of the server and the engine.
class CTqMathApp : public QObject {
    Q_OBJECT
public:
    enum class StartResult { Running, SecondCopy, NoSessionBus, NoDialog };

    // Shows one box on the GUI thread: text, caption (never empty here) and type flags with
    // MessageBoxType::SystemModal added; returns a MessageBoxResult value.
    using BoxShower = std::function<int(const QString& text, const QString& caption, int type)>;
    // Ends the event loop; the default is QCoreApplication::exit(0).
    using QuitFunction = std::function<void()>;

    CTqMathApp();
    ~CTqMathApp() override;
    CTqMathApp(const CTqMathApp&) = delete;
    CTqMathApp& operator=(const CTqMathApp&) = delete;

    // The one application object of the process, or null before it is made and after it is gone.
    static CTqMathApp* Instance();

    // Takes the single-instance name on the session bus, creates the hidden main dialog with its
    // tray icon, exports the automation entry and, once the dialog exists, joins the message bus
    // (installed as the program's MessageBus). Call once, on the GUI thread.
    StartResult InitInstance();

    // Safe from any thread. Without a main window (before start-up, after Exit) shows nothing and
    // returns Cancel (2); from a job thread the box is shown on the GUI thread and this call waits
    // for its answer, or returns 2 as soon as the program exits.
    int MessageBox(const QString& text, const QString& caption = QString(), int type = 0);
    // Boxes asked from job threads that the GUI thread has neither shown nor answered yet.
    std::size_t QueuedBoxCount();

    // Queues fn to run on the GUI thread with the main dialog; safe from any thread. Posts made
    // after Exit, or still queued when Exit runs, are dropped.
    void PostToMainDialog(std::function<void(CTqMathDlg&)> fn);

    CTqMathDlg* MainDialog() const { return m_pMainWnd.load(); }
    CAutomationServer* AutomationServer() const { return m_pAutomation.get(); }
    std::int32_t ShellWnd() const { return m_nShellWnd.load(); }
    void SetShellWnd(std::int32_t nShellWnd) { m_nShellWnd.store(nShellWnd); }

    void SetBoxShower(BoxShower shower);
    void SetQuitFunction(QuitFunction quit);

    // Session-bus name of the running copy for the current data folder: "org.tellarix.tqMath" for
    // the default folder, "org.tellarix.tqMath.f<8 hex>" for any other, so that copies working on
    // different folders never meet.
    static QString ServiceName();

    // Used by the dialog. AttachMainWindow makes dlg the main window (boxes are shown, posts
    // delivered); DetachMainWindow clears it, answers every pending box with Cancel and drops
    // later posts; it is the first step of Exit so that no job thread can wait on the GUI thread.
    void AttachMainWindow(CTqMathDlg* dlg);
    void DetachMainWindow();
    void Quit();

private:
    struct BoxRequest {
        QString text;
        QString caption;
        int type = 0;
        int result = 2;
        bool shown = false;
        bool done = false;
    };

    int ShowBox(const QString& text, const QString& caption, int type);
    void FinishBox(const std::shared_ptr<BoxRequest>& request, int result);
    // Job threads hand boxes and posts over through the queues under m_mutex and only wake the GUI
    // thread through an event counter (no Qt object crosses threads); the GUI thread then shows the
    // queued boxes and runs the queued posts.
    void WakeGuiThread();
    void OnWake();
    void RunQueuedBoxes();
    void RunQueuedPosts();
    bool StartDialog(QDBusConnection& bus);

    std::atomic<CTqMathDlg*> m_pMainWnd{nullptr};
    std::atomic<std::int32_t> m_nShellWnd{0};
    std::unique_ptr<DBusMessageBus> m_pBus;
    std::unique_ptr<CTqMathDlg> m_pDialog;
    std::unique_ptr<CAutomationServer> m_pAutomation;
    int m_nWakeFd = -1;
    std::unique_ptr<QSocketNotifier> m_pWakeNotifier;
    BoxShower m_boxShower;
    QuitFunction m_quit;

    // Guards the pending boxes and the "main window attached" state seen by posts.
    std::mutex m_mutex;
    std::condition_variable m_boxAnswered;
    std::vector<std::shared_ptr<BoxRequest>> m_pendingBoxes;
    std::vector<std::function<void(CTqMathDlg&)>> m_pendingPosts;
    bool m_bPostsOpen = false;
};
