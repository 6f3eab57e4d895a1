/*
 * Exercises the shell's start-up and main window through ShellFixture, which supplies app,
 * frame(), prompt, dir, Delivered() and Start(). Most tests start the application, either by
 * InitInstance directly or through Start(). They then check the splash wait, the announcement of
 * the main window token, the three standing MDI windows and their geometry, the toolbar and
 * drop-down menus each view command sets, the caption and the About box. Tests without the fixture
 * call static helpers (IsUsableGeometry, DefaultGeometry, CaptionFor, SplashWaitMs) with hand-made
 * numbers. Files and environment variables that start-up must see are prepared before InitInstance
 * is called.
 */
#include "ShellFixture.h"

#include "controls/CTextToolBar.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CAnalyzeSplitterFrame.h"
#include "shell/CChildFrame.h"
#include "shell/CSplashDlg.h"
#include "shell/CTellarixDoc.h"
#include "shell/CommandIds.h"

#include <QDir>
#include <QFile>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <tuple>

namespace {

// Lists child titles in creation order rather than stacking order, so the expected list is fixed
// by the order the windows were made, whatever window is active.
QStringList ChildTitles(QMdiArea* area)
{
    QStringList titles;
    for (QMdiSubWindow* w : area->subWindowList(QMdiArea::CreationOrder))
        titles << w->windowTitle();
    return titles;
}

TEST_F(ShellFixture, StartupOpensTheStandingWindowsWithAnalysisMaximisedLast)
{
    // InitInstance returns Running while the splash is still up, so IsStarted stays false until
    // startupFinished is emitted.
    ASSERT_EQ(app->InitInstance(), CTellarixApp::Start::Running);
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("data"))).exists());
    // The splash stands until the wait is over.
    EXPECT_NE(frame()->findChild<CSplashDlg*>(), nullptr);
    EXPECT_FALSE(app->IsStarted());

    // Delivered() must still be empty here, which proves the announcement waits for the splash to
    // close.
    EXPECT_TRUE(Delivered().empty()) << "announced before the splash wait was over";
    QSignalSpy finished(app.get(), &CTellarixApp::startupFinished);
    // The wait allows up to 60 seconds for the signal; the splash wait itself is computed by
    // SplashWaitMs below.
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(frame()->findChild<CSplashDlg*>(), nullptr);
    // Then the main window is announced to every program, its token the process id.
    EXPECT_EQ(Delivered(), std::vector<Received>{Received("tqSetShellWndHandleMsg", 0, CTellarixApp::MainWindowToken())});
    EXPECT_NE(CTellarixApp::MainWindowToken(), 0);
    // The token maps back only on an exact match: the neighbouring value token+1 and zero both
    // give null.
    EXPECT_EQ(app->WindowFromToken(CTellarixApp::MainWindowToken()), frame());
    EXPECT_EQ(app->WindowFromToken(CTellarixApp::MainWindowToken() + 1), nullptr);
    EXPECT_EQ(app->WindowFromToken(0), nullptr);

    // The analysis window is made last, which is why it ends up as the current, maximised child.
    EXPECT_EQ(ChildTitles(frame()->MdiArea()),
              (QStringList{QStringLiteral("Регрессия1"), QStringLiteral("Результат1"), QStringLiteral("Анализ1")}));
    QMdiSubWindow* active = frame()->MdiArea()->currentSubWindow();
    ASSERT_NE(active, nullptr);
    EXPECT_NE(qobject_cast<CAnalyzeSplitterFrame*>(active), nullptr);
    EXPECT_TRUE(active->isMaximized());
    // The brackets around the child title appear because the active child is maximised; CaptionFor
    // below shows the unbracketed form.
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("Tellarix - [Анализ1]"));
    EXPECT_TRUE(frame()->isMaximized());
    // The four templates in registration order.
    ASSERT_EQ(app->Templates().size(), 4u);
    EXPECT_EQ(app->Templates()[0]->GetDocName(), QStringLiteral("Tellar"));
    EXPECT_EQ(app->Templates()[1]->GetDocName(), QStringLiteral("Анализ"));
    EXPECT_EQ(app->Templates()[2]->GetDocName(), QStringLiteral("Результат"));
    EXPECT_EQ(app->Templates()[3]->GetDocName(), QStringLiteral("Регрессия"));
}

