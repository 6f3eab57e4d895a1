/*
 * Tests CAnalyzeElementView, the upper pane of a vertical splitter whose lower pane holds a CEsp
 * spectrum display, against two in-memory buses: one for the shell and one for the tqMath server.
 * Each fixture test first writes a one-element list (Cu) into a temporary folder named by
 * TELLARIX_FILES and builds the widgets. It then calls OnCommand, or hands a bus message to the
 * view's receivers with Receive. Pump runs pending Qt events and delivers what was posted to the
 * server, whose handlers only record message names. The prompt member records every question and
 * notice and holds the next answer, so tests read what was asked and script the reply; the last
 * two tests use ShellFixture, with the full main window, for requests that need it.
 */
#include "controls/CElementTableCtrl.h"
#include "controls/CEsp.h"
#include "controls/CPeriodicTableDlg.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/CTubeItem.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/InMemoryMessageBus.h"
#include "platform/ScriptedPrompt.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CAnalyzeElementView.h"
#include "shell/CElementGrid.h"
#include "shell/CMeasureBar.h"
#include "shell/CMeasureConditionsGrid.h"
#include "shell/CSaveLoadDlg.h"
#include "shell/CTaskGrid.h"
#include "shell/CommandIds.h"
#include "tests/shell/ShellFixture.h"
#include "tests/controls/EspFixture.h"
#include "support/ElementCells.h"
#include "support/MeasurableMode.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The element view above a pane that holds a spectrum display, as in the Analysis window.
class AnalyzeElementViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder must exist before TELLARIX_FILES names it, and the variable is set before any
        // file array is saved or the view is built, so that the list, the report and the task
        // files all land in this temporary folder.
        ASSERT_TRUE(dir.isValid());
        ::setenv("TELLARIX_FILES", qPrintable(dir.path()), 1);
        // The bus is installed before any widget exists so the view's receivers and posts go
        // through it; TearDown uninstalls it only after the widgets are deleted.
        MessageBus::Install(&bus);
        // These are the four requests the view can post to the server in these tests; each handler
        // appends the name and returns 0, and the names pile up in posted until a test ends.
        for (const char* name : {"tqPeaksSearchAndIdentificationMsg", "tqCalcOptimalConditionsMsg",
                                 "tqShowVideoWindowMsg", "tqCalcSpectrumModelMsg"})
            server.Handle(name, [this, name](std::int32_t, std::int32_t) {
                posted.push_back(name);
                return 0;
            });
        // Saved before the view is built, so OnInitialUpdate finds one element, which
        // TheGridWorksOnTheLowerPanesDisplay sees as a single ROI named Cu.
        CFileArray<CElementItem> elements;
        elements.SetName(SharedFileNames::kElementArray);
        elements.SetSize(1);
        elements[0].SetSymbol("Cu");
        ASSERT_EQ(elements.Save(), IoStatus::Ok);

        // The splitter owns the view and the lower pane, and the pane owns the display, so the
        // single delete in TearDown frees them all.
        splitter = new QSplitter(Qt::Vertical);
        view = new CAnalyzeElementView(splitter);
        lower = new QWidget(splitter);
        display = new CEsp(lower);
        // Gives the display a spectrum to draw, which the HTML report later saves as
        // Spectrum01.jpg.
        LoadSynthetic(*display, 1);
        splitter->addWidget(view);
        splitter->addWidget(lower);
        // OnInitialUpdate runs only after both panes are in the splitter; the grid then works on
        // the lower pane's CEsp, as TheGridWorksOnTheLowerPanesDisplay checks.
        view->OnInitialUpdate();
        splitter->resize(1200, 800);
        splitter->show();
        // Geometry and visibility checks are only meaningful once the window has been laid out and
        // shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(splitter));
    }

    void TearDown() override
    {
        delete splitter;
        MessageBus::Install(nullptr);
        ::unsetenv("TELLARIX_FILES");
    }

    // Lets the bus deliver: the shell's own copies and the server's.
    std::vector<std::string> Pump()
    {
        // The shell's own queued work runs first, so any post it makes is in the server's queue
        // before delivery.
        QApplication::processEvents();
        server.DeliverPosted();
        // The vector is cumulative across calls: a command that posts nothing leaves its size
        // unchanged, as in PeakSearchPostsAtOnceOrAfterTheQuestion.
        return posted;
    }

    // A message from another program, as the bus hands it to this program's windows.
    static void Receive(const char* name, std::int32_t w)
    {
        // Snapshot takes the receivers registered under the name at this moment; w travels as
        // wParam, and lParam is always 0 here.
        BusReceivers::Run(BusReceivers::Snapshot(name), w, 0);
    }

    QTemporaryDir dir;
    InMemoryMessageBus bus{"Tellarix", 5151};
    // Built on the shell's bus, so posts from the view addressed to the server reach these
    // handlers when DeliverPosted runs.
    InMemoryMessageBus server{bus, "tqMath", 5252};
    std::vector<std::string> posted;
    ScriptedPrompt prompt;
    QSplitter* splitter = nullptr;
    CAnalyzeElementView* view = nullptr;
    QWidget* lower = nullptr;
    CEsp* display = nullptr;
};

}  // namespace

