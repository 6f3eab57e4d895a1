#include "shell/CMainFrame.h"

#include "controls/CTextToolBar.h"
#include "shell/CChildFrame.h"
#include "shell/CDeviceStatusDlg.h"
#include "shell/CMeasureBar.h"
#include "shell/CShellPrompt.h"
#include "shell/CTellarixApp.h"
#include "shell/CTextFileCommands.h"
#include "shell/CommandIds.h"
#include "windows/CDeviceParametersDlg.h"
#include "windows/CSpectrumColorDlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <array>
#include <span>

namespace {

using namespace ShellCmd;

// Toolbar resource 117 in button order; 0 is a separator.
constexpr std::array kToolbarIds{ViewAnalysis, ViewResult, ViewRegression, ViewControlWindow, 0, New, Open, Save, 0,
                                 Start, Stop, Search, Standards, Calculate, Elements, Tasks, Results, Table, Graph, Print};
constexpr std::array kCheckIds{ViewAnalysis, ViewResult, ViewRegression, ViewControlWindow, Elements,
                               Tasks, Results, Table, Graph};
constexpr std::array kCheckStates{1, 0, 0, 1, 1, 1, 1, 1, 1};
constexpr std::array kDropDownIds{New, Open, Save, Start, Stop, Calculate};

const QStringList& ToolbarCaptions()
{
    static const QStringList captions{
        QStringLiteral("Анализ"),   QStringLiteral("Результат"), QStringLiteral("Регрессия"),
        QStringLiteral("Управление"), QStringLiteral("Новый"),   QStringLiteral("Открыть"),
        QStringLiteral("Сохранить"), QStringLiteral("Пуск"),     QStringLiteral("Стоп"),
        QStringLiteral("Поиск"),    QStringLiteral("Стандарты"), QStringLiteral("Вычислить"),
        QStringLiteral("Элементы"), QStringLiteral("Задачи"),    QStringLiteral("Результаты"),
        QStringLiteral("Таблица"),  QStringLiteral("График"),    QStringLiteral("Печать")};
    return captions;
}

// Drop-down menu items: a text with id kPopup opens a pop-up, {nullptr, kPopup} closes it.
constexpr int kPopup = -1;
struct MenuItem {
    const char* text;
    int id;
};
struct DropDownMenu {
    int button;
    CMainFrame::WindowKind kind; // None: the same menu whatever window
    int defaultId;
    std::span<const MenuItem> items;
};

constexpr MenuItem kMenu175[]{{"Стереть всё", 32959}, {"Спектр", 32924}, {"Контур", 32930},
                              {"Список элементов", 32925}, {"KLM", 32960}, {"Список задач", 32970}};
constexpr MenuItem kMenu186[]{{"Список результатов", 32934}};
constexpr MenuItem kMenu176[]{{"Метод", 32923}, {"Список стандартов", 32928}, {"Коеффициенты", 32931}};
constexpr MenuItem kMenu180[]{{"Спектр", 32913}, {"Режимы", 32915}, {"Метод", 32914}, {"Задачи", 32916}};
constexpr MenuItem kMenu181[]{{"Результат", 32932}};
constexpr MenuItem kMenu182[]{{"Метод", 32914}};
constexpr MenuItem kMenu183[]{{"Спектр", 32919}, {"Режимы", 32920}, {"Метод", 32921}, {"Задачи", 32922}};
constexpr MenuItem kMenu184[]{{"Результат", 32933}};
constexpr MenuItem kMenu185[]{{"Метод", 32921}};
constexpr MenuItem kMenu169[]{{"Измерение", 32911}, {"Задачи", 32912}, {"Рентген", kPopup}, {"Пуск", 32950},
                              {"Ожидание", 32957}, {"Стоп", 32952}, {nullptr, kPopup}, {"Извлечь пробу", 32963}};
constexpr MenuItem kMenu191[]{{"Измерение", 32951}};
constexpr MenuItem kMenu171[]{{"Вычислить концентрацию", 32918}, {"Удалить ESC и Sum пики", 32971},
                              {"Удалить фон", 32935}, {"Цифровая фильтрация", 32968}, {"Сгладить спектр", 32949}};
constexpr MenuItem kMenu174[]{{"Интенсивность", 32927}, {"Коэффициенты регрессии", 32929}};

using Kind = CMainFrame::WindowKind;
const DropDownMenu kDropDowns[]{
    {New, Kind::Analysis, 32959, kMenu175},       {New, Kind::Result, 32934, kMenu186},
    {New, Kind::Regression, 32923, kMenu176},     {Open, Kind::Analysis, 32913, kMenu180},
    {Open, Kind::Result, 32932, kMenu181},        {Open, Kind::Regression, 32914, kMenu182},
    {Save, Kind::Analysis, 32919, kMenu183},      {Save, Kind::Result, 32933, kMenu184},
    {Save, Kind::Regression, 32921, kMenu185},    {Start, Kind::None, 32911, kMenu169},
    {Stop, Kind::None, 32951, kMenu191},          {Calculate, Kind::Analysis, 32918, kMenu171},
    {Calculate, Kind::Regression, 32929, kMenu174},
};

} // namespace

