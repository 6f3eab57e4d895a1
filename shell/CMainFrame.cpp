#include "shell/CMainFrame.h"

#include "controls/CTextToolBar.h"
#include "shell/CAnalyzeSpectrumView.h"
#include "shell/CChildFrame.h"
#include "shell/CCmdUI.h"
#include "shell/CCommandTexts.h"
#include "shell/CDeviceStatusDlg.h"
#include "shell/CElementGrid.h"
#include "shell/CMeasureBar.h"
#include "shell/CMenuTable.h"
#include "shell/CShellPrompt.h"
#include "shell/CTaskGrid.h"
#include "shell/CTellarixApp.h"
#include "shell/CTextFileCommands.h"
#include "shell/CView.h"
#include "shell/CommandIds.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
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

// The toolbar follows its commands' states a quarter second after they change at the latest: sooner
// than an operator reaches for a button, and a score of look-ups per beat costs nothing.
constexpr int kToolbarUpdateMs = 250;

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

// Drop-down menu items: the commands, under their texts (CCommandTexts); {kPopup, text} opens a
// pop-up of that text, {kPopup} closes it.
constexpr int kPopup = -1;
struct MenuItem {
    int id;
    const char* popup = nullptr;
};
struct DropDownMenu {
    int button;
    CMainFrame::WindowKind kind; // None: the same menu whatever window
    int defaultId;
    std::span<const MenuItem> items;
};

constexpr MenuItem kMenu175[]{{NewAll}, {NewSpectrum}, {NewContour}, {NewElementList}, {NewKlm}, {NewTaskList}};
constexpr MenuItem kMenu186[]{{NewResults}};
constexpr MenuItem kMenu176[]{{NewMethod}, {NewStandards}, {NewCoefficients}};
constexpr MenuItem kMenu180[]{{OpenSpectrum}, {OpenModes}, {OpenMethod}, {OpenTasks}};
constexpr MenuItem kMenu181[]{{OpenResults}};
constexpr MenuItem kMenu182[]{{OpenMethod}};
constexpr MenuItem kMenu183[]{{SaveSpectrum}, {SaveModes}, {SaveMethodFile}, {SaveTasks}};
constexpr MenuItem kMenu184[]{{SaveResults}};
constexpr MenuItem kMenu185[]{{SaveMethodFile}};
constexpr MenuItem kMenu169[]{{MeasureOnce}, {TaskRun},      {kPopup, "Рентген"}, {TubeOn},
                              {TubeStandby}, {TubeOff},      {kPopup},            {EjectSample}};
constexpr MenuItem kMenu191[]{{StopMeasure}};
constexpr MenuItem kMenu171[]{{CalcConcentration}, {RemoveEscapeAndSum}, {RemoveBackground}, {DigitalFilter}, {Smooth}};
constexpr MenuItem kMenu174[]{{AskIntensities}, {AskCoefficients}};

// The main window's own menu bar (shown while no window is active). "Выбор цвета спектра" belongs to
// the Analysis window's menu only.
constexpr CMenuEntry kViewAndService[]{
    {"Вид", DeviceStatus},
    {"Сервис", DeviceParameters},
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
    {New, Kind::Analysis, NewAll, kMenu175},       {New, Kind::Result, NewResults, kMenu186},
    {New, Kind::Regression, NewMethod, kMenu176},     {Open, Kind::Analysis, OpenSpectrum, kMenu180},
    {Open, Kind::Result, OpenResults, kMenu181},        {Open, Kind::Regression, OpenMethod, kMenu182},
    {Save, Kind::Analysis, SaveSpectrum, kMenu183},      {Save, Kind::Result, SaveResults, kMenu184},
    {Save, Kind::Regression, SaveMethodFile, kMenu185},    {Start, Kind::None, MeasureOnce, kMenu169},
    {Stop, Kind::None, StopMeasure, kMenu191},          {Calculate, Kind::Analysis, CalcConcentration, kMenu171},
    {Calculate, Kind::Regression, AskCoefficients, kMenu174},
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

    RegisterCommands();
    SetCommandPrompts();
    CreateHiddenActions();
    ShowActiveMenuBar();
    m_measureBar->InitBar();
    // Between commands the handlers' states change with what the windows hold (a measurement ends, a
    // method is loaded): the buttons follow them on the idle beat, as the menu items do when opened.
    auto* idle = new QTimer(this);
    connect(idle, &QTimer::timeout, this, &CMainFrame::UpdateToolbarStates);
    idle->start(kToolbarUpdateMs);
    UpdateToolbarStates();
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
    static const std::vector<CMenuEntry> bar =
        CMenuTable::Compose({CMenuTable::FileTail(), CMenuTable::ViewHead(), kViewAndService, CMenuTable::HelpMenu()});
    return bar;
}

CMainFrame::MenuBarSet& CMainFrame::MenuBarFor(std::span<const CMenuEntry> table)
{
    auto found = m_menuBars.find(table.data());
    if (found != m_menuBars.end())
        return found->second;
    MenuBarSet& set = m_menuBars[table.data()];
    for (const CMenuEntry& entry : table) {
        const QStringList texts = QString::fromUtf8(entry.menu).split(QLatin1Char('/'));
        QMenu* menu = nullptr;
        for (qsizetype i = 0; i < texts.size(); ++i) {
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
        if (entry.id == 0) {
            menu->addSeparator();
            continue;
        }
        const int id = entry.id;
        QAction* action = menu->addAction(QString::fromUtf8(entry.text ? entry.text : CCommandTexts::Text(id)));
        action->setData(id);
        if (entry.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut), QKeySequence::PortableText));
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
        table = OwnMenuBar();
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
    const bool handled = (ActiveChild() && ActiveChild()->OnCommand(id)) || OnCommand(id)
                         || (m_app != nullptr && m_app->OnCommand(id));
    UpdateToolbarStates();
    return handled;
}