// A data folder that cannot be made (a file stands in its path) is said at once; the shell runs on.
TEST_F(ShellFixture, ADataFolderThatCannotBeMadeIsSaidAtStartup)
{
    // An empty plain file named blocker makes blocker/data impossible to create as a directory.
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = dir.filePath(QStringLiteral("blocker/data"));
    ::setenv("TELLARIX_FILES", qPrintable(folder), 1);
    ASSERT_EQ(app->InitInstance(), CTellarixApp::Start::Running);
    ASSERT_FALSE(prompt.Notices().empty());
    EXPECT_EQ(prompt.Notices()[0],
              "Папка данных " + folder.toStdString() + " не создана: данные не будут ни прочитаны, ни сохранены.");
}

// A link stands for the configuration: the programs' paths are not written through it, and the start-up
// says so with the file and the cause.
TEST_F(ShellFixture, AConfigurationThatCannotBeWrittenIsSaidAtStartup)
{
    const std::filesystem::path data = dir.filePath(QStringLiteral("data")).toStdString();
    const std::filesystem::path outside = dir.filePath(QStringLiteral("outside")).toStdString();
    std::filesystem::create_directories(data);
    std::ofstream(outside, std::ios::binary) << "outside";
    // The saved configuration name is a symlink to a file outside the data folder; the shell must
    // refuse to write through it.
    std::filesystem::create_symlink(outside, data / "CConfigInfoArray.sav");
    ASSERT_EQ(app->InitInstance(), CTellarixApp::Start::Running);
    const std::vector<std::string> notices = prompt.Notices();
    ASSERT_FALSE(notices.empty());
    // rfind with position 0 tests for a prefix only, because the cause that follows comes from the
    // system and is not fixed text.
    EXPECT_EQ(notices[0].rfind("Пути к программам не сохранены: CConfigInfoArray.sav: ", 0), 0u) << notices[0];
    std::ifstream in(outside, std::ios::binary);
    // The link's target still holds "outside", so nothing was written through the link.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
}

TEST_F(ShellFixture, MainWindowScreenshotShowsToolbarAndChildren)
{
    Start();
    frame()->resize(1280, 800);
    const QImage shot = frame()->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    // Sampling every seventh pixel in both directions is enough to tell a drawn window from a
    // blank one; more than three distinct colours counts as drawn.
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 3) << "the picture is blank";
    // The screenshot is saved only when TX_BUILD_DIR is set, and the artefacts folder is made
    // first so the save can succeed.
    const QByteArray buildDir = qgetenv("TX_BUILD_DIR");
    if (!buildDir.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(buildDir) + QStringLiteral("/artefacts"));
        EXPECT_TRUE(shot.save(QString::fromLocal8Bit(buildDir) + QStringLiteral("/artefacts/tellarix-main.png")));
    }

    QStringList captions;
    for (int id : frame()->ToolBar()->ButtonIds())
        captions << frame()->ToolBar()->Button(id)->text();
    // Captions carry a space on each side. Only the first seven are checked in order, then the
    // total of 18 and the last one.
    EXPECT_EQ(captions.mid(0, 7), (QStringList{QStringLiteral(" Анализ "), QStringLiteral(" Результат "),
                                               QStringLiteral(" Регрессия "), QStringLiteral(" Управление "),
                                               QStringLiteral(" Новый "), QStringLiteral(" Открыть "),
                                               QStringLiteral(" Сохранить ")}));
    EXPECT_EQ(captions.size(), 18);
    EXPECT_EQ(captions.last(), QStringLiteral(" Печать "));
    EXPECT_EQ(frame()->MdiArea()->subWindowList().size(), 3);
}