CMainFrame::CMainFrame(CTellarixApp* app, QWidget* parent)
    : QMainWindow(parent), m_app(app), m_mdiArea(new QMdiArea(this))
{
    setWindowTitle(QStringLiteral("Tellarix"));
    setCentralWidget(m_mdiArea);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* child) {
        WatchChild(child);
        UpdateTitle();
    });
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate()
{
    // Status bar: the message pane only; lock-key indicators have no portable source.
    m_wndStatusBar = new QStatusBar(this);
    setStatusBar(m_wndStatusBar);
    m_wndStatusBar->showMessage(QStringLiteral("Готово"));

    m_wndToolBar = new CTextToolBar(this);
    m_wndToolBar->setObjectName(QStringLiteral("Main"));
    m_wndToolBar->setWindowTitle(QStringLiteral("Main"));
    m_wndToolBar->LoadToolBar(kToolbarIds);
    m_wndToolBar->SetButtons(kCheckIds, kCheckStates, ToolbarCaptions());
    for (int id : kDropDownIds)
        m_wndToolBar->SetDropDown(id);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    connect(m_wndToolBar, &CTextToolBar::commandTriggered, this, [this](int id) { runCommand(id); });
    connect(m_wndToolBar, &CTextToolBar::dropDownRequested, this,
            [this](int id, QMenu* menu) { FillDropDown(id, menu); });

    // The measurement bar docks left or right; its controls come with the bar itself.
    m_wndMeasureBar = new QDockWidget(this);
    m_wndMeasureBar->setObjectName(QStringLiteral("MeasureBar"));
    m_wndMeasureBar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    m_wndMeasureBar->setFeatures(QDockWidget::DockWidgetMovable);
    m_wndMeasureBar->setTitleBarWidget(new QWidget(m_wndMeasureBar));
    m_measureBar = new CMeasureBar(m_wndMeasureBar);
    m_wndMeasureBar->setWidget(m_measureBar);
    addDockWidget(Qt::LeftDockWidgetArea, m_wndMeasureBar);

    CreateMenus();
    SetAnalysisToolbar();
    m_measureBar->InitBar();
    return 0;
}

QAction* CMainFrame::AddAction(QMenu* menu, int id, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
    m_actions.insert(id, action);
    if (menu)
        menu->addAction(action);
    else
        addAction(action); // commands without a menu item stay reachable by id
    return action;
}

void CMainFrame::CreateMenus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Файл"));
    AddAction(file, Export, QStringLiteral("Экспорт..."));
    AddAction(file, Import, QStringLiteral("Импорт..."));
    file->addSeparator();
    AddAction(file, FilePrintSetup, QStringLiteral("Настройка печати..."));
    file->addSeparator();
    AddAction(file, AppExit, QStringLiteral("В&ыход"));

    QMenu* view = menuBar()->addMenu(QStringLiteral("Вид"));
    AddAction(view, ViewAnalysis, QStringLiteral("Анализ"));
    AddAction(view, ViewResult, QStringLiteral("Результат"));
    AddAction(view, ViewRegression, QStringLiteral("Регрессия"));
    view->addSeparator();
    QAction* control = AddAction(view, ViewControlWindow, QStringLiteral("Окно управления"));
    control->setCheckable(true);
    control->setChecked(m_bControlWindowShown);
    AddAction(view, DeviceStatus, QStringLiteral("Состояние прибора"));

    QMenu* service = menuBar()->addMenu(QStringLiteral("Сервис"));
    AddAction(service, DeviceParameters, QStringLiteral("Параметры прибора"));
    AddAction(service, SpectrumColor, QStringLiteral("Выбор цвета спектра"));

    // Help needs a help file that is not part of the system: its commands exist, disabled.
    QMenu* help = menuBar()->addMenu(QStringLiteral("&Справка"));
    AddAction(help, HelpFinder, QStringLiteral("Содержание"))->setEnabled(false);
    AddAction(help, Help, QStringLiteral("Вызов Справки"))->setEnabled(false);
    help->addSeparator();
    AddAction(help, AppAbout, QStringLiteral("&О программе..."));
    AddAction(nullptr, HelpIndex, QString())->setEnabled(false);
    AddAction(nullptr, ContextHelp, QString())->setEnabled(false);

    for (int id : {SelectMethod, SaveMethod, RunTaskList, SpinnerToggle})
        AddAction(nullptr, id, QString());
}

