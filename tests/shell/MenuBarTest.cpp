// The menu bars of the standing windows and the routing of their commands, in a started shell.
#include "ShellFixture.h"
#include "support/MenuText.h"

#include "controls/CTextToolBar.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CAnalyzeSpectrumView.h"
#include "shell/CCmdUI.h"
#include "shell/CMeasureBar.h"
#include "shell/CommandIds.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <set>

namespace {

// One expected menu entry. It records the bar it belongs to, its path, the id its QAction carries
// in data(), the class name HandlerOf should report, and the enabled state UpdateMenuStates should
// leave. A null handler is compared as an empty string, i.e. no object takes the command.
struct Item {
    int window;       // the "Вид" command that brings the window forward
    const char* path; // menu texts without '&'
    // Checked three ways: against action->data(), through HandlerOf, and through
    // frame()->Action(id), which must return the very action found on the bar.
    int id;
    const char* handler; // class of the object the command reaches
    // In the table every row with false here also has a null handler, so a disabled item is one
    // nothing would run.
    bool enabled;
};

// Short names keep the table rows narrow; the same values are also what Show passes to runCommand
// to bring a window forward.
constexpr int A = ShellCmd::ViewAnalysis;
constexpr int R = ShellCmd::ViewResult;
constexpr int G = ShellCmd::ViewRegression;

// Every item of the three menu bars, as the windows' menu paths give them.
constexpr Item kItems[]{
    {A, "Файл/Новый/Спектр", 32924, "CAnalyzeSpectrumView", true},
    {A, "Файл/Новый/Контур", 32930, "CAnalyzeSpectrumView", true},
    {A, "Файл/Новый/Список элементов", 32925, "CAnalyzeSpectrumView", true},
    {A, "Файл/Открыть/Спектр", 32913, "CAnalyzeSpectrumView", true},
    {A, "Файл/Открыть/Режимы", 32915, "CAnalyzeSpectrumView", true},
    {A, "Файл/Открыть/Метод", 32914, "CAnalyzeSpectrumView", true},
    {A, "Файл/Открыть/Задачи", 32916, "CAnalyzeElementView", true},
    {A, "Файл/Сохранить/Спектр", 32919, "CAnalyzeSpectrumView", true},
    {A, "Файл/Сохранить/Режимы", 32920, "CAnalyzeSpectrumView", true},
    {A, "Файл/Сохранить/Метод", 32921, "CAnalyzeSpectrumView", true},
    {A, "Файл/Сохранить/Задачи", 32922, "CAnalyzeElementView", true},
    {A, "Файл/HTML отчет", 32938, "CAnalyzeElementView", true},
    {A, "Файл/Печать...", 32840, "CAnalyzeSpectrumView", true},
    {A, "Файл/Подключиться к прибору", 32862, "CAnalyzeSpectrumView", true},
    {A, "Файл/Экспорт...", 10850, "CMainFrame", true},
    {A, "Файл/Импорт...", 10851, "CMainFrame", true},
    {A, "Файл/Настройка печати...", 57606, "CTellarixApp", true},
    {A, "Файл/Выход", 57665, "CMainFrame", true},
    {A, "Анализ/Начать измерение", 32889, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Остановить измерение", 32891, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Поиск и идентификация пиков", 32946, "CAnalyzeElementView", true},
    {A, "Анализ/Вычислить/Вычислить концентрацию", 32918, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Вычислить/Моделировать спектр", 32917, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Вычислить/Моделировать первичный спектр", 32867, "CAnalyzeElementView", true},
    {A, "Анализ/Вычислить/Сгладить спектр", 32949, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Вычислить/Удалить фон", 32935, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Вычислить/Вычислить разрешение на 5.9 кэВ", 32967, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Вычислить/Цифровая фильтрация", 32968, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Вычислить/Получить фоновую подложку", 32969, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Автоматическое вычисление концентрации", 32856, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Калибровка по энергии", 32824, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Арифметика со спектрами", 32832, "CAnalyzeSpectrumView", true},
    {A, "Анализ/Оптимальные условия измерения", 32869, "CAnalyzeElementView", true},
    {A, "Анализ/Таблица Менделеева...", 32868, "CAnalyzeElementView", true},
    {A, "Вид/Анализ", 10776, "CTellarixApp", true},
    {A, "Вид/Результат", 10787, "CTellarixApp", true},
    {A, "Вид/Регрессия", 10788, "CTellarixApp", true},
    {A, "Вид/Окно управления", 10819, "CMainFrame", true},
    {A, "Вид/Таблица элементов", 32871, "CAnalyzeSpectrumView", true},
    {A, "Сервис/Состояние прибора", 1040, "CMainFrame", true},
    {A, "Сервис/Параметры прибора", 10849, "CMainFrame", true},
    {A, "Сервис/Выбор цвета спектра", 32961, "CMainFrame", true},
    {A, "Справка/Содержание", 57667, nullptr, false},
    {A, "Справка/Вызов Справки", 57670, nullptr, false},
    {A, "Справка/О программе...", 57664, "CTellarixApp", true},

    {R, "Файл/Открыть/Результат", 32932, "CResultDataView", true},
    {R, "Файл/Новый/Список результатов", 32934, "CResultDataView", true},
    {R, "Файл/Экспорт...", 10850, "CMainFrame", true},
    {R, "Файл/Импорт...", 10851, "CMainFrame", true},
    {R, "Файл/Настройка печати...", 57606, "CTellarixApp", true},
    {R, "Файл/Выход", 57665, "CMainFrame", true},
    {R, "Анализ/Начать измерение", 32889, "CResultBatchView", true},
    {R, "Анализ/Остановить измерение", 32891, "CResultBatchView", true},
    {R, "Анализ/Пуск/Измерение", 32911, "CResultBatchView", true},
    {R, "Анализ/Пуск/Задачи", 32912, "CResultBatchView", true},
    {R, "Результат/Печать списка результатов", 32840, "CResultDataView", true},
    {R, "Вид/Анализ", 10776, "CTellarixApp", true},
    {R, "Вид/Результат", 10787, "CTellarixApp", true},
    {R, "Вид/Регрессия", 10788, "CTellarixApp", true},
    {R, "Вид/Окно управления", 10819, "CMainFrame", true},
    {R, "Вид/Состояние прибора", 1040, "CMainFrame", true},
    {R, "Сервис/Параметры прибора", 10849, "CMainFrame", true},
    {R, "Справка/Содержание", 57667, nullptr, false},
    {R, "Справка/Вызов Справки", 57670, nullptr, false},
    {R, "Справка/О программе...", 57664, "CTellarixApp", true},

    {G, "Файл/Новый/Метод", 32923, "CRegressionCoeffView", true},
    {G, "Файл/Новый/Список стандартов", 32928, "CRegressionCoeffView", true},
    {G, "Файл/Новый/Коэффициенты", 32931, "CRegressionCoeffView", true},
    {G, "Файл/Открыть/Метод", 32914, "CRegressionCoeffView", true},
    {G, "Файл/Сохранить/Метод", 32921, "CRegressionCoeffView", true},
    {G, "Файл/Экспорт...", 10850, "CMainFrame", true},
    {G, "Файл/Импорт...", 10851, "CMainFrame", true},
    {G, "Файл/Настройка печати...", 57606, "CTellarixApp", true},
    {G, "Файл/Выход", 57665, "CMainFrame", true},
    {G, "Регрессия/Вычислить/Интенсивность", 32927, "CRegressionCoeffView", true},
    {G, "Регрессия/Вычислить/Коэффициенты регрессии", 32929, "CRegressionCoeffView", true},
    {G, "Регрессия/Выбрать стандарты", 32820, "CRegressionCoeffView", true},
    {G, "Вид/Анализ", 10776, "CTellarixApp", true},
    {G, "Вид/Результат", 10787, "CTellarixApp", true},
    {G, "Вид/Регрессия", 10788, "CTellarixApp", true},
    {G, "Вид/Окно управления", 10819, "CMainFrame", true},
    {G, "Вид/Состояние прибора", 1040, "CMainFrame", true},
    {G, "Вид/Таблица коэффициентов", 32806, "CRegressionCoeffView", true},
    {G, "Вид/Графики регрессии", 32807, "CRegressionCoeffView", true},
    {G, "Сервис/Параметры прибора", 10849, "CMainFrame", true},
    {G, "Справка/Содержание", 57667, nullptr, false},
    {G, "Справка/Вызов Справки", 57670, nullptr, false},
    {G, "Справка/О программе...", 57664, "CTellarixApp", true},
};

// Every command item of a menu bar by its path of texts.
void Collect(const QList<QAction*>& actions, const QString& prefix, std::map<QString, QAction*>& out)
{
    // Walks the bar depth first. A submenu adds its title and a '/' to the prefix and recurses, so
    // "Файл" then "Новый" then "Спектр" is stored as "Файл/Новый/Спектр". If two leaves give the
    // same path, operator[] keeps the later one.
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        // A submenu's own action is never stored, only its leaves, so paths always end at a
        // command item.
        if (QMenu* menu = action->menu())
            Collect(menu->actions(), prefix + WithoutMnemonic(menu->title()) + QLatin1Char('/'), out);
        else
            out[prefix + WithoutMnemonic(action->text())] = action;
    }
}

// Reads whatever bar the frame shows now, so the result depends on the last Show or
// ShowActiveMenuBar call.
std::map<QString, QAction*> MenuItems(CMainFrame* frame)
{
    std::map<QString, QAction*> items;
    Collect(frame->menuBar()->actions(), QString(), items);
    return items;
}

class MenuBarTest : public ShellFixture {
protected:
    // ASSERT_TRUE inside a void helper only returns from Show itself; that is why callers wrap
    // Show in ASSERT_NO_FATAL_FAILURE to stop the test.
    void Show(int window)
    {
        ASSERT_TRUE(frame()->runCommand(window));
        // Comes after the window is brought forward, so enabled and checked states are taken from
        // the new active window's handlers; without it the test would read stale states.
        frame()->UpdateMenuStates();
    }

