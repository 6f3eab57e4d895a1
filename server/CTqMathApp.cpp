#include "server/CTqMathApp.h"

#include "platform/DataFolder.h"
#include "server/CAutomationServer.h"
#include "server/CQtMessageBox.h"
#include "server/CTqMathDlg.h"
#include "server/MessageBoxFlags.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>

#include <filesystem>
#include <system_error>

namespace {
CTqMathApp* g_pTheApp = nullptr;

// FNV-1a: a stable short hash of the canonical folder path for the service name.
std::uint32_t FolderHash(const std::string& path)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : path) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

std::string CanonicalFolder(const std::filesystem::path& folder)
{
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(folder, ec);
    return (ec ? folder : canonical).string();
}
}

CTqMathApp::CTqMathApp()
    : m_boxShower(&CQtMessageBox::Show)
    , m_quit([] { QCoreApplication::exit(0); })
{
    g_pTheApp = this;
}

CTqMathApp::~CTqMathApp()
{
    DetachMainWindow();
    // The dialog goes after the event loop has returned; automation objects still held by
    // clients go after it and find their link to it cleared.
    m_pDialog.reset();
    m_pAutomation.reset();
    if (g_pTheApp == this)
        g_pTheApp = nullptr;
}

CTqMathApp* CTqMathApp::Instance()
{
    return g_pTheApp;
}

QString CTqMathApp::ServiceName()
{
    const char* home = std::getenv("HOME");
    const auto defaultFolder = std::filesystem::path(home && *home ? home : ".") / "TellarixFiles";
    const std::string folder = CanonicalFolder(DataFolder::Path());
    if (folder == CanonicalFolder(defaultFolder))
        return QStringLiteral("org.tellarix.tqMath");
    return QStringLiteral("org.tellarix.tqMath.f%1").arg(FolderHash(folder), 8, 16, QLatin1Char('0'));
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
    if (!reply.isValid())
        return StartResult::NoSessionBus;
    if (reply.value() != QDBusConnectionInterface::ServiceRegistered)
        return StartResult::SecondCopy;

    if (!StartDialog(bus)) {
        m_pDialog.reset();
        return StartResult::NoDialog;
    }
    return StartResult::Running;
}

bool CTqMathApp::StartDialog(QDBusConnection& bus)
{
    m_pDialog = std::make_unique<CTqMathDlg>();
    if (!m_pDialog->Create())
        return false;
    m_pAutomation = std::make_unique<CAutomationServer>();
    m_pAutomation->RegisterClass(QStringLiteral("TqMath.Application"), [this] {
        return CAutomationServer::MakeApplicationObject(m_pDialog.get());
    });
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
    if (m_quit)
        m_quit();
}

void CTqMathApp::AttachMainWindow(CTqMathDlg* dlg)
{
    std::lock_guard lock(m_mutex);
    m_pMainWnd.store(dlg);
    m_bPostsOpen = dlg != nullptr;
}

void CTqMathApp::DetachMainWindow()
{
    std::vector<std::shared_ptr<BoxRequest>> pending;
    {
        std::lock_guard lock(m_mutex);
        m_pMainWnd.store(nullptr);
        m_bPostsOpen = false;
        pending.swap(m_pendingBoxes);
    }
    for (const auto& request : pending)
        FinishBox(request, MessageBoxResult::Cancel);
}

int CTqMathApp::MessageBox(const QString& text, const QString& caption, int type)
{
    if (!m_pMainWnd.load())
        return MessageBoxResult::Cancel;
    const QString shownCaption = caption.isEmpty() ? QCoreApplication::applicationName() : caption;
    const int shownType = type | MessageBoxType::SystemModal;
    if (QThread::currentThread() == thread())
        return ShowBox(text, shownCaption, shownType);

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
    QMetaObject::invokeMethod(this, [this, request] { RunQueuedBox(request); }, Qt::QueuedConnection);

    std::unique_lock lock(m_mutex);
    m_boxAnswered.wait(lock, [&] { return request->done; });
    return request->result;
}

int CTqMathApp::ShowBox(const QString& text, const QString& caption, int type)
{
    return m_boxShower ? m_boxShower(text, caption, type) : MessageBoxResult::Cancel;
}

void CTqMathApp::RunQueuedBox(const std::shared_ptr<BoxRequest>& request)
{
    {
        std::lock_guard lock(m_mutex);
        if (request->done)
            return; // answered by Exit before it could be shown
    }
    const int result = ShowBox(request->text, request->caption, request->type);
    FinishBox(request, result);
}

void CTqMathApp::FinishBox(const std::shared_ptr<BoxRequest>& request, int result)
{
    {
        std::lock_guard lock(m_mutex);
        if (!request->done) {
            request->done = true;
            request->result = result;
        }
        std::erase(m_pendingBoxes, request);
    }
    m_boxAnswered.notify_all();
}

void CTqMathApp::PostToMainDialog(std::function<void(CTqMathDlg&)> fn)
{
    std::lock_guard lock(m_mutex);
    if (!m_bPostsOpen)
        return;
    QMetaObject::invokeMethod(this, [this, fn = std::move(fn)] {
        // A post queued before Exit and run after it is dropped as well.
        if (CTqMathDlg* dlg = m_pMainWnd.load())
            fn(*dlg);
    }, Qt::QueuedConnection);
}