CChildFrame* CMainFrame::ActiveChild() const
{
    // currentSubWindow stays set while the main window itself is not the active window.
    return qobject_cast<CChildFrame*>(m_mdiArea->currentSubWindow());
}

bool CMainFrame::runCommand(int id)
{
    // The measurement commands belong to the measurement bar, whichever window is active.
    // The spectrum colours are one set for every window: the frame opens their dialog itself, before the
    // Analysis frame would pass the id to its panes.
    if (id == Start || id == Stop || id == TaskRun || id == SpectrumColor)
        return OnCommand(id);
    if (CChildFrame* child = ActiveChild(); child && child->OnCommand(id))
        return true;
    if (OnCommand(id))
        return true;
    return m_app != nullptr && m_app->OnCommand(id);
}

bool CMainFrame::OnCommand(int id)
{
    switch (id) {
    case ViewControlWindow:
        ToggleControlWindow();
        return true;
    case SpinnerToggle:
        ToggleSpinner();
        return true;
    case AppExit:
        close();
        return true;
    case Export:
        CTextFileCommands::RunExport(this);
        return true;
    case Import:
        CTextFileCommands::RunImport(this);
        return true;
    case DeviceParameters:
        // The sheet tells the other programs itself, once every page is saved.
        CDeviceParametersDlg::Open(this, &CMainFrame::AskYesNo);
        return true;
    case SpectrumColor: {
        CSpectrumColorDlg dlg(this);
        dlg.exec();
        return true;
    }
    case Start:
        if (m_measureBar)
            m_measureBar->StartMeasure();
        return m_measureBar != nullptr;
    case TaskRun:
        if (m_measureBar)
            m_measureBar->StartTaskMeasure();
        return m_measureBar != nullptr;
    case Stop:
        if (m_measureBar)
            m_measureBar->StopMeasure();
        return m_measureBar != nullptr;
    case SelectMethod:
        if (m_measureBar)
            m_measureBar->OpenMethod();
        return m_measureBar != nullptr;
    case SaveMethod:
        if (m_measureBar)
            m_measureBar->SaveMethod(true);
        return m_measureBar != nullptr;
    case DeviceStatus:
        if (!m_deviceStatus)
            m_deviceStatus = new CDeviceStatusDlg(this);
        m_deviceStatus->show();
        return true;
    default:
        return false;
    }
}

bool CMainFrame::AskYesNo(std::string_view text)
{
    return CShellPrompt::AskInstalled(text, CShellPrompt::Icon::Question, false);
}

bool CMainFrame::AskYesNoDefYes(std::string_view text)
{
    return CShellPrompt::AskInstalled(text, CShellPrompt::Icon::Question, true);
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_closeState == CloseState::Closed) {
        event->accept();
        return;
    }
    event->ignore();
    // A second close while the other programs are told is ignored.
    if (m_closeState == CloseState::Waiting)
        return;
    if (!CShellPrompt::AskInstalled("Вы действительно хотите выйти из программы?", CShellPrompt::Icon::None, false))
        return;
    if (m_app)
        m_app->AnnounceExit();
    m_closeState = CloseState::Waiting;
    // The others get half a second to act on the announcement; the interface keeps running meanwhile.
    QTimer::singleShot(500, this, [this] {
        m_closeState = CloseState::Closed;
        close();
        emit exitConfirmed();
    });
}

void CMainFrame::SetRunning(bool bRunning)
{
    if (!m_wndToolBar)
        return;
    m_wndToolBar->SetHidden(Start, bRunning);
    m_wndToolBar->SetHidden(Stop, !bRunning);
}

void CMainFrame::SetStatusText(const QString& text)
{
    if (m_wndStatusBar)
        m_wndStatusBar->showMessage(text);
}

void CMainFrame::ToggleControlWindow()
{
    if (!m_wndMeasureBar)
        return;
    m_bControlWindowShown = !m_bControlWindowShown;
    if (m_wndToolBar)
        m_wndToolBar->SetChecked(ViewControlWindow, m_bControlWindowShown);
    if (QAction* action = Action(ViewControlWindow))
        action->setChecked(m_bControlWindowShown);
    m_wndMeasureBar->setVisible(m_bControlWindowShown);
}