    // Asks the frame which object would take the command, using a throwaway CCmdUI, and names it
    // by its Qt meta-object class. An empty string means no object takes it.
    QString HandlerOf(int id)
    {
        CCmdUI ui;
        QObject* handler = frame()->UpdateCommand(id, ui);
        return handler ? QString::fromLatin1(handler->metaObject()->className()) : QString();
    }
};

} // namespace

// Runs once per window on a single started shell, so each pass sees the states the previous
// windows left. The pass first checks every table row against the bar, then checks every bar item
// against the table, so a stray item fails as surely as a missing one.
TEST_F(MenuBarTest, EachWindowShowsItsOwnMenuBarWhoseItemsReachTheirHandlers)
{
    // Start happens once, outside the loop; each window is then reached only through its "Вид"
    // command.
    Start();
    for (int window : {A, R, G}) {
        SCOPED_TRACE(window);
        ASSERT_NO_FATAL_FAILURE(Show(window));
        const std::map<QString, QAction*> items = MenuItems(frame());
        std::set<QString> listed;
        // kItems mixes all three bars; rows of other windows are skipped here and checked on their
        // own pass.
        for (const Item& item : kItems) {
            if (item.window != window)
                continue;
            const QString path = QString::fromUtf8(item.path);
            listed.insert(path);
            const auto found = items.find(path);
            // A missing path ends the whole test, since the checks below would dereference the end
            // iterator.
            ASSERT_NE(found, items.end()) << path.toStdString();
            QAction* action = found->second;
            EXPECT_EQ(action->data().toInt(), item.id) << item.path;
            EXPECT_EQ(action->isEnabled(), item.enabled) << item.path;
            EXPECT_EQ(HandlerOf(item.id), item.handler ? QString::fromLatin1(item.handler) : QString()) << item.path;
            // Ids repeat across bars (for example 32840 is on the Analysis and Result bars), so
            // Action must resolve the id on the bar now shown, not on another window's.
            EXPECT_EQ(frame()->Action(item.id), action) << item.path;
        }
        // Nothing on the bar that the windows' paths do not give.
        for (const auto& [path, action] : items)
            EXPECT_TRUE(listed.count(path)) << "unexpected item " << path.toStdString();
    }
}