// A standing window restored out of the maximised state is a usable window inside the area: one first
// shown maximised, or kept with a degenerate geometry, came back as a bare title bar of no height.
TEST_F(ShellFixture, StandingWindowsRestoreToAUsableGeometryInsideTheArea)
{
    Start();
    QMdiArea* area = frame()->MdiArea();
    // The viewport rectangle is the space children may occupy, so every restored geometry must lie
    // inside it.
    const QRect room = area->viewport()->rect();
    ASSERT_FALSE(room.isEmpty());
    // The windows the start leaves behind the maximised one are shown as they were made.
    for (QMdiSubWindow* w : area->subWindowList())
        if (!w->isMaximized()) {
            // A height or width of no more than twice the title bar height is taken as a bare
            // title bar.
            const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
            EXPECT_GT(w->geometry().height(), 2 * title) << w->windowTitle().toStdString() << " as made";
            EXPECT_GT(w->geometry().width(), 2 * title) << w->windowTitle().toStdString() << " as made";
        }
    for (QMdiSubWindow* w : area->subWindowList()) {
        const int title = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
        // The bad geometries are zero height, zero width, entirely right of the area, and 500
        // pixels above it. Each is set while normal, then maximised and restored, and the restore
        // must not bring it back.
        for (const QRect kept : {QRect(10, 10, 400, 0), QRect(10, 10, 0, 300), QRect(room.width() + 50, 20, 400, 300),
                                 QRect(10, -500, 400, 300)}) {
            w->showNormal();
            w->setGeometry(kept);
            w->showMaximized();
            ASSERT_TRUE(w->isMaximized());
            w->showNormal();
            const QRect g = w->geometry();
            const std::string what = w->windowTitle().toStdString() + " kept at " + std::to_string(kept.x()) + ","
                                     + std::to_string(kept.y()) + " " + std::to_string(kept.width()) + "x"
                                     + std::to_string(kept.height());
            EXPECT_TRUE(room.contains(g)) << what;
            EXPECT_GT(g.height(), 2 * title) << what;
            EXPECT_GT(g.width(), 2 * title) << what;
        }
        // A sensible geometry of its own is kept.
        w->setGeometry(QRect(room.x() + 10, room.y() + 20, room.width() - 30, room.height() - 40));
        // The geometry is read back after setGeometry because a minimum size may have enlarged it;
        // the round trip must return to that value.
        const QRect own = w->geometry();  // as the window's minimum size leaves it
        w->showMaximized();
        w->showNormal();
        EXPECT_EQ(w->geometry(), own) << w->windowTitle().toStdString();
    }
}

TEST(ChildFrameGeometry, DegenerateOrOffAreaGeometriesAreNotUsable)
{
    const QRect room(0, 0, 1200, 800);
    const QSize least(200, 100);
    // In a 1200x800 area with a least size of 200x100: (900,500,600,400) still shows 300x300
    // inside and is usable, while (10,10,600,30) is only 30 high, less than the least height of
    // 100.
    const std::tuple<QRect, bool, const char*> cases[] = {
        {QRect(10, 10, 600, 400), true, "inside"},
        {QRect(900, 500, 600, 400), true, "partly outside, enough shown"},
        {QRect(10, 10, 600, 0), false, "no height"},
        {QRect(10, 10, 0, 400), false, "no width"},
        {QRect(10, 10, 600, 30), false, "title bar only"},
        {QRect(1300, 10, 600, 400), false, "right of the area"},
        {QRect(10, 900, 600, 400), false, "below the area"},
        {QRect(10, -300, 600, 400), false, "title bar above the area"},
    };
    for (const auto& [geometry, usable, what] : cases)
        EXPECT_EQ(CChildFrame::IsUsableGeometry(geometry, room, least), usable) << what;
    const QRect fallback = CChildFrame::DefaultGeometry(room, least);
    EXPECT_TRUE(room.contains(fallback));
    EXPECT_TRUE(CChildFrame::IsUsableGeometry(fallback, room, least));
    // An area smaller than the least size gets all of it.
    EXPECT_EQ(CChildFrame::DefaultGeometry(QRect(0, 0, 150, 80), least), QRect(0, 0, 150, 80));
}

TEST_F(ShellFixture, StandingWindowsIgnoreClose)
{
    Start();
    for (QMdiSubWindow* w : frame()->MdiArea()->subWindowList())
        EXPECT_FALSE(w->close()) << w->windowTitle().toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(frame()->MdiArea()->subWindowList().size(), 3);
}