// The upper row is held at 250 pixels, or higher when the font makes the table's nine rows need it.
TEST_F(AnalyzeElementViewTest, TopRowIsHeldAtItsHeightWithTheChildrenBelowTheTabs)
{
    // Asks for an even split; the view must still hold its own top height, so the first size
    // equals TopRowHeight rather than 400.
    splitter->setSizes({400, 400});
    QApplication::processEvents();
    const int top = view->TopRowHeight();
    const int tabs = view->TabHeight();
    EXPECT_GE(top, 250);
    EXPECT_GE(tabs, 30);
    EXPECT_EQ(splitter->sizes()[0], top);
    EXPECT_EQ(view->minimumHeight(), 50);
    // The tab bar spans the full width at the top, and the grid and the table each fill the same
    // rectangle below it, since only one is shown at a time.
    EXPECT_EQ(view->Tabs()->geometry(), QRect(0, 0, view->width(), tabs));
    EXPECT_EQ(view->ElementGrid()->geometry(), QRect(0, tabs, view->width(), top - tabs));
    EXPECT_EQ(view->ElementTable()->geometry(), QRect(0, tabs, view->width(), top - tabs));
    // The table's rows at their cell height must fit into the space left under the tabs.
    EXPECT_LE(CPeriodicTableLayout::kRows * view->ElementTable()->Layout().GetCellSize().height(), top - tabs);
}

TEST_F(AnalyzeElementViewTest, TabsShowOneChildEach)
{
    // There are three tabs; the periodic table shows at first, and each switch hides the previous
    // child.
    ASSERT_EQ(view->Tabs()->count(), 3);
    EXPECT_EQ(view->Tabs()->tabText(1), QStringLiteral("Список"));
    EXPECT_TRUE(view->ElementTable()->isVisible());
    EXPECT_FALSE(view->ElementGrid()->isVisible());
    view->Tabs()->setCurrentIndex(CAnalyzeElementView::kTabList);
    EXPECT_FALSE(view->ElementTable()->isVisible());
    EXPECT_TRUE(view->ElementGrid()->isVisible());
    EXPECT_FALSE(view->TaskList()->isVisible());
    view->Tabs()->setCurrentIndex(CAnalyzeElementView::kTabTasks);
    EXPECT_FALSE(view->ElementGrid()->isVisible());
    EXPECT_TRUE(view->TaskList()->isVisible());
}