TEST_F(MenuBarTest, TheMainWindowShowsItsOwnMenuBarWhenNoWindowIsActive)
{
    Start();
    // Every MDI child is deleted so that no window is active.
    for (QMdiSubWindow* child : frame()->MdiArea()->subWindowList())
        delete child;
    // Lets the deletions and the activation changes they cause be handled before ActiveChild is
    // read.
    QCoreApplication::processEvents();
    ASSERT_EQ(frame()->ActiveChild(), nullptr);
    frame()->ShowActiveMenuBar();
    const std::map<QString, QAction*> items = MenuItems(frame());
    std::set<QString> paths;
    for (const auto& [path, action] : items)
        paths.insert(path);
    // These are exactly the Result bar's rows whose handler is CMainFrame, CTellarixApp or none.
    // Its CResultDataView and CResultBatchView items drop out, leaving 13 paths.
    const std::set<QString> expected{
        QStringLiteral("Файл/Экспорт..."),        QStringLiteral("Файл/Импорт..."),
        QStringLiteral("Файл/Настройка печати..."), QStringLiteral("Файл/Выход"),
        QStringLiteral("Вид/Анализ"),              QStringLiteral("Вид/Результат"),
        QStringLiteral("Вид/Регрессия"),           QStringLiteral("Вид/Окно управления"),
        QStringLiteral("Вид/Состояние прибора"),   QStringLiteral("Сервис/Параметры прибора"),
        QStringLiteral("Справка/Содержание"),      QStringLiteral("Справка/Вызов Справки"),
        QStringLiteral("Справка/О программе...")};
    EXPECT_EQ(paths, expected);
    EXPECT_TRUE(items.at(QStringLiteral("Файл/Экспорт..."))->isEnabled());
    // Without an active window the help items stay disabled, as they are on every window's bar.
    EXPECT_FALSE(items.at(QStringLiteral("Справка/Содержание"))->isEnabled());
}