void CMainFrame::ToggleSpinner()
{
    m_bSpinnerEnabled = !m_bSpinnerEnabled;
    if (m_app)
        m_app->AnnounceSpinner(m_bSpinnerEnabled);
}

CMainFrame::WindowKind CMainFrame::CheckedWindow() const
{
    if (!m_wndToolBar)
        return WindowKind::None;
    if (m_wndToolBar->IsChecked(ViewAnalysis))
        return WindowKind::Analysis;
    if (m_wndToolBar->IsChecked(ViewResult))
        return WindowKind::Result;
    if (m_wndToolBar->IsChecked(ViewRegression))
        return WindowKind::Regression;
    return WindowKind::None;
}

bool CMainFrame::FillDropDown(int buttonId, QMenu* menu)
{
    const WindowKind kind = CheckedWindow();
    for (const DropDownMenu& dd : kDropDowns) {
        if (dd.button != buttonId || (dd.kind != WindowKind::None && dd.kind != kind))
            continue;
        QMenu* target = menu;
        for (const MenuItem& item : dd.items) {
            if (item.id == kPopup) {
                target = item.text ? menu->addMenu(QString::fromUtf8(item.text)) : menu;
                continue;
            }
            QAction* action = target->addAction(QString::fromUtf8(item.text));
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
            if (id == dd.defaultId && target == menu)
                menu->setDefaultAction(action);
        }
        return true;
    }
    return false;
}

void CMainFrame::SetAnalysisToolbar()
{
    ApplyToolbar(WindowKind::Analysis);
}

void CMainFrame::SetResultToolbar()
{
    ApplyToolbar(WindowKind::Result);
}

void CMainFrame::SetRegressionToolbar()
{
    ApplyToolbar(WindowKind::Regression);
}

void CMainFrame::ApplyToolbar(WindowKind kind)
{
    if (!m_wndToolBar)
        return;
    using C = ButtonChange;
    struct Row {
        int id;
        C analysis, result, regression;
    };
    static constexpr Row kRows[]{
        {Save, C::Enabled, C::HiddenOnly, C::Enabled},      {Start, C::Enabled, C::HiddenOnly, C::HiddenOnly},
        {Stop, C::Enabled, C::HiddenOnly, C::HiddenOnly},   {Search, C::Shown, C::Hidden, C::Hidden},
        {Calculate, C::Shown, C::Hidden, C::Shown},         {Elements, C::Shown, C::Hidden, C::Hidden},
        {Tasks, C::Hidden, C::Hidden, C::Hidden},           {Results, C::Hidden, C::Hidden, C::Hidden},
        {Table, C::Hidden, C::Hidden, C::Shown},            {Graph, C::Hidden, C::Hidden, C::Shown},
        {Print, C::Hidden, C::Shown, C::Hidden},            {Standards, C::HiddenOnly, C::HiddenOnly, C::Enabled},
    };
    m_wndToolBar->SetChecked(ViewAnalysis, kind == WindowKind::Analysis);
    m_wndToolBar->SetChecked(ViewResult, kind == WindowKind::Result);
    m_wndToolBar->SetChecked(ViewRegression, kind == WindowKind::Regression);
    for (const Row& row : kRows) {
        const C change = kind == WindowKind::Analysis ? row.analysis
                         : kind == WindowKind::Result ? row.result
                                                      : row.regression;
        switch (change) {
        case C::Enabled: m_wndToolBar->SetState(row.id, CTextToolBar::StateEnabled); break;
        case C::HiddenOnly: m_wndToolBar->SetState(row.id, CTextToolBar::StateHidden); break;
        case C::Shown: m_wndToolBar->SetHidden(row.id, false); break;
        case C::Hidden: m_wndToolBar->SetHidden(row.id, true); break;
        case C::Keep: break;
        }
    }
}

QString CMainFrame::CaptionFor(const QString& childTitle, bool maximized)
{
    if (childTitle.isEmpty())
        return QStringLiteral("Tellarix");
    return maximized ? QStringLiteral("Tellarix - [%1]").arg(childTitle)
                     : QStringLiteral("Tellarix - %1").arg(childTitle);
}

void CMainFrame::UpdateTitle()
{
    QMdiSubWindow* child = m_mdiArea->currentSubWindow();
    setWindowTitle(child ? CaptionFor(child->windowTitle(), child->isMaximized()) : CaptionFor({}, false));
}

void CMainFrame::WatchChild(QMdiSubWindow* child)
{
    if (!child || child->property("txWatched").toBool())
        return;
    child->setProperty("txWatched", true);
    connect(child, &QMdiSubWindow::windowStateChanged, this, [this] { UpdateTitle(); });
}