// The "Вид" commands bring their window forward and set the toolbar as its table says.
TEST_F(ShellFixture, ViewCommandsActivateTheWindowAndSetTheToolbar)
{
    using namespace ShellCmd;
    ShellFixture::Start();
    CTextToolBar* bar = frame()->ToolBar();
    // States are bit flags, so H | E means a button that is hidden but still enabled.
    constexpr int E = CTextToolBar::StateEnabled, H = CTextToolBar::StateHidden;
    struct Case {
        int command;
        const char* title;
        int checked;
    };
    // Each view command must check only its own view button and uncheck the other two.
    for (const Case& c : {Case{ViewResult, "Результат1", ViewResult}, Case{ViewRegression, "Регрессия1", ViewRegression},
                          Case{ViewAnalysis, "Анализ1", ViewAnalysis}}) {
        SCOPED_TRACE(c.title);
        EXPECT_TRUE(frame()->runCommand(c.command));
        ASSERT_NE(frame()->MdiArea()->currentSubWindow(), nullptr);
        EXPECT_EQ(frame()->MdiArea()->currentSubWindow()->windowTitle(), QString::fromUtf8(c.title));
        for (int view : {ViewAnalysis, ViewResult, ViewRegression})
            EXPECT_EQ(bar->IsChecked(view), view == c.checked) << view;
    }

    // Whole states and hidden bits per window; a hidden button keeps the state its handler gives it,
    // so that it is usable when the measurement shows it again.
    frame()->runCommand(ViewResult);
    EXPECT_EQ(bar->GetState(Save), H);
    EXPECT_EQ(bar->GetState(ShellCmd::Start), H | E);
    EXPECT_EQ(bar->GetState(Standards), H);
    for (int id : {Search, Calculate, Elements, Tasks, Results, Table, Graph})
        EXPECT_TRUE(bar->IsHidden(id)) << id;
    EXPECT_FALSE(bar->IsHidden(Print));

    frame()->runCommand(ViewRegression);
    EXPECT_EQ(bar->GetState(Save), E);
    EXPECT_EQ(bar->GetState(Stop), H | E);
    EXPECT_EQ(bar->GetState(Standards), E);
    for (int id : {Calculate, Table, Graph})
        EXPECT_FALSE(bar->IsHidden(id)) << id;
    for (int id : {Search, Elements, Tasks, Results, Print})
        EXPECT_TRUE(bar->IsHidden(id)) << id;

    frame()->runCommand(ViewAnalysis);
    EXPECT_EQ(bar->GetState(Save), E);
    EXPECT_EQ(bar->GetState(ShellCmd::Start), E);
    EXPECT_EQ(bar->GetState(Standards), H);
    for (int id : {Search, Calculate, Elements})
        EXPECT_FALSE(bar->IsHidden(id)) << id;
    for (int id : {Tasks, Results, Table, Graph, Print})
        EXPECT_TRUE(bar->IsHidden(id)) << id;
    // "Shown" keeps the other bits: Elements stays checked from its initial state.
    EXPECT_TRUE(bar->IsChecked(Elements));
}

// With no start-up, OnCommand still reports the command as handled yet makes no main frame.
TEST_F(ShellFixture, ViewCommandWithoutItsWindowDoesNothing)
{
    // No start-up: no templates, no documents, no frame.
    EXPECT_TRUE(app->OnCommand(ShellCmd::ViewAnalysis));
    EXPECT_EQ(app->MainFrame(), nullptr);
    Start();
    // The window and its document are gone: the command leaves the active window alone.
    CDocTemplate* analysis = app->Template(ShellTemplate::Analysis);
    ASSERT_NE(analysis, nullptr);
    frame()->runCommand(ShellCmd::ViewResult);
    QMdiSubWindow* before = frame()->MdiArea()->currentSubWindow();
    // The analysis frame is deleted outright; flushing deferred deletions completes any
    // deleteLater cleanup, so the template's document is gone before the check.
    delete frame()->findChild<CAnalyzeSplitterFrame*>();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(analysis->GetFirstDoc(), nullptr);
    frame()->runCommand(ShellCmd::ViewAnalysis);
    // The view command finds no window, so the active child stays as it was before.
    EXPECT_EQ(frame()->MdiArea()->currentSubWindow(), before);
}

