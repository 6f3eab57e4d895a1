#include "shell/CTellarixApp.h"

#include "exchange/CCollimatorItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CPostOffice.h"
#include "exchange/CTubeItem.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/MessageTable.h"
#include "exchange/ProgramTable.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/DataFolder.h"
#include "shell/CAboutDlg.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CAnalyzeSplitterFrame.h"
#include "shell/CAnalyzeSpectrumView.h"
#include "shell/CChildFrame.h"
#include "shell/CCompanionJoin.h"
#include "shell/CCmdUI.h"
#include "shell/CDocTemplate.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "shell/CServerWatch.h"
#include "shell/CShellInstance.h"
#include "shell/CShellPrompt.h"
#include "shell/CSplashDlg.h"
#include "shell/CTellarixDoc.h"
#include "shell/CTellarixView.h"
#include "shell/CView.h"
#include "shell/CommandIds.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <filesystem>

namespace {

CTellarixApp* g_theApp = nullptr;

CDocTemplate::ViewFactory Placeholder(const QString& text)
{
    return [text](QWidget* parent) -> CView* { return new CTellarixView(text, parent); };
}

} // namespace

CTellarixApp::CTellarixApp(QObject* parent)
    : QObject(parent), m_instance(new CShellInstance(this)), m_programFolder(QCoreApplication::applicationDirPath())
{
    g_theApp = this;
    RegisterCommands();
    m_config.SetName(SharedFileNames::kConfigInfoArray);
    connect(m_instance, &CShellInstance::raiseRequested, this, [this] {
        if (!m_mainFrame)
            return;
        m_mainFrame->setWindowState(m_mainFrame->windowState() & ~Qt::WindowMinimized);
        m_mainFrame->show();
        m_mainFrame->raise();
        m_mainFrame->activateWindow();
    });
}

CTellarixApp::~CTellarixApp()
{
    delete m_splash;
    delete m_mainFrame;
    if (g_theApp == this)
        g_theApp = nullptr;
}

CTellarixApp* CTellarixApp::Instance()
{
    return g_theApp;
}

CMainFrame* CTellarixApp::MainFrame() const
{
    return m_mainFrame;
}

void CTellarixApp::AskServer(const std::string& request, std::int32_t wParam, std::int32_t lParam,
                             const std::string& done, CServerWatch::Wait wait)
{
    if (g_theApp && g_theApp->m_serverWatch)
        g_theApp->m_serverWatch->Ask(request, wParam, lParam, done, wait);
    else if (const auto id = MessageTable::Find(request))
        CPostOffice().PostToAll(*id, wParam, lParam, false, ProgramTable::AllPrograms);
}

void CTellarixApp::WhenDeviceJoined(std::function<void()> go, std::function<void()> late)
{
    if (!g_theApp || !g_theApp->m_deviceJoin) {
        go();
        return;
    }
    if (!g_theApp->StartLostDevice()) {
        late();
        return;
    }
    g_theApp->m_deviceJoin->WhenJoined(std::move(go), std::move(late));
}

bool CTellarixApp::StartLostDevice()
{
    // The device program the shell started has ended (killed or crashed): the next measurement starts a
    // new one rather than asking nobody. False when it could not be started (the operator has been told).
    if (!m_deviceStarted || m_deviceJoin->OnItsWay() || !CCompanionJoin::AddressOf("tqDevice").isEmpty())
        return true;
    const CompanionPaths paths = SetCompanionPaths();
    if (paths.device.isEmpty() || !RunProgram(paths.device))
        return false;
    m_deviceJoin->Starting();
    return true;
}

