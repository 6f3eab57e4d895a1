/*
 * Runs the server's process-wide application object. InitInstance claims a per-data-folder name on
 * the session bus, installs the message bus, and builds the main dialog and automation classes; it
 * joins the bus only after these succeed. Job threads hand boxes and dialog posts to the GUI
 * thread through queues under m_mutex, and an eventfd wakes the GUI thread through a notifier that
 * calls OnWake. A job thread asking a box waits on m_boxAnswered until FinishBox marks its request
 * done. DetachMainWindow answers every waiting box with Cancel and closes posts, so exit never
 * leaves a job thread blocked.
 */
#include "server/CTqMathApp.h"

#include "platform/BusName.h"
#include "platform/DataFolder.h"
#include "platform/bus/DBusMessageBus.h"
#include "server/CAutomationJobs.h"
#include "server/CAutomationServer.h"
#include "server/CCalcControl.h"
#include "server/CConditionsControl.h"
#include "server/CElementInfoControl.h"
#include "server/CQtMessageBox.h"
#include "server/CTqMathDlg.h"
#include "server/MessageBoxFlags.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {
// Set by the constructor; cleared by the destructor only while it still points at that object.
CTqMathApp* g_pTheApp = nullptr;
}

CTqMathApp::CTqMathApp()
    : m_boxShower(&CQtMessageBox::Show)
    , m_quit([] { QCoreApplication::exit(0); })
{
    g_pTheApp = this;
    // If eventfd fails, m_nWakeFd stays negative, no notifier is made and WakeGuiThread writes
    // nothing.
    m_nWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_nWakeFd >= 0) {
        m_pWakeNotifier = std::make_unique<QSocketNotifier>(m_nWakeFd, QSocketNotifier::Read);
        connect(m_pWakeNotifier.get(), &QSocketNotifier::activated, this, &CTqMathApp::OnWake);
    }
}

CTqMathApp::~CTqMathApp()
{
    // Detaching first answers every job thread still waiting on a box before the dialog and
    // automation go.
    DetachMainWindow();
    // The dialog goes after the event loop has returned; automation objects still held by
    // clients go after it and find their link to it cleared.
    m_pDialog.reset();
    m_pAutomation.reset();
    // The global bus is cleared only if it is still this object's; any other installed bus is
    // left.
    if (m_pBus && MessageBus::Installed() == m_pBus.get())
        MessageBus::Install(nullptr);
    m_pBus.reset();
    m_pWakeNotifier.reset();
    if (m_nWakeFd >= 0)
        ::close(m_nWakeFd);
    if (g_pTheApp == this)
        g_pTheApp = nullptr;
}

CTqMathApp* CTqMathApp::Instance()
{
    return g_pTheApp;
}

QString CTqMathApp::ServiceName()
{
    // The folder hash is the one the message bus names carry ("org.tellarix.F<8 hex>.").
    const char* home = std::getenv("HOME");
    // The default folder is $HOME/TellarixFiles, or ./TellarixFiles when HOME is unset or empty.
    const auto defaultFolder = std::filesystem::path(home && *home ? home : ".") / "TellarixFiles";
    const std::string prefix = BusName::FolderPrefix(DataFolder::Path());
    if (prefix == BusName::FolderPrefix(defaultFolder))
        return QStringLiteral("org.tellarix.tqMath");
    // Skips the 14 characters of "org.tellarix.F" and keeps the next 8: for example
    // "org.tellarix.FAB12CD34." gives "org.tellarix.tqMath.fab12cd34".
    const std::string hash = prefix.substr(std::string_view("org.tellarix.F").size(), 8);
    return QStringLiteral("org.tellarix.tqMath.f") + QString::fromStdString(hash).toLower();
}