TEST_F(ShellFixture, ControlWindowToggleKeepsMenuToolbarAndBarInStep)
{
    Start();
    frame()->show();
    QAction* menuItem = frame()->Action(ShellCmd::ViewControlWindow);
    ASSERT_NE(menuItem, nullptr);
    // Starting from shown, the control window is hidden with the button, shown with the menu, then
    // hidden with the button, so each source must update the other two.
    for (bool shown : {false, true, false}) {
        // Once through the toolbar button (which flips its own check first), once through the menu.
        if (shown)
            menuItem->trigger();
        else
            frame()->ToolBar()->Button(ShellCmd::ViewControlWindow)->click();
        EXPECT_EQ(frame()->IsControlWindowShown(), shown);
        EXPECT_EQ(menuItem->isChecked(), shown);
        EXPECT_EQ(frame()->ToolBar()->IsChecked(ShellCmd::ViewControlWindow), shown);
        // The frame was shown above because isVisible is false for any widget whose top-level
        // window is not shown.
        EXPECT_EQ(frame()->MeasureBar()->isVisible(), shown);
    }
}

TEST_F(ShellFixture, DropDownMenusFollowTheCheckedWindow)
{
    using namespace ShellCmd;
    ShellFixture::Start();
    QMenu menu;
    // Right after start the analysis window is active, and its Calculate drop-down has five
    // actions.
    ASSERT_TRUE(frame()->FillDropDown(Calculate, &menu));
    ASSERT_NE(menu.defaultAction(), nullptr);
    EXPECT_EQ(menu.defaultAction()->text(), QStringLiteral("Вычислить концентрацию"));
    EXPECT_EQ(menu.actions().size(), 5);

    frame()->runCommand(ViewResult);
    // The menu is reused, so it is cleared before each fill; a failed fill must leave it empty.
    menu.clear();
    EXPECT_FALSE(frame()->FillDropDown(Calculate, &menu));
    EXPECT_TRUE(menu.actions().isEmpty());
    ASSERT_TRUE(frame()->FillDropDown(New, &menu));
    EXPECT_EQ(menu.defaultAction()->text(), QStringLiteral("Список результатов"));

    // "Пуск" offers the same menu whatever window, with the X-ray pop-up.
    frame()->runCommand(ViewRegression);
    menu.clear();
    ASSERT_TRUE(frame()->FillDropDown(ShellCmd::Start, &menu));
    EXPECT_EQ(menu.defaultAction()->text(), QStringLiteral("Измерение"));
    QStringList texts;
    for (QAction* a : menu.actions())
        texts << a->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Измерение"), QStringLiteral("Задачи"), QStringLiteral("Рентген"),
                                  QStringLiteral("Извлечь пробу")}));
}

// Every item of every drop-down has a text, and a command that the window's menu bar shows as well
// reads there as in the drop-down.
TEST_F(ShellFixture, DropDownItemsReadAsTheMenuBarReadsTheirCommands)
{
    using namespace ShellCmd;
    ShellFixture::Start();
    // Command items by id, searched through the pop-ups.
    std::function<void(const QList<QAction*>&, std::map<int, QString>&)> collect =
        [&](const QList<QAction*>& actions, std::map<int, QString>& out) {
            for (QAction* action : actions) {
                if (action->menu())
                    collect(action->menu()->actions(), out);
                else if (!action->isSeparator())
                    out[action->data().toInt()] = action->text();
            }
        };
    // Counts the items found on both the menu bar and a drop-down, so the test cannot pass with
    // nothing compared.
    int shared = 0;
    for (int window : {ViewAnalysis, ViewResult, ViewRegression}) {
        ASSERT_TRUE(frame()->runCommand(window));
        std::map<int, QString> bar;
        collect(frame()->menuBar()->actions(), bar);
        for (int button : {New, Open, Save, ShellCmd::Start, Stop, Calculate}) {
            QMenu menu;
            // A button with no drop-down for this window returns false and is skipped.
            if (!frame()->FillDropDown(button, &menu))
                continue;
            std::map<int, QString> items;
            collect(menu.actions(), items);
            EXPECT_FALSE(items.empty()) << window << " " << button;
            for (const auto& [id, text] : items) {
                EXPECT_FALSE(text.isEmpty()) << window << " " << button << " " << id;
                const auto onBar = bar.find(id);
                if (onBar == bar.end())
                    continue;
                EXPECT_EQ(text, onBar->second) << window << " " << button << " " << id;
                ++shared;
            }
        }
    }
    EXPECT_GT(shared, 0);  // the windows' menus and drop-downs do share commands
}