void CMainFrame::UpdateToolbarStates()
{
    if (!m_wndToolBar || m_closeState == CloseState::Closed)
        return;
    for (int id : m_wndToolBar->ButtonIds()) {
        CCmdUI ui;
        const bool usable = UpdateCommand(id, ui) != nullptr && ui.IsEnabled();
        const int state = m_wndToolBar->GetState(id);
        const int wanted = usable ? state | CTextToolBar::StateEnabled : state & ~CTextToolBar::StateEnabled;
        if (wanted != state)
            m_wndToolBar->SetState(id, wanted);
    }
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

void CMainFrame::RegisterCommands()
{
    CCommandMap& c = m_commands;
    c.Add(ViewControlWindow, [this] { ToggleControlWindow(); },
          CCommandMap::CheckedWhile([this] { return m_bControlWindowShown; }));
    c.Add(SpinnerToggle, [this] { ToggleSpinner(); });
    c.Add(AppExit, [this] { close(); });
    c.Add(Export, [this] { CTextFileCommands::RunExport(this); });
    c.Add(Import, [this] { CTextFileCommands::RunImport(this); });
    c.Add(DeviceStatus, [this] {
        if (!m_deviceStatus)
            m_deviceStatus = new CDeviceStatusDlg(this);
        m_deviceStatus->show();
    });
    // Only a window without its own handler (the Regression window) lets the measurement commands
    // through to the frame: the bar runs them without a question. As in every window, a start is usable
    // while the bar is idle, and a stop always (the device may measure whatever the shell believes).
    CMeasureBar* bar = m_measureBar;
    const auto idle = CCommandMap::EnabledWhile([bar] { return !bar->IsBusy(); });
    c.Add(Start, [bar] { bar->StartMeasure(); }, idle);
    c.Add({TaskRun, RunTaskList}, [bar] { bar->StartTaskMeasure(); }, idle);
    c.Add(Stop, [bar] { bar->StopMeasure(); });
    c.Add(SelectMethod, [bar] { bar->OpenMethod(); });
    c.Add(SaveMethod, [bar] { bar->SaveMethod(true); });
}

bool CMainFrame::OnUpdateCommand(int id, CCmdUI& ui)
{
    // The dialogs of the windows library, which the program gives the frame at start-up, follow the
    // frame's own commands.
    return m_commands.Update(id, ui) || (m_app != nullptr && m_app->FindFrameCommand(id) != nullptr);
}

bool CMainFrame::OnCommand(int id)
{
    if (m_commands.Run(id))
        return true;
    if (const CTellarixApp::FrameCommand* run = m_app ? m_app->FindFrameCommand(id) : nullptr) {
        (*run)(this);
        return true;
    }
    return false;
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
    KeepWindowsState();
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

void CMainFrame::KeepWindowsState()
{
    // What the windows keep at closing is written now, while a failure can still be shown: once the
    // event loop has ended, their destructors could say nothing.
    for (CMeasureBar* bar : findChildren<CMeasureBar*>())
        bar->KeepOnExit();
    for (CAnalyzeSpectrumView* view : findChildren<CAnalyzeSpectrumView*>())
        view->SaveKlm();
    // Regions placed again (a peak search, a new energy calibration) wait in the grid for the next save
    // broadcast: one still waiting goes into the list now, or a reopened shell would count nothing.
    for (CElementGrid* grid : findChildren<CElementGrid*>())
        grid->SaveData();
    for (CTaskGrid* grid : findChildren<CTaskGrid*>())
        grid->Save();
    for (CView* view : findChildren<CView*>())
        view->KeepAtExit();
}

void CMainFrame::SetRunning(bool bRunning)
{
    m_bRunning = bRunning;
    ApplyRunButtons();
    UpdateToolbarStates();
}

void CMainFrame::ApplyRunButtons()
{
    if (!m_wndToolBar)
        return;
    m_wndToolBar->SetHidden(Start, !m_bLayoutShowsStart);
    m_wndToolBar->SetHidden(Stop, !(m_bLayoutShowsStop || m_bRunning));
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
                target = item.popup ? menu->addMenu(QString::fromUtf8(item.popup)) : menu;
                continue;
            }
            const int id = item.id;
            QAction* action = target->addAction(QString::fromUtf8(CCommandTexts::Text(id)));
            action->setData(id);
            CCmdUI ui;
            action->setEnabled(UpdateCommand(id, ui) != nullptr && ui.IsEnabled());
            connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
            if (id == dd.defaultId && target == menu)
                menu->setDefaultAction(action);
        }
        return true;
    }
    return false;
}

void CMainFrame::ShowToolbarOf(QMdiSubWindow* child)
{
    // However a window comes forward (Ctrl+Tab, a click, "Вид"), the toolbar offers its buttons, as the
    // menu bar does.
    if (auto* frame = qobject_cast<CChildFrame*>(child))
        ApplyToolbar(frame->Toolbar());
    UpdateToolbarStates();
}

void CMainFrame::ApplyToolbar(const CToolbarLayout& layout)
{
    if (!m_wndToolBar || layout.viewButton == 0)
        return;
    for (int view : {ViewAnalysis, ViewResult, ViewRegression})
        m_wndToolBar->SetChecked(view, view == layout.viewButton);
    for (const CToolbarLayout::Button& button : layout.buttons) {
        m_wndToolBar->SetHidden(button.id, !button.shown);
        if (button.id == Start)
            m_bLayoutShowsStart = button.shown;
        else if (button.id == Stop)
            m_bLayoutShowsStop = button.shown;
    }
    ApplyRunButtons();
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