CTellarixApp::Start CTellarixApp::InitInstance()
{
    // The shell runs on without its folder (each read and write then says why it failed), but the
    // operator learns at once why nothing is there.
    if (!DataFolder::Ensure())
        CShellPrompt::ShowInstalled("Папка данных " + DataFolder::Path().string()
                                        + " не создана: данные не будут ни прочитаны, ни сохранены.",
                                    CShellPrompt::Icon::Error);

    // One shell per data folder, decided before any companion starts: a second start would otherwise
    // launch a second device program on the same instrument.
    switch (m_instance->ClaimName()) {
    case CShellInstance::Claim::Taken:
        CShellInstance::RaiseRunning();
        return Start::AnotherInstance;
    case CShellInstance::Claim::NoBus: // the message bus has said so on stderr; the shell runs alone
    case CShellInstance::Claim::Owned:
        break;
    }

    StartCompanions();
    TouchDeviceArrays();
    m_recentFiles.ReadList();
    RegisterTemplates();

    auto* frame = new CMainFrame(this);
    if (frame->OnCreate() != 0) {
        delete frame;
        CShellPrompt::ShowInstalled("Не удалось создать главное окно программы.", CShellPrompt::Icon::Error);
        return Start::Failed;
    }
    m_mainFrame = frame;
    m_serverWatch = new CServerWatch([this] { return RestartServer(); }, this);
    if (m_serverStarted)
        m_serverWatch->ServerStarting();
    m_deviceJoin = new CCompanionJoin("tqDevice", this);
    if (m_deviceStarted)
        m_deviceJoin->Starting();
    // A measurement the device program was making ends with it.
    connect(m_deviceJoin, &CCompanionJoin::left, this, [this] {
        if (m_mainFrame && m_mainFrame->MeasureBarBody())
            m_mainFrame->MeasureBarBody()->EndDeviceWait();
    });
    connect(m_serverWatch, &CServerWatch::serverGone, this, [this] {
        if (m_mainFrame && m_mainFrame->MeasureBarBody())
            m_mainFrame->MeasureBarBody()->EndServerWait();
    });
    // The other programs see the shell from when its main window exists.
    if (m_joinBus)
        m_joinBus();
    if (auto* prompt = dynamic_cast<CShellPrompt*>(Prompt::Installed()))
        prompt->SetOwner(frame);
    frame->showMaximized();

    m_splash = new CSplashDlg(frame);
    m_splash->show();

    OpenStandingWindow(QStringLiteral("Регрессия"));
    OpenStandingWindow(QStringLiteral("Результат"));
    OpenStandingWindow(QStringLiteral("Анализ"));
    if (QMdiSubWindow* active = frame->MdiArea()->currentSubWindow())
        active->showMaximized();
    frame->UpdateTitle();
    frame->showMaximized();
    m_splash->raise();
    m_splash->setFocus();

    // The splash wait runs on a timer: the interface keeps working and broadcasts are handled.
    const auto waitMs = SplashWaitMs(QDateTime::currentMSecsSinceEpoch(), m_splashSeconds);
    QTimer::singleShot(static_cast<int>(waitMs), this, &CTellarixApp::FinishStartup);
    return Start::Running;
}

void CTellarixApp::FinishStartup()
{
    delete m_splash;
    AnnounceMainWindow();
    m_started = true;
    emit startupFinished();
}

std::int64_t CTellarixApp::SplashWaitMs(std::int64_t nowMs, int seconds)
{
    const std::int64_t start = nowMs / 1000;
    const std::int64_t end = (start + seconds + 1) * 1000;
    return std::max<std::int64_t>(0, end - nowMs);
}

void CTellarixApp::RegisterTemplates()
{
    if (!m_templates.empty())
        return;
    m_templates.push_back(new CDocTemplate(ShellTemplate::Plain,
                                           QStringLiteral("\nTellar\nTellar\n\n\nTellarix.Document\nTellar Document"),
                                           [] { return new CChildFrame; }, Placeholder(QStringLiteral("Tellar")), this));
    m_templates.push_back(new CDocTemplate(
        ShellTemplate::Analysis, QStringLiteral("\nАнализ\nАнализ\n\n\nTellarix.Document\nTellar Document"),
        [] { return new CAnalyzeSplitterFrame([](QWidget* parent) -> CView* { return new CAnalyzeSpectrumView(parent); }); },
        [](QWidget* parent) -> CView* { return new CAnalyzeElementView(parent); }, this));
    m_templates.insert(m_templates.end(), m_addedTemplates.begin(), m_addedTemplates.end());
}

void CTellarixApp::AddDocTemplate(int resourceId, const QString& docString, CDocTemplate::FrameFactory frame,
                                  CDocTemplate::ViewFactory firstView)
{
    m_addedTemplates.push_back(new CDocTemplate(resourceId, docString, std::move(frame), std::move(firstView), this));
}

void CTellarixApp::SetFrameCommand(int id, FrameCommand run)
{
    m_frameCommands[id] = std::move(run);
}

const CTellarixApp::FrameCommand* CTellarixApp::FindFrameCommand(int id) const
{
    const auto found = m_frameCommands.find(id);
    return found == m_frameCommands.end() ? nullptr : &found->second;
}