TEST(Caption, TitleBracketsOnlyAMaximisedChild)
{
    EXPECT_EQ(CMainFrame::CaptionFor(QStringLiteral("Анализ1"), true), QStringLiteral("Tellarix - [Анализ1]"));
    EXPECT_EQ(CMainFrame::CaptionFor(QStringLiteral("Анализ1"), false), QStringLiteral("Tellarix - Анализ1"));
    // An empty title without maximisation gives the bare application name with no separator.
    EXPECT_EQ(CMainFrame::CaptionFor({}, false), QStringLiteral("Tellarix"));
}

TEST_F(ShellFixture, CaptionFollowsTheActiveChildAndItsState)
{
    Start();
    frame()->runCommand(ShellCmd::ViewResult);
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("Tellarix - [Результат1]"));
    // Restoring the active child drops the brackets at once, so the caption follows the child's
    // state and not only the change of active window.
    frame()->MdiArea()->currentSubWindow()->showNormal();
    EXPECT_EQ(frame()->windowTitle(), QStringLiteral("Tellarix - Результат1"));
}

TEST(SplashWait, EndsBetweenSecondsAndSecondsPlusOne)
{
    // The expected values equal (seconds + 1) * 1000 minus now modulo 1000, floored at zero. For
    // example, 5'000'999 with 2 seconds gives 3000 - 999 = 2001, and seconds -1 gives -250, which
    // becomes 0.
    for (auto [now, seconds, expected] : {std::tuple<std::int64_t, int, std::int64_t>{5'000'000, 2, 3000},
                                          {5'000'999, 2, 2001},
                                          {5'000'500, 2, 2500},
                                          {5'000'250, 0, 750},
                                          {5'000'250, -1, 0}}) {
        EXPECT_EQ(CTellarixApp::SplashWaitMs(now, seconds), expected) << now;
    }
}

} // namespace

namespace {

TEST_F(ShellFixture, AnalysisWindowKeepsItsElementRowAtItsHeight)
{
    Start();
    auto* analysis = frame()->findChild<CAnalyzeSplitterFrame*>();
    ASSERT_NE(analysis, nullptr);
    frame()->resize(1280, 1000);
    frame()->show();
    QCoreApplication::processEvents();
    // The splitter has two panes. The top pane is at least kTopRowHeight and equals the element
    // view's own top row height, and the bottom pane gets a positive share of the rest.
    const QList<int> sizes = analysis->Splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    auto* view = analysis->findChild<CAnalyzeElementView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_GE(sizes[0], CAnalyzeSplitterFrame::kTopRowHeight);
    EXPECT_EQ(sizes[0], view->TopRowHeight());
    EXPECT_GT(sizes[1], 0);
}

TEST_F(ShellFixture, AboutShowsTheVersionModally)
{
    Start();
    QString caption, text;
    // The single-shot timer fires inside the modal box's event loop, since runCommand does not
    // return until the box closes. It records the caption and labels, then closes the box so the
    // command can finish.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        for (QLabel* label : box->findChildren<QLabel*>())
            text += label->text();
        box->close();
    });
    EXPECT_TRUE(frame()->runCommand(ShellCmd::AppAbout));
    EXPECT_EQ(caption, QStringLiteral("About Tellarix"));
    // The text is every label's text joined in findChildren order, with no separator.
    EXPECT_EQ(text, QStringLiteral("Tellarix Version 01.16"));
}

} // namespace