TEST_F(AnalyzeElementViewTest, TheGridWorksOnTheLowerPanesDisplay)
{
    EXPECT_EQ(view->ElementGrid()->Display(), display);
    ASSERT_EQ(display->Rois().size(), 1u);
    EXPECT_EQ(display->Rois()[0].name, QStringLiteral("Cu"));
    // The table shows and follows the list.
    EXPECT_EQ(view->ElementTable()->PanelRowTexts(1).value(1), QStringLiteral("Медь"));
    // The list-changed message makes the table select what the list file holds.
    Receive("tqShellElementListChangedMsg", 0);
    Pump();
    EXPECT_EQ(view->ElementTable()->GetSelectionText(), QStringLiteral("Cu"));
}

TEST_F(AnalyzeElementViewTest, CtrlClicksOnTheTableBecomeTheElementList)
{
    CElementTableCtrl* table = view->ElementTable();
    const QSize cell = table->Layout().GetCellSize();
    // Cu is in the list already: clicking it takes it out of the selection (the list follows).
    Receive("tqShellElementListChangedMsg", 0);
    Pump();
    for (const char* symbol : {"Fe", "Al", "H"})
        CtrlClickElement(*table, QLatin1String(symbol));
    // The expected string is in atomic-number order, Al (13), Fe (26), Cu (29); H does not appear
    // in it.
    EXPECT_EQ(view->ElementGrid()->GetElementSymbols(), QStringLiteral("Al;Fe;Cu;"));
    // The middle button marks the element in the display.
    const QPoint zn = table->Layout().FindCell(QStringLiteral("Zn"));
    // The click lands 2 pixels inside Zn's cell: column times cell width, row times cell height;
    // the marker then carries Z = 30.
    QTest::mouseClick(table, Qt::MiddleButton, Qt::NoModifier,
                      QPoint(zn.x() * cell.width() + 2, zn.y() * cell.height() + 2));
    ASSERT_FALSE(display->KlmMarkers().empty());
    EXPECT_EQ(display->KlmMarkers().back().m_nZ, 30);
}

TEST_F(AnalyzeElementViewTest, PeakSearchPostsAtOnceOrAfterTheQuestion)
{
    // Peak search posts without asking, while Search asks first; the prompt's default answer is
    // No, so the count stays at 1 until Answer(true).
    view->OnCommand(ShellCmd::PeakSearch);
    EXPECT_EQ(Pump(), std::vector<std::string>({"tqPeaksSearchAndIdentificationMsg"}));
    view->OnCommand(ShellCmd::Search);  // answered No
    EXPECT_EQ(Pump().size(), 1u);
    EXPECT_EQ(prompt.Questions().back(), "Выполнить поиск и идентификацию пиков?");
    prompt.Answer(true);
    view->OnCommand(ShellCmd::Search);
    EXPECT_EQ(Pump().size(), 2u);
    // Models need the main window, which this view has not been told of.
    view->OnCommand(ShellCmd::SpectrumModelAsked);
    view->OnCommand(ShellCmd::OptimalConditions);
    EXPECT_EQ(Pump().back(), "tqCalcOptimalConditionsMsg");
    EXPECT_EQ(prompt.Questions().size(), 2u);
}

TEST_F(AnalyzeElementViewTest, ServerMessagesReachTheGrid)
{
    // wParam 0 selects grid column 1, and -1 clears the selection.
    Receive("tqSelectedRoiChangedMsg", 0);
    Pump();
    EXPECT_EQ(view->ElementGrid()->GetSelectedCol(), 1);
    Receive("tqSelectedRoiChangedMsg", -1);
    Pump();
    EXPECT_EQ(view->ElementGrid()->GetSelectedCol(), -1);

    const int modes = view->ElementGrid()->GetModeCount();
    // A mode count of 0 is refused: the count is unchanged and a notice is raised; a count of 3 is
    // taken.
    Receive("tqSetCountConditionMsg", 0);
    Pump();
    EXPECT_EQ(view->ElementGrid()->GetModeCount(), modes);
    ASSERT_FALSE(prompt.Notices().empty());
    EXPECT_EQ(prompt.Notices().back(), "Ошибка текущего режима измерения спектра");
    Receive("tqSetCountConditionMsg", 3);
    Pump();
    EXPECT_EQ(view->ElementGrid()->GetModeCount(), 3);

    // A negative wParam on this message is reported as a failed energy calibration.
    Receive("tqCalcEnergyCalibrChangedRoiMsg", -1);
    Pump();
    EXPECT_EQ(prompt.Notices().back(), "Ошибка при проведении калибровки по энергии");
}