CDocTemplate* CTellarixApp::Template(int resourceId) const
{
    for (CDocTemplate* t : m_templates)
        if (t->GetResourceId() == resourceId)
            return t;
    return nullptr;
}

CTellarixDoc* CTellarixApp::OpenStandingWindow(const QString& docName)
{
    if (!m_mainFrame)
        return nullptr;
    for (CDocTemplate* t : m_templates)
        if (t->GetDocName() == docName)
            return t->OpenDocumentFile(m_mainFrame->MdiArea());
    return nullptr;
}

void CTellarixApp::ActivateStandingWindow(int templateResourceId)
{
    CDocTemplate* t = Template(templateResourceId);
    CTellarixDoc* doc = t ? t->GetFirstDoc() : nullptr;
    CView* view = doc ? doc->GetFirstView() : nullptr;
    if (!view || !m_mainFrame)
        return;
    // The view's frame: the nearest child frame above it.
    QWidget* w = view;
    while (w && !qobject_cast<CChildFrame*>(w))
        w = w->parentWidget();
    auto* frame = qobject_cast<CChildFrame*>(w);
    if (!frame)
        return;
    m_mainFrame->MdiArea()->setActiveSubWindow(frame);
    m_mainFrame->ShowToolbarOf(frame);
    m_mainFrame->UpdateTitle();
}

void CTellarixApp::RegisterCommands()
{
    CCommandMap& c = m_commands;
    c.Add(ShellCmd::AppAbout, [this] {
        CAboutDlg about(m_mainFrame);
        about.exec();
    });
    c.Add(ShellCmd::ViewAnalysis, [this] { ActivateStandingWindow(ShellTemplate::Analysis); });
    c.Add(ShellCmd::ViewResult, [this] { ActivateStandingWindow(ShellTemplate::Result); });
    c.Add(ShellCmd::ViewRegression, [this] { ActivateStandingWindow(ShellTemplate::Regression); });
    c.Add(ShellCmd::FilePrintSetup, [this] {
        // The page set-up is kept for the program's later printouts.
        if (!m_printer)
            m_printer = std::make_unique<QPrinter>();
        QPageSetupDialog dialog(m_printer.get(), m_mainFrame);
        dialog.exec();
    });
}

bool CTellarixApp::OnUpdateCommand(int id, CCmdUI& ui)
{
    return m_commands.Update(id, ui);
}

bool CTellarixApp::OnCommand(int id)
{
    return m_commands.Run(id);
}

QString CTellarixApp::MathProgramPath() const
{
    return m_programFolder + QStringLiteral("/tqMath");
}

QString CTellarixApp::DeviceProgramPath() const
{
    return m_programFolder + QStringLiteral("/tqDevice");
}

bool CTellarixApp::FileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool CTellarixApp::RunProgram(const QString& path)
{
    // The path is one program, never split at blanks.
    if (QProcess::startDetached(path, {}))
        return true;
    const QString text = QStringLiteral("Ошибка при запуске программы %1.").arg(path);
    CShellPrompt::ShowInstalled(text.toStdString(), CShellPrompt::Icon::Exclamation);
    return false;
}

bool CTellarixApp::FitsRecord(const QString& path)
{
    const std::string utf8 = path.toStdString();
    const std::string cp1251 = Cp1251::FromUtf8(utf8);
    return cp1251.size() <= 255 && Cp1251::ToUtf8(cp1251) == utf8;
}

CTellarixApp::CompanionPaths CTellarixApp::SetCompanionPaths()
{
    const QString device = DeviceProgramPath();
    const QString math = MathProgramPath();
    CompanionPaths paths{FileExists(math) ? math : QString(), FileExists(device) ? device : QString()};
    // Read, changed and written in one hold of the lock: a change of the configuration by the server or
    // the device sheet meanwhile stays. A file that could not be read keeps its data, and the companions
    // start from the computed paths all the same.
    const CurrentFiles::Updated updated =
        CurrentFiles::Update<CConfigInfoItem>(m_config, [&](CFileArray<CConfigInfoItem>& file) {
            file.SetSize(std::max(file.GetSize(), 1));
            CConfigInfoItem& config = file[0];
            if (paths.device.isEmpty())
                paths.device = QString::fromStdString(Cp1251::ToUtf8(config.DeviceProgramPath()));
            else if (FitsRecord(device))
                config.SetDeviceProgramPath(Cp1251::FromUtf8(device.toStdString()));
            if (paths.math.isEmpty())
                paths.math = QString::fromStdString(Cp1251::ToUtf8(config.MathProgramPath()));
            else if (FitsRecord(math))
                config.SetMathProgramPath(Cp1251::FromUtf8(math.toStdString()));
        });
    SayStartupFailure("Пути к программам не сохранены: ", updated.failure);
    return paths;
}