CTqMathApp::StartResult CTqMathApp::InitInstance()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return StartResult::NoSessionBus;
    DataFolder::Ensure();

    // One copy per data folder: the well-known name is asked for without queueing, so a second
    // copy learns at once that the name is taken and ends without a window.
    const auto reply = bus.interface()->registerService(
        ServiceName(), QDBusConnectionInterface::DontQueueService,
        QDBusConnectionInterface::DontAllowReplacement);
    // An invalid reply means the bus call itself failed, which is reported like a missing bus.
    if (!reply.isValid())
        return StartResult::NoSessionBus;
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return StartResult::SecondCopy;

    m_pBus = std::make_unique<DBusMessageBus>(QStringLiteral("tqMath"));
    MessageBus::Install(m_pBus.get());
    // On failure the bus stays installed; the destructor removes it.
    if (!StartDialog(bus)) {
        m_pDialog.reset();
        return StartResult::NoDialog;
    }
    // Only now do the other programs see the server; its handlers are in place.
    if (!m_pBus->Join())
        return StartResult::NoSessionBus;
    return StartResult::Running;
}

bool CTqMathApp::StartDialog(QDBusConnection& bus)
{
    m_pDialog = std::make_unique<CTqMathDlg>();
    if (!m_pDialog->Create())
        return false;
    m_pAutomation = std::make_unique<CAutomationServer>();
    m_pAutomation->RegisterClass(QStringLiteral("TqMath.Application"), [this] {
        // The factory reads m_pDialog each time an object is made, not when the class is
        // registered.
        return CAutomationServer::MakeApplicationObject(m_pDialog.get());
    });
    CAutomationJobs& jobs = CAutomationJobs::Process();
    m_pAutomation->RegisterClass(QStringLiteral("tqMath.CalcControl"),
                                 [&jobs] { return std::make_unique<CCalcControl>(jobs); });
    m_pAutomation->RegisterClass(QStringLiteral("tqMath.ConditionsControl"),
                                 [&jobs] { return std::make_unique<CConditionsControl>(jobs); });
    m_pAutomation->RegisterClass(QStringLiteral("tqMath.ElementInfoControl"),
                                 [] { return std::make_unique<CElementInfoControl>(); });
    // No job outlives the program: each is cancelled and joined before its model goes.
    m_pDialog->AddExitStep([&jobs] { jobs.StopAll(); });
    return m_pAutomation->Export(bus);
}

void CTqMathApp::SetBoxShower(BoxShower shower)
{
    m_boxShower = std::move(shower);
}

void CTqMathApp::SetQuitFunction(QuitFunction quit)
{
    m_quit = std::move(quit);
}

void CTqMathApp::Quit()
{
    // SetQuitFunction can store an empty function, and then Quit does nothing.
    if (m_quit)
        m_quit();
}

void CTqMathApp::AttachMainWindow(CTqMathDlg* dlg)
{
    std::lock_guard lock(m_mutex);
    m_pMainWnd.store(dlg);
    // Set under m_mutex so that PostToMainDialog sees the same state as the queues.
    m_bPostsOpen = dlg != nullptr;
}

void CTqMathApp::DetachMainWindow()
{
    std::vector<std::shared_ptr<BoxRequest>> pending;
    {
        std::lock_guard lock(m_mutex);
        m_pMainWnd.store(nullptr);
        m_bPostsOpen = false;
        m_pendingPosts.clear();
        // The requests are answered after the lock is released, because FinishBox takes m_mutex
        // itself.
        pending.swap(m_pendingBoxes);
    }
    for (const auto& request : pending)
        FinishBox(request, MessageBoxResult::Cancel);
}

int CTqMathApp::MessageBox(const QString& text, const QString& caption, int type)
{
    // This unlocked check is repeated under the lock below, since Detach may run in between.
    if (!m_pMainWnd.load())
        return MessageBoxResult::Cancel;
    const QString shownCaption = caption.isEmpty() ? QCoreApplication::applicationName() : caption;
    const int shownType = type | MessageBoxType::SystemModal;
    // On the GUI thread the box is shown at once: waiting there would block the thread that must
    // show it.
    if (QThread::currentThread() == thread())
        return ShowBox(text, shownCaption, shownType);

    // Shared, so the request outlives FinishBox erasing it from m_pendingBoxes while the waiter
    // reads the result.
    auto request = std::make_shared<BoxRequest>();
    request->text = text;
    request->caption = shownCaption;
    request->type = shownType;
    {
        std::lock_guard lock(m_mutex);
        if (!m_pMainWnd.load())
            return MessageBoxResult::Cancel;
        m_pendingBoxes.push_back(request);
    }
    WakeGuiThread();

    std::unique_lock lock(m_mutex);
    // The predicate guards against spurious wake-ups; notify_all wakes every waiter, and each
    // checks only its own request.
    m_boxAnswered.wait(lock, [&] { return request->done; });
    return request->result;
}