TEST_F(AnalyzeElementViewTest, TaskListFromTheStageTheArchiveAndTheNewCommand)
{
    CTaskGrid* tasks = view->TaskList();
    Receive("tqSaveTaskPositionAndDiafragmaMsg", 5);  // lParam 0: the stage origin
    // lParam packs Y into the high 16 bits and X into the low 16 bits, and wParam is the
    // diaphragm: (200 << 16) | 100 gives X 100, Y 200 and diaphragm 7.
    BusReceivers::Run(BusReceivers::Snapshot("tqSaveTaskPositionAndDiafragmaMsg"), 7, (200 << 16) | 100);
    ASSERT_EQ(tasks->Tasks().GetSize(), 2);
    EXPECT_EQ(tasks->Tasks()[1].m_nStageX, 100);
    EXPECT_EQ(tasks->Tasks()[1].m_nStageY, 200);
    EXPECT_EQ(tasks->Tasks()[1].m_nDiaphragm, 7);

    // Stored under a name typed into the browser; a cancelled browser changes nothing.
    CSaveLoadDlg::SetTestDriver([](CSaveLoadDlg& dialog) {
        // The driver stands in for the operator: it types a title into the browser and presses its
        // open-or-save button.
        static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle))->setText(QStringLiteral("Партия"));
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    });
    view->OnCommand(ShellCmd::SaveTasks);
    // The default answer No keeps both tasks; after Answer(true) the list is emptied.
    view->OnCommand(ShellCmd::NewTaskList);  // answered No
    EXPECT_EQ(tasks->Tasks().GetSize(), 2);
    prompt.Answer(true);
    view->OnCommand(ShellCmd::NewTaskList);
    EXPECT_EQ(tasks->Tasks().GetSize(), 0);
    CSaveLoadDlg::SetTestDriver([](CSaveLoadDlg& dialog) {
        // Closing the browser cancels the open, so the empty list stays empty.
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdClose))->click();
    });
    view->OnCommand(ShellCmd::OpenTasks);
    EXPECT_EQ(tasks->Tasks().GetSize(), 0);

    CSaveLoadDlg::SetTestDriver([](CSaveLoadDlg& dialog) {
        QListWidget* list = dialog.List();
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSelected(list->item(row)->text() == QStringLiteral("Партия"));
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    });
    view->OnCommand(ShellCmd::OpenTasks);
    // The driver is static, so it is cleared so later tests get the real dialog.
    CSaveLoadDlg::SetTestDriver({});
    ASSERT_EQ(tasks->Tasks().GetSize(), 2);
    EXPECT_EQ(tasks->Tasks()[1].m_nStageY, 200);
}

TEST_F(AnalyzeElementViewTest, HtmlReportOfTheElementListAndTheSpectrum)
{
    display->resize(800, 400);
    view->OnCommand(ShellCmd::HtmlReport);
    // Without a main window the report asks nothing before writing.
    EXPECT_TRUE(prompt.Questions().empty());  // no main window: nothing to ask with
    QFile page(dir.filePath(QStringLiteral("Report.html")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray bytes = page.readAll();
    // The page is stored in CP1251, so the Russian element name is searched for as CP1251 bytes.
    EXPECT_TRUE(bytes.contains(Cp1251::FromUtf8("Медь").c_str()));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("Spectrum01.jpg"))));
    // The offscreen desktop has no program for web pages: the operator learns where the page lies.
    const auto notices = prompt.Notices();
    // Exactly one notice appears, and it contains the page's full path.
    ASSERT_EQ(notices.size(), 1U);
    EXPECT_NE(notices[0].find(dir.filePath(QStringLiteral("Report.html")).toStdString()), std::string::npos)
        << notices[0];
}