TEST_F(MenuBarTest, CheckMarksFollowTheHandlers)
{
    Start();
    // The spectrum view follows the toolbar once it knows the main window, as the bus tells it.
    BusReceivers::Run(BusReceivers::Snapshot("tqSetShellWndHandleMsg"), 0, CTellarixApp::MainWindowToken());
    ASSERT_NO_FATAL_FAILURE(Show(A));
    QAction* elements = frame()->Action(ShellCmd::Elements);
    ASSERT_NE(elements, nullptr);
    // The Elements item starts checked on the Analysis bar.
    EXPECT_TRUE(elements->isChecked());
    // The toolbar's "Элементы" and the menu item stay in step.
    frame()->ToolBar()->Button(ShellCmd::Elements)->click();
    QCoreApplication::processEvents();
    frame()->UpdateMenuStates();
    EXPECT_FALSE(elements->isChecked());
    EXPECT_FALSE(frame()->ToolBar()->IsChecked(ShellCmd::Elements));
    // The reverse direction: choosing the menu item must bring the toolbar button back to checked
    // as well.
    elements->trigger();
    QCoreApplication::processEvents();
    frame()->UpdateMenuStates();
    EXPECT_TRUE(elements->isChecked());
    EXPECT_TRUE(frame()->ToolBar()->IsChecked(ShellCmd::Elements));

    ASSERT_NO_FATAL_FAILURE(Show(G));
    QAction* table = frame()->Action(ShellCmd::Table);
    ASSERT_NE(table, nullptr);
    // The Regression bar's table item must be checkable, or the checked state read next would not
    // mean anything.
    EXPECT_TRUE(table->isCheckable());
    EXPECT_TRUE(table->isChecked());
    table->trigger();
    // The mark read next is what UpdateMenuStates leaves after the handler has run.
    frame()->UpdateMenuStates();
    EXPECT_FALSE(table->isChecked());
}

