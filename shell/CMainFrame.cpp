#include "shell/CMainFrame.h"

#include "controls/CTextToolBar.h"
#include "shell/CChildFrame.h"
#include "shell/CCmdUI.h"
#include "shell/CDeviceStatusDlg.h"
#include "shell/CMeasureBar.h"
#include "shell/CShellPrompt.h"
#include "shell/CTellarixApp.h"
#include "shell/CTextFileCommands.h"
#include "shell/CommandIds.h"

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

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
constexpr MenuItem kMenu176[]{{"Метод", 32923}, {"Список стандартов", 32928}, {"Коэффициенты", 32931}};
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

// The main window's own menu bar (shown while no window is active). "Выбор цвета спектра" belongs to
// the Analysis window's menu only.
constexpr CMenuEntry kMenuBar[]{
    {"&Файл/Экспорт...", Export},
    {"&Файл/Импорт...", Import},
    {"&Файл/-", 0},
    {"&Файл/Настройка печати...", FilePrintSetup},
    {"&Файл/-", 0},
    {"&Файл/В&ыход", AppExit},
    {"Вид/Анализ", ViewAnalysis},
    {"Вид/Результат", ViewResult},
    {"Вид/Регрессия", ViewRegression},
    {"Вид/-", 0},
    {"Вид/Окно управления", ViewControlWindow},
    {"Вид/Состояние прибора", DeviceStatus},
    {"Сервис/Параметры прибора", DeviceParameters},
    {"&Справка/Содержание", HelpFinder},
    {"&Справка/Вызов Справки", Help},
    {"&Справка/-", 0},
    {"&Справка/&О программе...", AppAbout},
};

// Status-bar prompts and tool tips of the commands that have them; a button shows its tip, a menu item
// its prompt.
struct CommandPrompt {
    int id;
    const char* prompt;
    const char* tip;
};
constexpr CommandPrompt kPrompts[]{
    {Start, "Начать измерение", "Начать измерение"},
    {Stop, "Остановить измерение", "Остановить измерение"},
    {Standards, "Выбрать стандартные образцы", "Выбрать стандартные образцы"},
    {Results, "Показать таблицу результатов", "Показать таблицу результатов"},
    {Tasks, "Показать таблицу заданий", "Показать таблицу заданий"},
    {DeviceParameters, "Задать параметры прибора для вычисления методом ФП", "Задать параметры прибора"},
};

const CommandPrompt* FindPrompt(int id)
{
    for (const CommandPrompt& p : kPrompts)
        if (p.id == id)
            return &p;
    return nullptr;
}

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
        ShowActiveMenuBar();
        ShowToolbarOf(child);
    });
}

CMainFrame::~CMainFrame()
{
    // The children are closed as the window goes: no menu bar or title follows them any more.
    disconnect(m_mdiArea, nullptr, this, nullptr);
}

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

    SetCommandPrompts();
    CreateHiddenActions();
    ShowActiveMenuBar();
    SetAnalysisToolbar();
    m_measureBar->InitBar();
    return 0;
}

void CMainFrame::CreateHiddenActions()
{
    // Commands without a menu item stay reachable by id; help needs a help file that is not part of
    // the system, so its commands exist, disabled.
    for (int id : {HelpIndex, ContextHelp, SelectMethod, SaveMethod, RunTaskList, SpinnerToggle}) {
        auto* action = new QAction(this);
        action->setData(id);
        action->setEnabled(id != HelpIndex && id != ContextHelp);
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        m_actions.insert(id, action);
        addAction(action);
    }
}

void CMainFrame::SetCommandPrompts()
{
    for (const CommandPrompt& p : kPrompts)
        if (QToolButton* button = m_wndToolBar->Button(p.id)) {
            button->setToolTip(QString::fromUtf8(p.tip));
            button->setStatusTip(QString::fromUtf8(p.prompt));
        }
}

std::span<const CMenuEntry> CMainFrame::OwnMenuBar()
{
    return kMenuBar;
}

CMainFrame::MenuBarSet& CMainFrame::MenuBarFor(std::span<const CMenuEntry> table)
{
    auto found = m_menuBars.find(table.data());
    if (found != m_menuBars.end())
        return found->second;
    MenuBarSet& set = m_menuBars[table.data()];
    for (const CMenuEntry& entry : table) {
        const QStringList texts = QString::fromUtf8(entry.path).split(QLatin1Char('/'));
        QMenu* menu = nullptr;
        for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
            QMenu* next = nullptr;
            if (!menu) {
                for (QMenu* top : set.menus)
                    if (top->title() == texts[i])
                        next = top;
                if (!next) {
                    next = new QMenu(texts[i], this);
                    set.menus.append(next);
                    connect(next, &QMenu::aboutToShow, this, [this, next] { UpdateMenuStates(next); });
                }
            } else {
                for (QAction* a : menu->actions())
                    if (a->menu() && a->menu()->title() == texts[i])
                        next = a->menu();
                if (!next)
                    next = menu->addMenu(texts[i]);
            }
            menu = next;
        }
        if (!menu)
            continue; // a path names a menu and an item at least
        if (texts.back() == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(texts.back());
        const int id = entry.id;
        action->setData(id);
        if (const CommandPrompt* p = FindPrompt(id))
            action->setStatusTip(QString::fromUtf8(p->prompt));
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        set.actions.insert(id, action);
    }
    return set;
}