// Measured again after a calculation, with no new result (the server ended during it): the list shows
// and the report writes no concentration of the spectrum the measurement replaced, and the report says
// once that it has none.
TEST_F(AnalyzeElementViewTest, ResultsOfAReplacedSpectrumAreNeitherShownNorReported)
{
    CFileArray<CElementItem> elements;
    elements.SetName(SharedFileNames::kElementArray);
    ASSERT_EQ(elements.Load(), IoStatus::Ok);
    elements[0].m_dConcentration = 12.5;
    elements[0].m_dIntensity = 340.0;
    elements[0].m_dError = 1.5;
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    // The done message makes the grid reload the list file; the concentration is shown with two
    // decimals.
    Receive("tqCalcConcDoneMsg", 0);
    CElementGrid* grid = view->ElementGrid();
    ASSERT_EQ(grid->GetTextRC(CElementGrid::kRowConcentration, 1), QStringLiteral("12.50"));

    CFileArray<CTubeItem> tubes;
    tubes.SetName(SharedFileNames::kTubeArray);
    tubes.SetSize(1);
    // One tube is saved so that FillLists has a tube to offer the bar's grid.
    ASSERT_EQ(tubes.Save(), IoStatus::Ok);
    CMeasureBar bar;
    bar.InitBar();
    bar.Grid()->FillLists();
    CMeasureConditionsItem mode = MeasurableMode();
    int one = 1;
    bar.Grid()->SetModes(one, &mode);
    bar.SetSampleName(QStringLiteral("S-2"));
    // The shell's own announcement of the list reaches its windows, as its bus dispatcher hands it on.
    bus.Handle("tqShellElementListChangedMsg", [](std::int32_t w, std::int32_t l) {
        return BusReceivers::Run(BusReceivers::Snapshot("tqShellElementListChangedMsg"), w, l).value_or(0);
    });
    bar.StartMeasure();
    // Starting the measurement posts the announcement; delivering it makes the grid drop the old
    // results to zeros.
    bus.DeliverPosted();
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowConcentration, 1), QStringLiteral("0.00"));
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowIntensity, 1), QStringLiteral("0.0"));

    display->resize(800, 400);
    // The count is taken here so that exactly one new notice can be required from the report.
    const std::size_t before = prompt.Notices().size();
    view->OnCommand(ShellCmd::HtmlReport);
    QFile page(dir.filePath(QStringLiteral("Report.html")));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray bytes = page.readAll();
    EXPECT_TRUE(bytes.contains(Cp1251::FromUtf8("Медь").c_str()));
    EXPECT_TRUE(bytes.contains(Cp1251::FromUtf8("не вычислена").c_str()));
    // None of the stored numbers of the replaced spectrum may appear anywhere in the page bytes.
    for (const char* number : {"12.5", "340.", "1.5"})
        EXPECT_FALSE(bytes.contains(number)) << number;
    const auto notices = prompt.Notices();
    ASSERT_EQ(notices.size(), before + 1);
    // rfind with position 0 returns 0 only when the notice begins with this text.
    EXPECT_EQ(notices.back().rfind("В отчете нет концентраций: для текущего спектра они не вычислены", 0), 0u)
        << notices.back();
}

TEST_F(AnalyzeElementViewTest, PeriodicTableDialogEditsTheList)
{
    QStringList preselected;
    // The zero-time timer fires inside the dialog's modal loop, which OnCommand enters, so the
    // dialog is the active modal widget when the lambda runs.
    QTimer::singleShot(0, [&preselected] {
        auto* dialog = qobject_cast<CPeriodicTableDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        preselected = dialog->Table().GetSelectedSymbols();
        dialog->Table().SelectSymbols({QStringLiteral("Zn"), QStringLiteral("Cu"), QStringLiteral("Fe")});
        dialog->accept();
    });
    view->OnCommand(ShellCmd::PeriodicTable);
    EXPECT_EQ(preselected, QStringList({QStringLiteral("Cu")}));
    // The list takes the dialog's selection in atomic-number order, Fe, Cu, Zn, whatever order it
    // was selected in.
    EXPECT_EQ(view->ElementGrid()->GetElementSymbols(), QStringLiteral("Fe;Cu;Zn;"));
}