TEST_F(MenuBarTest, TheToolbarFollowsTheWindowThatComesForward)
{
    Start();
    // Brought forward by the window list (as Ctrl+Tab does), not through "Вид": the toolbar offers the
    // buttons of that window, as the menu bar does.
    struct Expected {
        int view;
        bool search, print, table;
    };
    const std::map<QString, Expected> expected{
        {QStringLiteral("Анализ"), {A, true, false, false}},
        {QStringLiteral("Результат"), {R, false, true, false}},
        {QStringLiteral("Регрессия"), {G, false, false, true}},
    };
    int seen = 0;
    // Titles are matched by prefix, so a title with more text after the window name still matches;
    // windows matching no prefix are skipped.
    for (QMdiSubWindow* child : frame()->MdiArea()->subWindowList()) {
        const QString title = child->windowTitle();
        const auto found = std::find_if(expected.begin(), expected.end(),
                                        [&](const auto& e) { return title.startsWith(e.first); });
        if (found == expected.end())
            continue;
        SCOPED_TRACE(title.toStdString());
        // Activation goes through the MDI area rather than runCommand, so the toolbar must follow
        // from activation alone; processEvents lets that activation be delivered.
        frame()->MdiArea()->setActiveSubWindow(child);
        QCoreApplication::processEvents();
        const Expected& e = found->second;
        CTextToolBar* bar = frame()->ToolBar();
        // Exactly one window button is checked: the one of the window brought forward.
        for (int view : {A, R, G})
            EXPECT_EQ(bar->IsChecked(view), view == e.view) << view;
        EXPECT_EQ(!bar->IsHidden(ShellCmd::Search), e.search);
        EXPECT_EQ(!bar->IsHidden(ShellCmd::Print), e.print);
        EXPECT_EQ(!bar->IsHidden(ShellCmd::Table), e.table);
        ++seen;
    }
    // Three matches are required, so the loop cannot pass by finding no windows.
    EXPECT_EQ(seen, 3);
}

TEST_F(MenuBarTest, MeasurementCommandsGoToTheActiveWindowFirst)
{
    Start();
    // Analysis: the spectrum view asks before it measures (answered No here).
    ASSERT_NO_FATAL_FAILURE(Show(A));
    // Each command is paired with the question the spectrum view must ask before acting on it.
    for (const auto& [id, question] : {std::pair{ShellCmd::Start, "Начать измерение?"},
                                       std::pair{ShellCmd::Stop, "Остановить измерение?"},
                                       std::pair{ShellCmd::TaskRun, "Начать выполнение списка задач?"}}) {
        // Only questions asked after this point are searched, so an earlier command's question
        // cannot satisfy this one.
        const std::size_t before = prompt.Questions().size();
        EXPECT_TRUE(frame()->runCommand(id));
        QCoreApplication::processEvents();
        const std::vector<std::string> questions = prompt.Questions();
        EXPECT_NE(std::find(questions.begin() + static_cast<std::ptrdiff_t>(before), questions.end(), question),
                  questions.end())
            << question;
    }
    // All three questions were answered No, so the measure bar never started.
    EXPECT_FALSE(frame()->MeasureBarBody()->IsRunning());

    // Result: "Пуск" starts the task series without a question (the list is empty here, so the bar
    // says so).
    ASSERT_NO_FATAL_FAILURE(Show(R));
    // The counts are taken before the command so that exactly one new notice, and no new question,
    // can be checked.
    const std::size_t asked = prompt.Questions().size();
    const std::size_t told = prompt.Notices().size();
    EXPECT_EQ(HandlerOf(ShellCmd::Start), QStringLiteral("CResultBatchView"));
    EXPECT_TRUE(frame()->runCommand(ShellCmd::Start));
    EXPECT_EQ(prompt.Questions().size(), asked);
    ASSERT_EQ(prompt.Notices().size(), told + 1);
    EXPECT_EQ(prompt.Notices().back(), "Список задач пуст.");

    // Regression: no handler of its own, so the frame passes the command to the bar.
    ASSERT_NO_FATAL_FAILURE(Show(G));
    // Regression has no Start or Stop handler of its own, so the frame is reported as the taker.
    EXPECT_EQ(HandlerOf(ShellCmd::Start), QStringLiteral("CMainFrame"));
    EXPECT_EQ(HandlerOf(ShellCmd::Stop), QStringLiteral("CMainFrame"));
}