void CTellarixApp::StartCompanions()
{
    const CompanionPaths paths = SetCompanionPaths();
    m_serverStarted = !paths.math.isEmpty() && RunProgram(paths.math);
    if (m_config[0].m_workOnline != 0 && !paths.device.isEmpty()) {
        const bool ok = RunProgram(paths.device);
        m_deviceStarted = ok;
        // A failed start clears the flag for the next start-up (only over a file that can be read).
        if (!ok) {
            const CurrentFiles::Updated updated = CurrentFiles::Update<CConfigInfoItem>(
                m_config, [](CFileArray<CConfigInfoItem>& file) {
                    file.SetSize(std::max(file.GetSize(), 1));
                    file[0].m_workOnline = 0;
                });
            SayStartupFailure("Работа с прибором не отключена в настройке: ", updated.failure);
        }
    }
    if (m_mainFrame)
        QTimer::singleShot(1000, this, &CTellarixApp::AnnounceMainWindow);
}

void CTellarixApp::SayStartupFailure(const std::string& what, const std::string& failure) const
{
    // Without a data folder the operator is told once for every file (InitInstance).
    std::error_code ec;
    if (!failure.empty() && std::filesystem::is_directory(DataFolder::Path(), ec))
        CShellPrompt::ShowInstalled(what + failure + ".", CShellPrompt::Icon::Error);
}

bool CTellarixApp::RestartServer()
{
    const CompanionPaths paths = SetCompanionPaths();
    if (paths.math.isEmpty()) {
        const QString text = QStringLiteral("Сервер вычислений не запущен: программа %1 не найдена.").arg(MathProgramPath());
        CShellPrompt::ShowInstalled(text.toStdString(), CShellPrompt::Icon::Error);
        return false;
    }
    if (!RunProgram(paths.math))
        return false;
    if (m_mainFrame)
        QTimer::singleShot(1000, this, &CTellarixApp::AnnounceMainWindow);
    return true;
}

namespace {

// Loads the array and saves it straight back; an array that did not load (busy, unreadable, a bad
// format kept) is left alone, so a start-up never writes defaults over a device description. The file
// that could not be written, with the cause (empty when written or left alone).
template <typename Item>
std::string TouchArray(std::string_view name)
{
    CFileArray<Item> array;
    array.SetName(name);
    if (!IsLoaded(array.Load()))
        return {};
    const IoStatus saved = array.Save();
    return saved == IoStatus::Ok ? std::string() : FileFailure::Of(array, saved);
}

} // namespace

void CTellarixApp::TouchDeviceArrays()
{
    std::string failures;
    for (const std::string& failure :
         {TouchArray<CCollimatorItem>(SharedFileNames::kCollimatorArray),
          TouchArray<CDetectorItem>(SharedFileNames::kDetectorArray),
          TouchArray<CFiltersAndTargetsItem>(SharedFileNames::kFiltersAndTargetsArray),
          TouchArray<CTubeItem>(SharedFileNames::kTubeArray)})
        if (!failure.empty())
            failures += (failures.empty() ? "" : "; ") + failure;
    SayStartupFailure("Описание прибора не записано: ", failures);
}

std::int32_t CTellarixApp::MainWindowToken()
{
    return static_cast<std::int32_t>(QCoreApplication::applicationPid());
}

CMainFrame* CTellarixApp::WindowFromToken(std::int32_t token) const
{
    return token != 0 && token == MainWindowToken() ? m_mainFrame.data() : nullptr;
}

void CTellarixApp::AnnounceMainWindow()
{
    if (m_mainFrame)
        CPostOffice().PostToAll(tqSetShellWndHandleMsg, 0, MainWindowToken(), false, 15);
}

void CTellarixApp::AnnounceExit()
{
    if (m_serverWatch)
        m_serverWatch->Stop();  // tqMath leaves because the shell asks it to
    CPostOffice().PostToAll(tqExitFromShellMsg, 0, 0, false, 15);
}

void CTellarixApp::AnnounceSpinner(bool enabled)
{
    CPostOffice().PostToAll(tqSetSpinerEnableMsg, enabled ? 1 : 0, 0, false, 15);
}