TEST_F(ShellFixture, ModelRequestsWaitForTheMainWindowThenStoreTheMethod)
{
    std::vector<std::string> models;
    for (const char* name : {"tqCalcSpectrumModelMsg", "tqCalcLensTransmissionMsg"})
        server.Handle(name, [&models, name](std::int32_t, std::int32_t) {
            models.push_back(name);
            return 0;
        });
    Start();
    auto* view = frame()->findChild<CAnalyzeElementView*>();
    ASSERT_NE(view, nullptr);
    // Before the main window's announcement arrives nothing is asked or sent.
    view->OnCommand(ShellCmd::SpectrumModelAsked);
    EXPECT_TRUE(prompt.Questions().empty());
    BusReceivers::Run(BusReceivers::Snapshot("tqSetShellWndHandleMsg"), 0, CTellarixApp::MainWindowToken());
    ASSERT_EQ(view->MainWindow(), frame());

    // The request carries the bar's method in its file, written only when the request goes out.
    CFileArray<CMethodItem> method;
    method.SetName(SharedFileNames::kMethodFileArray);
    // The method file is removed so that Missing after a No answer shows that the file is written
    // only when the request actually goes out.
    QFile::remove(QString::fromStdString(method.GetPath().string()));
    prompt.Answer(false);
    view->OnCommand(ShellCmd::SpectrumModelAsked);
    EXPECT_EQ(method.Load(), IoStatus::Missing);
    prompt.Answer(true);
    view->OnCommand(ShellCmd::PrimaryModel);
    // Only the primary model was agreed to, so lens transmission is the only model request
    // recorded.
    server.DeliverPosted();
    EXPECT_EQ(models, std::vector<std::string>({"tqCalcLensTransmissionMsg"}));
    const std::vector<std::string> asked = prompt.Questions();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[asked.size() - 2], "Вычислить модель спектра?");
    EXPECT_EQ(asked.back(), "Вычислить модель первичного спектра?");
    EXPECT_EQ(method.Load(), IoStatus::Ok);

    // Chosen optimal conditions: the bar takes the method again, the grid its modes, and the spectrum
    // model is offered.
    view->ElementGrid()->SetModeCount(7);
    prompt.Answer(true);
    // The answer is preset to Yes, so the spectrum model question that follows the done message
    // posts tqCalcSpectrumModelMsg.
    BusReceivers::Run(BusReceivers::Snapshot("tqCalcOptimalConditionsDoneMsg"), 0, 0);
    EXPECT_EQ(view->ElementGrid()->GetModeCount(), frame()->MeasureBarBody()->Grid()->GetModeCount());
    EXPECT_EQ(prompt.Questions().back(), "Вычислить модель спектра?");
    server.DeliverPosted();
    EXPECT_EQ(models.back(), "tqCalcSpectrumModelMsg");
}