TEST_F(MenuBarTest, TheAnalysisWindowPrintsByCtrlP)
{
    Start();
    ASSERT_NO_FATAL_FAILURE(Show(A));
    QAction* print = frame()->Action(ShellCmd::Print);
    ASSERT_NE(print, nullptr);
    // Ctrl+P is on the Analysis bar's print action.
    EXPECT_EQ(print->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    // Ctrl+P belongs to the Analysis window's bar only: the Result window prints by its own item.
    ASSERT_NO_FATAL_FAILURE(Show(R));
    // The action is looked up again after Show(R), because each bar has its own action for the id.
    ASSERT_NE(frame()->Action(ShellCmd::Print), nullptr);
    EXPECT_TRUE(frame()->Action(ShellCmd::Print)->shortcut().isEmpty());
}

TEST_F(MenuBarTest, TheResultWindowsMenuRunsTheTaskSeries)
{
    Start();
    ASSERT_NO_FATAL_FAILURE(Show(R));
    // "Анализ/Начать измерение" and the pop-up's "Задачи" run the task list (empty here: the bar says
    // so) without the Analysis window's question.
    for (const char* path : {"Анализ/Начать измерение", "Анализ/Пуск/Задачи"}) {
        SCOPED_TRACE(path);
        // The bar is collected afresh on each pass; at() throws for a missing path, which fails
        // the test.
        QAction* item = MenuItems(frame()).at(QString::fromUtf8(path));
        const std::size_t asked = prompt.Questions().size();
        const std::size_t told = prompt.Notices().size();
        // trigger() acts as the operator's choice, going through the same connection a click
        // would.
        item->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(prompt.Questions().size(), asked);
        ASSERT_EQ(prompt.Notices().size(), told + 1);
        EXPECT_EQ(prompt.Notices().back(), "Список задач пуст.");
    }
}

// A button on show is usable exactly when its command would run from the active window, whatever
// window is forward and whether or not the bar measures. "Пуск" is shown as the window has it, run or
// not; "Стоп" as the window has it and besides while the bar runs.
TEST_F(MenuBarTest, ShownToolbarButtonsAreUsableExactlyWhenTheirCommandWouldRun)
{
    Start();
    CTextToolBar* bar = frame()->ToolBar();
    for (int window : {A, R, G}) {
        for (bool running : {true, false}) {
            // Each of the six window and run-state cases is traced separately, so a failure names
            // its case.
            SCOPED_TRACE(testing::Message() << window << (running ? " running" : " idle"));
            ASSERT_NO_FATAL_FAILURE(Show(window));
            // Set after Show, so the toolbar states read below reflect both the window brought
            // forward and the run state.
            frame()->SetRunning(running);
            for (int id : bar->ButtonIds()) {
                // Hidden buttons are skipped; only buttons on show must match whether their
                // command would run.
                if (bar->IsHidden(id))
                    continue;
                CCmdUI ui;
                // A command would run only when some object takes it and that object's update left
                // the CCmdUI enabled.
                const bool wouldRun = frame()->UpdateCommand(id, ui) != nullptr && ui.IsEnabled();
                EXPECT_EQ(bar->Button(id)->isEnabled(), wouldRun) << id;
            }
        }
    }
    struct Shown {
        int window;
        bool running, start, stop;
    };
    // For example, {R, true, false, true} means that on the Result window while running, Start is
    // hidden and Stop is shown.
    for (const Shown& e : {Shown{A, true, true, true}, Shown{A, false, true, true}, Shown{R, true, false, true},
                           Shown{R, false, false, false}, Shown{G, true, false, true}, Shown{G, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << e.window << (e.running ? " running" : " after the run"));
        ASSERT_NO_FATAL_FAILURE(Show(e.window));
        frame()->SetRunning(e.running);
        EXPECT_EQ(!bar->IsHidden(ShellCmd::Start), e.start);
        EXPECT_EQ(!bar->IsHidden(ShellCmd::Stop), e.stop);
    }
    // The Analysis window's "Стоп" shown while idle is usable and asks before it stops.
    ASSERT_NO_FATAL_FAILURE(Show(A));
    QToolButton* stop = bar->Button(ShellCmd::Stop);
    ASSERT_TRUE(stop->isEnabled());
    const std::size_t asked = prompt.Questions().size();
    stop->click();
    QCoreApplication::processEvents();
    // The click must ask exactly one question, and it must be the stop question.
    ASSERT_EQ(prompt.Questions().size(), asked + 1);
    EXPECT_EQ(prompt.Questions().back(), "Остановить измерение?");
}

TEST_F(MenuBarTest, TheBarsTaskRunCommandRunsTheTaskList)
{
    Start();
    // Checked on the window active after Start, with no Show; the frame itself takes the bar's
    // task-run command.
    EXPECT_EQ(HandlerOf(ShellCmd::RunTaskList), QStringLiteral("CMainFrame"));
    const std::size_t told = prompt.Notices().size();
    EXPECT_TRUE(frame()->runCommand(ShellCmd::RunTaskList));
    // The task list is empty here, so running it must give exactly one notice saying so.
    ASSERT_EQ(prompt.Notices().size(), told + 1);
    EXPECT_EQ(prompt.Notices().back(), "Список задач пуст.");
}

TEST_F(MenuBarTest, ToolbarButtonsCarryTheirTipsAndPrompts)
{
    Start();
    // Each toolbar button's tooltip and status tip must both carry the same text.
    const std::pair<int, const char*> tips[]{{ShellCmd::Start, "Начать измерение"},
                                             {ShellCmd::Stop, "Остановить измерение"},
                                             {ShellCmd::Standards, "Выбрать стандартные образцы"},
                                             {ShellCmd::Results, "Показать таблицу результатов"},
                                             {ShellCmd::Tasks, "Показать таблицу заданий"}};
    for (const auto& [id, tip] : tips) {
        QToolButton* button = frame()->ToolBar()->Button(id);
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(tip));
        EXPECT_EQ(button->statusTip(), QString::fromUtf8(tip));
    }
    // Menu status tips are read only after a bar is shown, since each window's bar has its own
    // actions.
    ASSERT_NO_FATAL_FAILURE(Show(A));
    ASSERT_NE(frame()->Action(ShellCmd::DeviceParameters), nullptr);
    EXPECT_EQ(frame()->Action(ShellCmd::DeviceParameters)->statusTip(),
              QStringLiteral("Задать параметры прибора для вычисления методом ФП"));
    // The menu's Start item carries the same status text as the toolbar's Start tip.
    EXPECT_EQ(frame()->Action(ShellCmd::Start)->statusTip(), QStringLiteral("Начать измерение"));
}