void CMainFrame::ShowActiveMenuBar()
{
    CChildFrame* child = ActiveChild();
    std::span<const CMenuEntry> table = child ? child->MenuBar() : std::span<const CMenuEntry>();
    if (table.empty())
        table = kMenuBar;
    const MenuBarSet& set = MenuBarFor(table);
    if (m_shownMenuBar != &set) {
        menuBar()->clear();
        for (QMenu* menu : set.menus)
            menuBar()->addMenu(menu);
        m_shownMenuBar = &set;
    }
    UpdateMenuStates();
}

void CMainFrame::UpdateMenuStates()
{
    if (m_shownMenuBar)
        for (QMenu* menu : m_shownMenuBar->menus)
            UpdateMenuStates(menu);
}

void CMainFrame::UpdateMenuStates(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            UpdateMenuStates(action->menu());
            continue;
        }
        if (action->isSeparator())
            continue;
        CCmdUI ui;
        const bool handled = UpdateCommand(action->data().toInt(), ui) != nullptr;
        action->setEnabled(handled && ui.IsEnabled());
        action->setCheckable(ui.IsCheckable());
        action->setChecked(ui.IsChecked());
    }
}

QAction* CMainFrame::Action(int id) const
{
    if (m_shownMenuBar)
        if (QAction* action = m_shownMenuBar->actions.value(id))
            return action;
    return m_actions.value(id);
}

CChildFrame* CMainFrame::ActiveChild() const
{
    // currentSubWindow stays set while the main window itself is not the active window.
    return qobject_cast<CChildFrame*>(m_mdiArea->currentSubWindow());
}

bool CMainFrame::runCommand(int id)
{
    if (CChildFrame* child = ActiveChild(); child && child->OnCommand(id))
        return true;
    if (OnCommand(id))
        return true;
    return m_app != nullptr && m_app->OnCommand(id);
}

QObject* CMainFrame::UpdateCommand(int id, CCmdUI& ui)
{
    if (CChildFrame* child = ActiveChild())
        if (CView* view = child->UpdateCommand(id, ui))
            return view;
    if (OnUpdateCommand(id, ui))
        return this;
    if (m_app && m_app->OnUpdateCommand(id, ui))
        return m_app;
    return nullptr;
}

bool CMainFrame::OnUpdateCommand(int id, CCmdUI& ui)
{
    switch (id) {
    case ViewControlWindow:
        ui.SetCheck(m_bControlWindowShown);
        return true;
    case SpinnerToggle:
    case AppExit:
    case Export:
    case Import:
    case DeviceStatus:
        return true;
    case Start:
    case Stop:
    case TaskRun:
    case SelectMethod:
    case SaveMethod:
    case RunTaskList:
        return m_measureBar != nullptr;
    default:
        // The dialogs of the windows library, which the program gives the frame at start-up.
        return m_app != nullptr && m_app->FindFrameCommand(id) != nullptr;
    }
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
    // Only a window without its own handler (the Regression window) lets the measurement commands
    // through to the frame: the bar runs them without a question.
    case Start:
        if (m_measureBar)
            m_measureBar->StartMeasure();
        return m_measureBar != nullptr;
    case TaskRun:
    case RunTaskList:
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
        if (const CTellarixApp::FrameCommand* run = m_app ? m_app->FindFrameCommand(id) : nullptr) {
            (*run)(this);
            return true;
        }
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
    UpdateMenuStates();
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

void CMainFrame::ShowToolbarOf(QMdiSubWindow* child)
{
    // However a window comes forward (Ctrl+Tab, a click, "Вид"), the toolbar offers its buttons, as the
    // menu bar does.
    if (!child)
        return;
    switch (child->property("txTemplate").toInt()) {
    case AnalysisTemplate: ApplyToolbar(WindowKind::Analysis); break;
    case ResultTemplate: ApplyToolbar(WindowKind::Result); break;
    case RegressionTemplate: ApplyToolbar(WindowKind::Regression); break;
    default: break;
    }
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