// "Оптимальные условия измерения": the request goes out with the element list and the method the
// operator sees in their files; the proposed modes stand in the bar, and an answer without modes
// leaves the bar's modes and says why.
TEST_F(ShellFixture, OptimalConditionsGoOutWithTheShownDataAndComeBackIntoTheBarOrAreExplained)
{
    std::vector<std::string> atRequest;
    // The handler reads the files when the request is delivered, so it sees exactly what the view
    // saved before posting.
    server.Handle("tqCalcOptimalConditionsMsg", [&atRequest](std::int32_t, std::int32_t) {
        CFileArray<CElementItem> elements;
        elements.SetName(SharedFileNames::kElementArray);
        elements.Load();
        for (int i = 0; i < elements.GetSize(); ++i)
            atRequest.push_back(elements[i].GetSymbol());
        CFileArray<CMethodItem> method;
        method.SetName(SharedFileNames::kMethodFileArray);
        atRequest.push_back(method.Load() == IoStatus::Ok ? "method" : "no method");
        return 0;
    });
    Start();
    auto* view = frame()->findChild<CAnalyzeElementView*>();
    ASSERT_NE(view, nullptr);
    BusReceivers::Run(BusReceivers::Snapshot("tqSetShellWndHandleMsg"), 0, CTellarixApp::MainWindowToken());
    CMeasureBar* bar = frame()->MeasureBarBody();
    CMeasureConditionsItem typed = MeasurableMode();
    int one = 1;
    bar->Grid()->SetModes(one, &typed);
    // The picked symbols exist only in the grid; the request must save them, and they come back in
    // atomic-number order, Cr then Fe.
    view->ElementGrid()->SetElementSymbols(QStringLiteral("Fe;Cr;"));  // picked, not yet saved

    view->OnCommand(ShellCmd::OptimalConditions);
    server.DeliverPosted();
    EXPECT_EQ(atRequest, (std::vector<std::string>{"Cr", "Fe", "method"}));

    // The server's method as it answers: with no mode, then with two.
    const auto answer = [](std::vector<std::pair<int, int>> modes) {
        CFileArray<CMethodItem> method;
        method.SetName(SharedFileNames::kMethodFileArray);
        ASSERT_TRUE(IsLoaded(method.Load()));
        method.SetSize(1);
        method[0].m_nModeCount = static_cast<int>(modes.size());
        for (std::size_t i = 0; i < modes.size(); ++i) {
            CMeasureConditionsItem& m = method[0].m_Modes[i];
            m.m_nTube = 1;
            m.m_nVoltage = modes[i].first;
            m.m_nCurrent = modes[i].second;
            m.m_nLiveTime = m.m_nRealTime = 100;
        }
        ASSERT_EQ(method.Save(), IoStatus::Ok);
        BusReceivers::Run(BusReceivers::Snapshot("tqCalcOptimalConditionsDoneMsg"), 0, 0);
    };
    // The picked elements have no concentration yet: the server models nothing and proposes no mode.
    const std::size_t noticesBefore = prompt.Notices().size();
    // An empty answer raises one notice and leaves the bar's single 30 kV mode in place.
    answer({});
    ASSERT_EQ(prompt.Notices().size(), noticesBefore + 1);
    EXPECT_EQ(prompt.Notices().back().rfind("Оптимальные условия не вычислены: концентрации элементов списка не заданы", 0), 0u)
        << prompt.Notices().back();
    EXPECT_EQ(bar->Grid()->GetModeCount(), 1);
    EXPECT_EQ(bar->Grid()->Mode(0).m_nVoltage, 30);

    // The two-mode answer raises the spectrum model question; No is preset so nothing is posted.
    prompt.Answer(false);  // "Вычислить модель спектра?"
    answer({{11, 70}, {25, 300}});
    ASSERT_EQ(bar->Grid()->GetModeCount(), 2);
    EXPECT_EQ(bar->Grid()->Mode(0).m_nVoltage, 11);
    EXPECT_EQ(bar->Grid()->Mode(1).m_nCurrent, 300);
    EXPECT_EQ(bar->Grid()->Mode(1).m_nLiveTime, 100);
    EXPECT_EQ(bar->ModeTabs()->count(), 3);
    EXPECT_EQ(prompt.Questions().back(), "Вычислить модель спектра?");

    // Without elements the reason is the empty list.
    view->ElementGrid()->SetElementSymbols(QString());
    view->OnCommand(ShellCmd::OptimalConditions);
    answer({});
    EXPECT_EQ(prompt.Notices().back().rfind("Оптимальные условия не вычислены: список элементов пуст", 0), 0u)
        << prompt.Notices().back();
    EXPECT_EQ(bar->Grid()->GetModeCount(), 2);
}