std::size_t CTqMathApp::QueuedBoxCount()
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_pendingBoxes.begin(), m_pendingBoxes.end(), [](const auto& box) {
        // A box already on screen, or already answered, is not counted.
        return !box->shown && !box->done;
    }));
}

int CTqMathApp::ShowBox(const QString& text, const QString& caption, int type)
{
    // Without a shower every box is answered Cancel.
    return m_boxShower ? m_boxShower(text, caption, type) : MessageBoxResult::Cancel;
}

void CTqMathApp::WakeGuiThread()
{
    if (m_nWakeFd < 0)
        return;
    const std::uint64_t one = 1;
    // The counter only saturates after 2^64 - 1 wake-ups; a failed write cannot lose a request,
    // since every wake-up drains both queues.
    [[maybe_unused]] const auto written = ::write(m_nWakeFd, &one, sizeof one);
}

void CTqMathApp::OnWake()
{
    std::uint64_t count = 0;
    // The read resets the counter to zero, so several writes need one wake-up. For example, three
    // boxes queued before OnWake give a read of 3, and the loop below shows all three.
    [[maybe_unused]] const auto read = ::read(m_nWakeFd, &count, sizeof count);
    RunQueuedBoxes();
    RunQueuedPosts();
}

void CTqMathApp::RunQueuedBoxes()
{
    // Each round takes the lock again, so boxes queued while one is on screen are picked up in the
    // same wake-up.
    for (;;) {
        std::shared_ptr<BoxRequest> request;
        QString text;
        QString caption;
        int type = 0;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& pending : m_pendingBoxes) {
                if (!pending->shown && !pending->done) {
                    request = pending;
                    break;
                }
            }
            if (!request)
                return; // none left, or all answered by Exit before they could be shown
            // Marked shown under the lock, so QueuedBoxCount drops it and a re-entrant
            // RunQueuedBoxes skips it. ShowBox runs without the lock, so job threads can go on
            // queuing.
            request->shown = true;
            text = request->text;
            caption = request->caption;
            type = request->type;
        }
        FinishBox(request, ShowBox(text, caption, type));
    }
}

void CTqMathApp::FinishBox(const std::shared_ptr<BoxRequest>& request, int result)
{
    {
        std::lock_guard lock(m_mutex);
        // The first answer wins: a box cancelled by DetachMainWindow while on screen keeps Cancel
        // when the shower returns later.
        if (!request->done) {
            request->done = true;
            request->result = result;
        }
        std::erase(m_pendingBoxes, request);
    }
    // All waiters are notified, and each waiter's predicate picks out its own request.
    m_boxAnswered.notify_all();
}

void CTqMathApp::PostToMainDialog(std::function<void(CTqMathDlg&)> fn)
{
    {
        std::lock_guard lock(m_mutex);
        // Once the main window is detached, posts are dropped without a word.
        if (!m_bPostsOpen)
            return;
        m_pendingPosts.push_back(std::move(fn));
    }
    WakeGuiThread();
}

void CTqMathApp::RunQueuedPosts()
{
    std::vector<std::function<void(CTqMathDlg&)>> posts;
    {
        std::lock_guard lock(m_mutex);
        // Swapped out so posts run without the lock. A post that queues another post writes a new
        // wake-up, and the new post runs then.
        posts.swap(m_pendingPosts);
    }
    for (auto& post : posts) {
        // A post queued before Exit and run after it is dropped as well.
        CTqMathDlg* dlg = m_pMainWnd.load();
        if (!dlg)
            return;
        post(*dlg);
    }
}
