/*
 * Tests for CMeasureBar on its own, run against a temporary data folder named by TELLARIX_FILES,
 * with a "tqDevice" peer on an in-memory bus that records the messages the bar posts to it. The
 * free helpers write and read CFileArray files and archive entries, so each test sets up the files
 * the bar reads and then checks what the bar wrote back. Broadcast runs the bar's receivers
 * directly, as if tqMath or the device had sent that message. Modal dialogs are answered either by
 * a polling timer or by CSaveLoadDlg's test driver, and ScriptedPrompt records each notice and
 * question and supplies queued answers. SetUp installs the bus and the filter file before any bar
 * is built, and TearDown destroys the bar before the bus is removed.
 */
#include "exchange/CConfigInfoItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrixArchive.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CMethodItem.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/CTaskItem.h"
#include "exchange/CTubeItem.h"
#include "physics/CSpectrumItem.h"
#include "platform/Cp1251.h"
#include "platform/InMemoryMessageBus.h"
#include "platform/ScriptedPrompt.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CMeasureBar.h"
#include "shell/CMeasureConditionsGrid.h"
#include "shell/CResultSaveAsDlg.h"
#include "shell/CSaveLoadDlg.h"
#include "shell/CTextExport.h"
#include "shell/CTextFileCommands.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>

#include "support/MeasurableMode.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Starts from Init() so that every field not set here keeps the item's initial value; channels are
// fixed at 2048 and the tube at 1. Voltage, current and times are doubles so that tests can check
// how the bar turns them into whole numbers, for example 10.9 kV becoming 10.
CSpectrumItem Spectrum(double kV, double uA, int filter, double live, double real, int environment = 1)
{
    CSpectrumItem s;
    s.Init();
    s.m_nChannels = 2048;
    s.m_nTube = 1;
    s.m_dVoltage = kV;
    s.m_dCurrent = uA;
    s.m_nFilter = filter;
    s.m_dLiveTime = live;
    s.m_dRealTime = real;
    s.m_nAtmosphere = environment;
    return s;
}

// Replaces the file of that name with the given records and title. Because the check is an ASSERT
// inside a helper, a failed save aborts only this helper and the calling test goes on, with the
// failure recorded.
template <typename T>
void Write(std::string_view name, const std::vector<T>& records, const std::string& title = "untitled")
{
    CFileArray<T> file;
    file.SetName(name);
    file.SetTitle(title);
    // The loop is bounded by GetSize, so the file and the vector always have the same length; an
    // empty vector writes an empty file, which the empty task list and empty element list cases
    // rely on.
    file.SetSize(static_cast<int>(records.size()));
    for (int i = 0; i < file.GetSize(); ++i)
        file[i] = records[static_cast<std::size_t>(i)];
    ASSERT_EQ(file.Save(), IoStatus::Ok);
}

// Uses EXPECT rather than ASSERT so that a failed load still returns the array, possibly empty,
// with the file name in the failure message; callers then ASSERT on the size before they index.
template <typename T>
CFileArray<T> Read(std::string_view name)
{
    CFileArray<T> file;
    file.SetName(name);
    EXPECT_EQ(file.Load(), IoStatus::Ok) << name;
    return file;
}

// Stores the spectra as one entry of CSpectrumArchive, keyed by title. Only the archive is named,
// so the set itself is never written to a current file; it exists only as the archive entry that
// the standards and open-set tests look up by name.
void StoreSet(const std::string& title, const std::vector<CSpectrumItem>& spectra)
{
    CFileArray<CSpectrumItem> set;
    set.SetTitle(title);
    set.SetSize(static_cast<int>(spectra.size()));
    for (int i = 0; i < set.GetSize(); ++i)
        set[i] = spectra[static_cast<std::size_t>(i)];
    CFileArchive<CSpectrumItem> archive;
    archive.SetName("CSpectrumArchive");
    ASSERT_EQ(archive.Save(set, false, true, true), ArchiveStatus::Ok);
}

// A bar alone on a temporary data folder; the device program is a peer on an in-memory bus.
class MeasureBarMethodTest : public ::testing::Test {
protected:
    // TELLARIX_FILES is set before anything is saved, because every file below, and those the bar
    // writes, are expected under dir; the later existence checks use paths in dir.path().
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("TELLARIX_FILES", qPrintable(dir.path()), 1);
        // The shell bus is installed before any bar exists, so that every bar the tests build
        // posts through it and its receivers are found by Broadcast.
        MessageBus::Install(&shell);
        // Each handler records "name w" and ignores l. Entries appear only when Posted() delivers
        // the device's queue, so a post is not seen at the moment the bar makes it.
        for (const char* name : {"tqRunningMeasureMsg", "tqMultiSpectrumChangedMsg", "tqSetCountConditionMsg",
                                 "tqCalcConcFPMsg"})
            device.Handle(name, [this, name](std::int32_t w, std::int32_t) {
                posted.emplace_back(std::string(name) + " " + std::to_string(w));
                return 0;
            });
        // Two filter records, Al 0.1 and Cu 0.05. The conditions test expects a mode with filter 3
        // to take record 1 (Cu, 0.05), and a mode with filter 1 to get thickness 0.
        CFileArray<CFiltersAndTargetsItem> filters;
        filters.SetName("CFiltersAndTargetsArray");
        filters.SetSize(2);
        filters[0].SetMaterial("Al");
        filters[0].m_dThickness = 0.1;
        filters[1].SetMaterial("Cu");
        filters[1].m_dThickness = 0.05;
        ASSERT_EQ(filters.Save(), IoStatus::Ok);
    }

    // The bar is destroyed first, while its bus is still installed; one test shows that destroying
    // a bar stores its method. The unsetenv also covers tests that point TELLARIX_FILES elsewhere
    // and return early.
    void TearDown() override
    {
        bar.reset();
        MessageBus::Install(nullptr);
        ::unsetenv("TELLARIX_FILES");
    }

    // One tube of the default description (5..50 kV, 20..1000 uA).
    static void WriteTube() { Write<CTubeItem>("CTubeArray", {CTubeItem{}}); }

    // make_unique builds the new bar before the assignment destroys any old one, and InitBar runs
    // only after that. Most tests reset the old bar first anyway, so its stored method is on disk
    // before the new bar reads it.
    void MakeBar()
    {
        bar = std::make_unique<CMeasureBar>();
        bar->InitBar();
    }

    // Snapshots the receivers registered for the name and runs them synchronously with w and l, so
    // everything the bar does in answer has finished when this returns, with no event loop needed.
    static void Broadcast(const char* name, std::int32_t w, std::int32_t l)
    {
        BusReceivers::Run(BusReceivers::Snapshot(name), w, l);
    }

    // Returns everything recorded since the list was last cleared, not just the newest posts;
    // tests that look for a fresh post clear posted first or compare counts before and after.
    std::vector<std::string> Posted()
    {
        device.DeliverPosted();
        return posted;
    }

    // Removed with its contents when the fixture is destroyed, so each test starts from an empty
    // data folder.
    QTemporaryDir dir;
    InMemoryMessageBus shell{"Tellarix", 31};
    // Built from shell, so it must stay declared after shell; members are constructed in
    // declaration order.
    InMemoryMessageBus device{shell, "tqDevice", 32};
    std::vector<std::string> posted;
    // Notices and questions the bar raises during a test are read from here, and the answers
    // queued with Answer are handed out in order.
    ScriptedPrompt prompt;
    std::unique_ptr<CMeasureBar> bar;
};

// Twelve spectra with voltages 10.9..21.9, currents 100..111, filters cycling 1,2,3 and live times
// 9.5..20.5. Only the first ten become modes: live 9.5 gives 10 (9.5 + 0.5 truncated) and voltage
// 10.9 gives 10.
TEST_F(MeasureBarMethodTest, ConditionsComeFromTheFirstTenSpectraAndTheTabsFollow)
{
    std::vector<CSpectrumItem> spectra;
    for (int i = 0; i < 12; ++i)
        spectra.push_back(Spectrum(10.0 + i + 0.9, 100.0 + i, 1 + i % 3, 9.5 + i, 20.4));
    Write<CSpectrumItem>("CMultiSpectrumFileArray", spectra);
    MakeBar();
    // With w 1 the conditions go from the measured set into the grid; the next test uses w 2 for
    // the other direction.
    Broadcast("tqCopySpectrumConditionMsg", 1, 0);
    CMeasureConditionsGrid& grid = *bar->Grid();
    ASSERT_EQ(grid.GetModeCount(), 10);
    for (int i = 0; i < 10; ++i) {
        const CMeasureConditionsItem& m = grid.Mode(i);
        EXPECT_EQ(m.m_nVoltage, 10 + i) << i;  // truncated
        EXPECT_EQ(m.m_nCurrent, 100 + i) << i;
        EXPECT_EQ(m.m_nFilter, 1 + i % 3) << i;
        EXPECT_EQ(m.m_nLiveTime, 10 + i) << i;  // + 0.5, truncated
    }
    QTabBar* tabs = bar->ModeTabs();
    // Ten mode tabs plus the last tab, which shows the device's current conditions.
    ASSERT_EQ(tabs->count(), 11);
    EXPECT_EQ(tabs->tabText(9), QStringLiteral("Набор 10"));
    EXPECT_EQ(tabs->tabText(10), QStringLiteral("Текущие"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(grid.GetCurrentMode(), 0);
    // The bar tells the device how many modes it now has.
    const auto messages = Posted();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "tqSetCountConditionMsg 10"), messages.end());

    // A single spectrum gives one mode and one tab before "Текущие".
    Write<CSpectrumItem>("CMultiSpectrumFileArray", {Spectrum(40, 50, 1, 5, 5)});
    // Running the copy again on a one-spectrum set shrinks the grid and the tabs to match, so no
    // modes are left over from the twelve-spectrum set.
    Broadcast("tqCopySpectrumConditionMsg", 1, 0);
    EXPECT_EQ(grid.GetModeCount(), 1);
    EXPECT_EQ(tabs->count(), 2);
}

// The calibration's linear term, 0.011, is expected to become each conditioned spectrum's m_dGain.
// Counts in channel 100 must survive unchanged, and the third spectrum, which has no mode, keeps
// its voltage 0 and range 0.
TEST_F(MeasureBarMethodTest, ConditionsGoIntoTheMeasuredSpectraWithoutTouchingTheirCounts)
{
    CFileArray<CConfigInfoItem> config;
    config.SetName("CConfigInfoArray");
    config.SetSize(1);
    config[0].m_energyZero = -0.05;
    config[0].m_energyLinear = 0.011;
    ASSERT_EQ(config.Save(), IoStatus::Ok);
    CSpectrumItem measured = Spectrum(0, 0, 1, 0, 0);
    measured.m_fCounts[100] = 1234.0f;
    // Three spectra, two modes: only the first two take conditions.
    Write<CSpectrumItem>("CMultiSpectrumFileArray", {measured, measured, measured});
    MakeBar();
    // modes[0] leaves its filter at the item's default, which the checks below expect to arrive in
    // the spectrum as filter 1.
    CMeasureConditionsItem modes[2];
    modes[0].m_nVoltage = 15;
    modes[0].m_nCurrent = 200;
    modes[0].m_nLiveTime = modes[0].m_nRealTime = 30;
    modes[1] = modes[0];
    modes[1].m_nVoltage = 45;
    modes[1].m_nFilter = 3;  // filter record 1, Cu
    int n = 2;
    bar->Grid()->SetModes(n, modes);
    // w 2 copies the grid's modes into the measured spectra, one mode per spectrum by index.
    Broadcast("tqCopySpectrumConditionMsg", 2, 0);
    const auto set = Read<CSpectrumItem>("CMultiSpectrumFileArray");
    ASSERT_EQ(set.GetSize(), 3);
    EXPECT_EQ(set[0].m_dVoltage, 15.0);
    EXPECT_EQ(set[0].m_nFilter, 1);
    EXPECT_EQ(set[0].m_dFilterThickness, 0.0);
    EXPECT_EQ(set[1].m_dVoltage, 45.0);
    EXPECT_EQ(set[1].m_nFilter, 3);
    EXPECT_EQ(std::string(set[1].m_szFilterSymbol, 2), "Cu");
    EXPECT_EQ(set[1].m_dFilterThickness, 0.05);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(set[i].m_dLiveTime, 30.0) << i;
        EXPECT_EQ(set[i].m_dGain, 0.011) << i;
        EXPECT_EQ(set[i].m_nRange, 1) << i;
        EXPECT_EQ(set[i].m_fCounts[100], 1234.0f) << i;
    }
    EXPECT_EQ(set[2].m_dVoltage, 0.0);
    EXPECT_EQ(set[2].m_nRange, 0);
    // The readers of the measured set are told that it changed.
    const auto messages = Posted();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "tqMultiSpectrumChangedMsg 0"), messages.end());
}

// The current method file is titled "Сталь" in code page 1251; its standard matrix and regression
// coefficients are stored as archive entries under that title. The element archive has no such
// entry, so the element list already in place must be left untouched.
TEST_F(MeasureBarMethodTest, MethodDataCopiesAllFourArchivesAndKeepsWhatIsMissing)
{
    // Titles are stored in code page 1251, so archive entries are keyed by the converted bytes,
    // not by UTF-8.
    const std::string method = Cp1251::FromUtf8("Сталь");
    CFileArray<CMethodItem> current;
    current.SetName("CMethodFileArray");
    current.SetTitle(method);
    current.SetSize(1);
    ASSERT_EQ(current.Save(), IoStatus::Ok);
    CFileMatrix<CStandardMatrixItem> matrix;
    matrix.SetTitle(method);
    matrix.SetSize(2, 3);
    matrix(1, 2).m_dConcentration = 18.5;
    CFileMatrixArchive<CStandardMatrixItem> matrices;
    matrices.SetName("CStandardMatrixArchive");
    ASSERT_EQ(matrices.Save(matrix, false, true, true), ArchiveStatus::Ok);
    CFileMatrix<CRegrCoeffItem> coefficients;
    coefficients.SetTitle(method);
    coefficients.SetSize(2, 3);
    coefficients(0, 1).m_dLinear = 0.75;
    CFileMatrixArchive<CRegrCoeffItem> coefficientArchive;
    coefficientArchive.SetName("CRegrCoeffArchive");
    ASSERT_EQ(coefficientArchive.Save(coefficients, false, true, true), ArchiveStatus::Ok);
    // The element list is not archived for this method: the current one stays.
    Write<CElementItem>("CElementArray", {CElementItem{}}, "kept");

    MakeBar();
    // The test reloads the method before LoadMethodData, so the entries sought are those of the
    // title written above.
    bar->ReloadMethod();
    bar->LoadMethodData();

    // The matrix must come back with its shape (2 by 3) as well as its values, so it is read into
    // a fresh matrix instead of one already sized.
    CFileMatrix<CStandardMatrixItem> gotMatrix;
    gotMatrix.SetName("CStandardMatrix");
    ASSERT_EQ(gotMatrix.Load(), IoStatus::Ok);
    EXPECT_EQ(gotMatrix.GetRows(), 2);
    EXPECT_EQ(gotMatrix.GetCols(), 3);
    EXPECT_EQ(gotMatrix(1, 2).m_dConcentration, 18.5);
    CFileMatrix<CRegrCoeffItem> gotCoefficients;
    gotCoefficients.SetName("CRegrCoeffMatrix");
    ASSERT_EQ(gotCoefficients.Load(), IoStatus::Ok);
    EXPECT_EQ(gotCoefficients(0, 1).m_dLinear, 0.75);
    EXPECT_EQ(Read<CElementItem>("CElementArray").GetTitle(), "kept");
}

// Runs once with ten stored modes and once with twelve. Both show eleven tabs, so at most ten
// modes are shown; every slot has voltage 10 + i, which makes tab 9 show 19 kV.
TEST_F(MeasureBarMethodTest, EveryModeOfALoadedMethodHasItsTabBeforeTheDevicesOwn)
{
    for (const int stored : {10, 12}) {
        CFileArray<CMethodItem> method;
        method.SetName("CMethodFileArray");
        method.SetSize(1);
        method[0].m_nModeCount = stored;
        for (int i = 0; i < CMethodItem::kModeSlots; ++i)
            method[0].m_Modes[i].m_nVoltage = 10 + i;
        ASSERT_EQ(method.Save(), IoStatus::Ok);
        MakeBar();
        QTabBar* tabs = bar->ModeTabs();
        ASSERT_EQ(tabs->count(), 11) << stored;
        // Choosing a tab switches the grid: tabs 0 to 9 show the modes, and tab 10 shows the
        // device's current conditions.
        tabs->setCurrentIndex(9);
        EXPECT_FALSE(bar->Grid()->IsShowingCurrent());
        EXPECT_EQ(bar->Grid()->Mode(9).m_nVoltage, 19);
        tabs->setCurrentIndex(10);
        EXPECT_TRUE(bar->Grid()->IsShowingCurrent()) << stored;
        bar.reset();  // stores the method: ten modes, all kept
        EXPECT_EQ(Read<CMethodItem>("CMethodFileArray")[0].m_nModeCount, 10);
    }
}

// The stored method has kind 2, the value another test uses for a method by name, and one mode at
// 49 kV. The standards tests check when those modes are replaced.
class StandardModesTest : public MeasureBarMethodTest {
protected:
    void SetUp() override
    {
        MeasureBarMethodTest::SetUp();
        CFileArray<CMethodItem> method;
        method.SetName("CMethodFileArray");
        method.SetTitle("Regr");
        method.SetSize(1);
        method[0].m_nKind = 2;
        method[0].m_nModeCount = 1;
        method[0].m_Modes[0].m_nVoltage = 49;  // the grid's mode, kept when the standards say nothing
        ASSERT_EQ(method.Save(), IoStatus::Ok);
    }

    // Writes the standard list with each name converted to code page 1251, so that it matches the
    // archive titles StoreSet uses.
    void Standards(const std::vector<std::string>& names)
    {
        std::vector<CStandardItem> items(names.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            items[i].SetName(Cp1251::FromUtf8(names[i]));
        Write<CStandardItem>("CStandardArray", items);
    }

    // Builds a bar, reloads the method and stores it, then returns the stored record, so each test
    // sees the modes the bar settled on.
    CMethodItem Stored()
    {
        MakeBar();
        bar->ReloadMethod();
        bar->StoreCurrentMethod(true);
        return Read<CMethodItem>("CMethodFileArray")[0];
    }
};

// "Без спектра" has no stored set and is skipped without a notice. A and B differ only in real
// time (120 vs 121, 35 vs 44), which is not compared, so their two modes are taken. A live time of
// 99.6 becomes 100.
TEST_F(StandardModesTest, StandardsMeasuredAlikeGiveTheirModes)
{
    Standards({"A", "Без спектра", "B"});
    StoreSet("A", {Spectrum(15, 100, 1, 99.6, 120), Spectrum(40, 50, 2, 30, 35)});
    StoreSet("B", {Spectrum(15, 100, 1, 99.6, 121), Spectrum(40, 50, 2, 30, 44)});  // only real time differs
    const CMethodItem m = Stored();
    EXPECT_EQ(m.m_nModeCount, 2);
    EXPECT_EQ(m.m_Modes[0].m_nVoltage, 15);
    EXPECT_EQ(m.m_Modes[0].m_nLiveTime, 100);
    EXPECT_EQ(m.m_Modes[1].m_nFilter, 2);
    EXPECT_TRUE(prompt.Notices().empty());
}

// A is measured at 15 kV and Б at 20 kV, so the standards disagree. A single notice names both
// standards and the one chosen, and the first standard's mode (15 kV) is stored.
TEST_F(StandardModesTest, DifferingStandardIsNamedAndTheFirstOnesModesAreTaken)
{
    Standards({"A", "Б"});
    StoreSet("A", {Spectrum(15, 100, 1, 100, 120)});
    StoreSet(Cp1251::FromUtf8("Б"), {Spectrum(20, 100, 1, 100, 120)});
    const CMethodItem m = Stored();
    EXPECT_EQ(m.m_nModeCount, 1);
    EXPECT_EQ(m.m_Modes[0].m_nVoltage, 15);
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0],
              "Стандартные образцы\nA\nБ\nимеют разные режимы измерения\nВыбран режим измерения\nA");
}

// With no standard list at all, the grid's 49 kV mode is stored, and one notice says so.
TEST_F(StandardModesTest, WithoutStandardsTheGridsModesStay)
{
    const CMethodItem m = Stored();
    EXPECT_EQ(m.m_nModeCount, 1);
    EXPECT_EQ(m.m_Modes[0].m_nVoltage, 49);
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], "Стандартные образцы не найдены. Выбран текущий режим измерения.");
}

// Answers the modal dialogs one after another as they open.
void AnswerDialogs(std::vector<std::function<void(QWidget*)>> answers)
{
    // Parented to qApp so it outlives this function; every 20 ms it looks for an answer to give.
    // It acts only while a visible CResultSaveAsDlg is the active modal widget, so it fires inside
    // that dialog's own event loop.
    auto* timer = new QTimer(qApp);
    // Held by a shared_ptr so the list outlives this call and is shared by every run of the
    // lambda.
    auto remaining = std::make_shared<std::vector<std::function<void(QWidget*)>>>(std::move(answers));
    QObject::connect(timer, &QTimer::timeout, timer, [timer, remaining] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !qobject_cast<CResultSaveAsDlg*>(modal) || !modal->isVisible())
            return;
        // Copied before erase, because erase destroys the front element.
        auto next = remaining->front();
        remaining->erase(remaining->begin());
        // deleteLater only defers deletion, so this call still goes on to answer the dialog. Any
        // dialog that opens after the last answer is given gets no answer from this timer.
        if (remaining->empty())
            timer->deleteLater();
        next(modal);
    });
    timer->start(20);
}

// The cast assumes the dialog is a CResultSaveAsDlg, which AnswerDialogs checks before calling an
// answer.
void Accept(QWidget* dlg, const QString& name)
{
    auto* saveAs = qobject_cast<CResultSaveAsDlg*>(dlg);
    saveAs->NameEdit()->setText(name);
    saveAs->accept();
}

// The first answer accepts an empty name, which must bring a notice and the dialog again. The
// second gives "Проба 7", which becomes the sample name and the key of the stored result.
TEST_F(MeasureBarMethodTest, UnnamedResultAsksForANameUntilOneIsGiven)
{
    Write<CElementItem>("CElementArray", {CElementItem{}}, "calc");
    MakeBar();
    bar->SetStorage(true, false, false);
    AnswerDialogs({[](QWidget* d) { Accept(d, QString()); }, [](QWidget* d) { Accept(d, QStringLiteral("Проба 7")); }});
    // w 0 is a successful answer; another test sends -1 for a failed one.
    Broadcast("tqCalcConcDoneMsg", 0, 1);
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], "Введите имя результата.");
    EXPECT_EQ(bar->SampleName(), QStringLiteral("Проба 7"));
    CFileArchive<CElementItem> results;
    results.SetName("CResultArchive");
    CFileArray<CElementItem> stored;
    EXPECT_EQ(results.Load(Cp1251::FromUtf8("Проба 7"), stored), ArchiveStatus::Ok);
}

// With the dialog rejected, no name is taken and neither result archive file is created.
TEST_F(MeasureBarMethodTest, CancelledNameStoresNoResult)
{
    Write<CElementItem>("CElementArray", {CElementItem{}}, "calc");
    MakeBar();
    bar->SetStorage(true, true, false);
    AnswerDialogs({[](QWidget* d) { qobject_cast<QDialog*>(d)->reject(); }});
    Broadcast("tqCalcConcDoneMsg", 0, 1);
    EXPECT_TRUE(bar->SampleName().isEmpty());
    EXPECT_FALSE(QDir(dir.path()).exists(QStringLiteral("CResultArchive.sav")));
    EXPECT_FALSE(QDir(dir.path()).exists(QStringLiteral("CSelectResultArchive.sav")));
}

// Three refused task starts: no task file, an empty list and a file that is not a task list.
// Notices 0 and 2 are the empty-list notice; notice 1, for the unreadable file, is not checked
// here.
TEST_F(MeasureBarMethodTest, NothingStartsOnAnEmptyTaskListOrFilesThatCannotBeWritten)
{
    MakeBar();
    bar->StartTaskMeasure();  // no task file at all
    Write<CTaskItem>("CTaskFileArray", {});
    bar->StartTaskMeasure();
    QFile bad(dir.filePath(QStringLiteral("CTaskFileArray.sav")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly | QIODevice::Truncate));
    bad.write("not a task list");
    bad.close();
    bar->StartTaskMeasure();
    EXPECT_FALSE(bar->IsRunning());
    // The spectrum file cannot be replaced: the device would measure into a stale file.
    // (a directory with something in it, so that clearing the temporary fails too)
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("CSpectrumFileArray.sav.tmp/x")));
    // The tube, filled lists, a measurable mode and a sample name are set up so that only the
    // blocked spectrum file can stop this start.
    WriteTube();
    bar->Grid()->FillLists();
    CMeasureConditionsItem mode = MeasurableMode();
    int one = 1;
    bar->Grid()->SetModes(one, &mode);
    bar->SetSampleName(QStringLiteral("S"));
    bar->StartMeasure();
    EXPECT_FALSE(bar->IsRunning());
    // rfind(prefix, 0) == 0 tests for a prefix, so no running-measure post of any w may appear.
    for (const std::string& message : Posted())
        EXPECT_NE(message.rfind("tqRunningMeasureMsg", 0), 0u) << message;
    const auto notices = prompt.Notices();
    // Exactly four notices: three from the task starts and one from the blocked spectrum file.
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0], "Список задач пуст.");
    EXPECT_EQ(notices[2], "Список задач пуст.");
    EXPECT_EQ(notices[3], "Файл измерения не записан, измерение не начато. CSpectrumFileArray.sav: на месте файла папка");
}

// A task whose measurement cannot start stays first in the list: once the cause is gone, the next run
// measures it and then the others.
TEST_F(MeasureBarMethodTest, ATaskWhoseMeasurementCannotStartStaysInTheList)
{
    // The temporary spectrum path is blocked only by the first case; removing it when absent does
    // nothing, so both cases can share the recovery steps below.
    const QString blocker = dir.filePath(QStringLiteral("CSpectrumFileArray.sav.tmp"));
    struct Case {
        const char* cause;
        std::function<void(CMeasureConditionsItem&)> block;
        const char* notice;
    };
    const Case cases[] = {
        {"spectrum file not writable",
         [&](CMeasureConditionsItem&) { ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("CSpectrumFileArray.sav.tmp/x"))); },
         "Файл измерения не записан, измерение не начато."},
        {"mode outside the tube", [](CMeasureConditionsItem& mode) { mode.m_nVoltage = 60; }, "60 кВ вне диапазона трубки"},
    };
    WriteTube();
    // Each case writes its own three tasks and builds a new bar, so the cases do not depend on
    // each other.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        std::vector<CTaskItem> tasks(3);
        for (int i = 0; i < 3; ++i)
            tasks[static_cast<std::size_t>(i)].SetSampleName("Sample" + std::to_string(i + 1));
        Write<CTaskItem>("CTaskFileArray", tasks);
        MakeBar();
        CMeasureConditionsItem mode = MeasurableMode();
        c.block(mode);
        int one = 1;
        bar->Grid()->SetModes(one, &mode);
        // Cleared so that the single running-measure post counted later belongs to this case.
        posted.clear();
        bar->StartTaskMeasure();
        // IsBusy, not just IsRunning: a refused task start must leave the bar free to start again.
        EXPECT_FALSE(bar->IsBusy());
        ASSERT_FALSE(prompt.Notices().empty());
        EXPECT_NE(prompt.Notices().back().find(c.notice), std::string::npos) << prompt.Notices().back();
        // The refused task is neither removed nor reordered: all three tasks stay, in their order.
        CFileArray<CTaskItem> kept = Read<CTaskItem>("CTaskFileArray");
        ASSERT_EQ(kept.GetSize(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(kept[i].GetSampleName(), "Sample" + std::to_string(i + 1));

        // With the cause gone, the same StartTaskMeasure measures Sample1 and removes it from the
        // list, leaving Sample2 first.
        QDir(blocker).removeRecursively();
        mode = MeasurableMode();
        bar->Grid()->SetModes(one, &mode);
        bar->StartTaskMeasure();
        EXPECT_TRUE(bar->IsRunning());
        EXPECT_EQ(bar->SampleName(), QStringLiteral("Sample1"));
        const auto messages = Posted();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), "tqRunningMeasureMsg 1"), 1);
        CFileArray<CTaskItem> left = Read<CTaskItem>("CTaskFileArray");
        ASSERT_EQ(left.GetSize(), 2);
        EXPECT_EQ(left[0].GetSampleName(), "Sample2");
        // Stopped and destroyed here so that the next case starts without a running measurement.
        bar->StopMeasure();
        bar.reset();
    }
}

// A task series whose sample cannot get its concentrations ends there, the rest of the list kept, and
// says why: the bar is idle again (a task series left on would keep the start disabled for good).
TEST_F(MeasureBarMethodTest, ATaskSeriesWhoseConcentrationsCannotBeHadEnds)
{
    // Each case starts a two-task series that must end after the first sample, leaving Sample2 in
    // the list and the bar idle.
    struct Case {
        const char* cause;
        const char* method;   // the named regression method the bar measures by; "" for none
        bool answerError;     // the server answers the request with its error
        const char* notice;
    };
    const Case cases[] = {
        {"the server's error", "", true, "Ошибка при вычислении концентрации."},
        {"a named method missing from the archive", "Gone", false, "Метод Gone не найден."},
    };
    WriteTube();
    CElementItem fe;
    fe.SetSymbol("Fe");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        Write<CElementItem>("CElementArray", {fe});
        std::vector<CTaskItem> tasks(2);
        tasks[0].SetSampleName("Sample1");
        tasks[1].SetSampleName("Sample2");
        Write<CTaskItem>("CTaskFileArray", tasks);
        // An empty method title means a method not chosen by name.
        const bool named = *c.method != '\0';
        CConfigInfoItem config;
        // The configuration and the method kind agree: by name with kind 2, or neither.
        config.m_methodByName = named ? 1 : 0;
        Write<CConfigInfoItem>("CConfigInfoArray", {config});
        CMethodItem method;
        method.m_nKind = named ? 2 : 0;
        method.m_nModeCount = 1;
        method.m_Modes[0] = MeasurableMode();
        Write<CMethodItem>("CMethodFileArray", {method}, c.method);
        MakeBar();
        if (named)
            prompt.Answer(true);  // measure by the method missing from the archive all the same
        bar->StartTaskMeasure();
        ASSERT_TRUE(bar->IsRunning());
        CSpectrumItem measured;
        measured.m_nChannels = 2048;
        measured.m_fCounts[100] = 5.0f;
        // Writes the measured spectrum that the completion message refers to.
        Write<CSpectrumItem>("CSpectrumFileArray", {measured});
        Broadcast("tqCompletedMeasureMsg", 0, 0);
        // Only the server-error case waits for an answer; in the missing-method case the series
        // ends at completion, without any request that needs answering.
        if (c.answerError) {
            EXPECT_TRUE(bar->IsBusy());  // waiting for its concentrations
            Broadcast("tqCalcConcDoneMsg", -1, 1);
        }
        // Either way, the bar must end up idle.
        EXPECT_FALSE(bar->IsBusy());
        ASSERT_FALSE(prompt.Notices().empty());
        EXPECT_EQ(prompt.Notices().back(), c.notice);
        CFileArray<CTaskItem> left = Read<CTaskItem>("CTaskFileArray");
        ASSERT_EQ(left.GetSize(), 1);
        EXPECT_EQ(left[0].GetSampleName(), "Sample2");
        bar.reset();
    }
}

// A result that could not be stored is said with the archive and the cause, and no window is told
// that the archive changed.
TEST_F(MeasureBarMethodTest, AResultArchiveThatCannotBeWrittenIsNamedAndNotAnnounced)
{
    // CResultArchive.sav is a symbolic link to a file that does not exist. The store must be
    // refused with a notice that names the link, without creating the target and without
    // announcing a change to the result table.
    Write<CElementItem>("CElementArray", {CElementItem{}}, "calc");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.sav")), dir.filePath(QStringLiteral("CResultArchive.sav"))));
    // Registered so that an announcement, if one were posted, would show up in posted.
    device.Handle("tqShellResultTableChangedMsg", [this](std::int32_t, std::int32_t) {
        posted.emplace_back("tqShellResultTableChangedMsg");
        return 0;
    });
    MakeBar();
    bar->SetSampleName(QStringLiteral("S"));
    bar->SetStorage(true, false, false);
    Broadcast("tqCalcConcDoneMsg", 0, 1);
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_NE(prompt.Notices()[0].find("Результат не сохранён. CResultArchive.sav: это символическая ссылка"),
              std::string::npos) << prompt.Notices()[0];
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("elsewhere.sav"))));
    for (const std::string& message : Posted())
        EXPECT_NE(message, "tqShellResultTableChangedMsg");
}

// A full disk during a measurement stops it with the file and the cause, and tears nothing.
TEST_F(MeasureBarMethodTest, AMeasurementWhoseSpectrumCannotBeWrittenStopsAndSaysSo)
{
    // One mebibyte disk; the test is skipped where mounting is not allowed. The data folder is
    // pointed at it, and TearDown unsets the variable if an assertion returns early.
    SmallDisk disk(1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    ::setenv("TELLARIX_FILES", disk.Path().c_str(), 1);
    WriteTube();
    MakeBar();
    CMeasureConditionsItem mode = MeasurableMode();
    int one = 1;
    bar->Grid()->FillLists();
    bar->Grid()->SetModes(one, &mode);
    bar->SetSampleName(QStringLiteral("S"));
    bar->StartMeasure();
    ASSERT_TRUE(bar->IsRunning());
    CSpectrumItem measured;
    measured.m_nChannels = 2048;
    measured.m_fCounts[100] = 5.0f;
    Write<CSpectrumItem>("CSpectrumFileArray", {measured});
    // Called at once, so that before holds the measured set as it was, or an empty array if there
    // is none.
    const QByteArray before = [&] {
        QFile f(QString::fromStdString((disk.Path() / "CMultiSpectrumFileArray.sav").string()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // No free space is left before completion, so the bar's write of the measured spectrum fails.
    disk.FillLeaving(0);

    Broadcast("tqCompletedMeasureMsg", 0, 0);
    EXPECT_FALSE(bar->IsRunning());
    ASSERT_FALSE(prompt.Notices().empty());
    EXPECT_EQ(prompt.Notices().back(),
              "Спектр измерения не записан. CSpectrumFileArray.sav: нет места на диске Измерение остановлено.");
    QFile after(QString::fromStdString((disk.Path() / "CMultiSpectrumFileArray.sav").string()));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    // The measured set must be byte for byte what it was, and the device's spectrum file must
    // still load, so the failed write leaves neither file half written.
    EXPECT_EQ(after.readAll(), before);
    CFileArray<CSpectrumItem> spectrum;
    spectrum.SetName("CSpectrumFileArray");
    EXPECT_EQ(spectrum.Load(), IoStatus::Ok) << "the device's spectrum was torn";
    ::setenv("TELLARIX_FILES", qPrintable(dir.path()), 1);
}

// A mode outside a described tube's range, or of 0 kV or 0 uA on any tube, asks the device for nothing,
// and the operator learns which mode and which field stand in the way; without a described tube the
// default ("Mo") is measured.
TEST_F(MeasureBarMethodTest, ModeThatCannotBeMeasuredIsRefusedBeforeTheDeviceIsAsked)
{
    // refusedMode counts from 1, as the tabs do; 0 means every mode can be measured and the series
    // starts. field is the part of the notice that names the value in the way.
    struct Case {
        bool tube;
        int voltage, current;
        int refusedMode;  // from 1; 0: the series starts
        const char* field;
    };
    // The case's values go into the refused mode (mode 2 where the series starts); the shown mode 1 at
    // 0 kV was once raised to the tube's 5 kV unseen and measured.
    const Case cases[] = {
        {false, 30, 200, 0, nullptr},
        {false, 0, 200, 2, "\"Напряжение (кВ)\": 0 кВ, нужно больше 0"},
        {true, 0, 200, 2, "\"Напряжение (кВ)\": 0 кВ вне диапазона трубки, от 5 до 50 кВ"},
        {true, 0, 200, 1, "\"Напряжение (кВ)\": 0 кВ вне диапазона трубки, от 5 до 50 кВ"},
        {true, 30, 0, 1, "\"Ток (µA)\": 0 µA вне диапазона трубки, от 20 до 1000 µA"},
        {true, 60, 200, 2, "\"Напряжение (кВ)\": 60 кВ"},
        {true, 30, 0, 2, "\"Ток (µA)\""},
        {true, 30, 200, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tube " << c.tube << ", " << c.voltage << " kV, " << c.current << " uA");
        // Every case starts without a tube file; only the cases with a tube write one.
        QFile::remove(dir.filePath(QStringLiteral("CTubeArray.sav")));
        if (c.tube)
            WriteTube();
        posted.clear();
        MakeBar();
        // The other mode can be measured where a tube is.
        CMeasureConditionsItem modes[2] = {MeasurableMode(), MeasurableMode()};
        // The case's values go into the first mode only when that mode is the refused one and a
        // tube exists; otherwise they go into the second. For example, {true, 30, 0, 1} gives the
        // first mode 0 uA, while {false, 0, 200, 2} gives the second mode 0 kV.
        const int which = c.refusedMode == 1 && c.tube ? 0 : 1;
        modes[which].m_nVoltage = c.voltage;
        modes[which].m_nCurrent = c.current;
        int n = 2;
        bar->Grid()->SetModes(n, modes);
        // Notices are counted from here, since the prompt keeps those of earlier cases.
        const std::size_t before = prompt.Notices().size();
        bar->StartMeasure();
        const auto messages = Posted();
        const bool asked = std::find(messages.begin(), messages.end(), "tqRunningMeasureMsg 1") != messages.end();
        if (c.refusedMode == 0) {
            EXPECT_TRUE(bar->IsRunning());
            EXPECT_TRUE(asked);
            EXPECT_EQ(prompt.Notices().size(), before);
            // Stopped so that the next case's bar does not find a measurement running.
            bar->StopMeasure();
            continue;
        }
        EXPECT_FALSE(bar->IsRunning());
        EXPECT_FALSE(asked);
        ASSERT_EQ(prompt.Notices().size(), before + 1);
        const std::string notice = prompt.Notices().back();
        // The refused mode is named as its tab reads, for example "Набор 2", in quotes.
        EXPECT_NE(notice.find("\"Набор " + std::to_string(c.refusedMode) + "\""), std::string::npos) << notice;
        EXPECT_NE(notice.find(c.field), std::string::npos) << notice;
        EXPECT_NE(notice.find("Измерение не начато."), std::string::npos) << notice;
    }
}

// A sample name with a character the code page lacks would store the spectra and results as '?': the
// device is asked for nothing and the operator reads which character. Before, "Сплав 中" was measured
// and stored as "Сплав ?", the name of any other such sample.
TEST_F(MeasureBarMethodTest, ASampleNameTheCodePageLacksIsRefusedBeforeTheDeviceIsAsked)
{
    WriteTube();
    MakeBar();
    CMeasureConditionsItem mode = MeasurableMode();
    int one = 1;
    bar->Grid()->SetModes(one, &mode);
    // Delivers the device's queued posts and reports whether a start was asked since posted was
    // last cleared.
    const auto started = [&] {
        const auto messages = Posted();
        return std::find(messages.begin(), messages.end(), "tqRunningMeasureMsg 1") != messages.end();
    };
    // Both names contain a character outside code page 1251. For each one the bar must refuse the
    // start, and its notice must begin with a prefix that quotes the name.
    for (const char* lacking : {"Сплав 中", "проба 😀"}) {
        posted.clear();
        bar->SetSampleName(QString::fromUtf8(lacking));
        bar->StartMeasure();
        EXPECT_FALSE(bar->IsRunning()) << lacking;
        EXPECT_FALSE(started()) << lacking;
        ASSERT_FALSE(prompt.Notices().empty());
        EXPECT_EQ(prompt.Notices().back().rfind("Измерение не начато: в имени пробы \"" + std::string(lacking) + "\" есть знак", 0),
                  0u)
            << prompt.Notices().back();
    }
    posted.clear();
    // Cyrillic letters and the numero sign are expected to pass, so this name starts a
    // measurement.
    bar->SetSampleName(QStringLiteral("Сплав 12Х18Н10Т № 5"));
    bar->StartMeasure();
    EXPECT_TRUE(bar->IsRunning());
    EXPECT_TRUE(started());
    bar->StopMeasure();
}

// A concentration request with no element in the list asks the server for nothing and says why.
TEST_F(MeasureBarMethodTest, ConcentrationsWithoutElementsSayTheListIsEmpty)
{
    // An empty element list: the request is neither posted to the server nor answered, and one
    // notice names the empty list.
    Write<CElementItem>("CElementArray", {});
    MakeBar();
    bar->CalcConcentration(1);
    const auto messages = Posted();
    EXPECT_EQ(std::find(messages.begin(), messages.end(), "tqCalcConcFPMsg 0"), messages.end());
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_NE(prompt.Notices()[0].find("Список элементов пуст"), std::string::npos) << prompt.Notices()[0];

    // With an element the request goes out.
    CElementItem fe;
    fe.SetSymbol("Fe");
    Write<CElementItem>("CElementArray", {fe});
    bar->CalcConcentration(1);
    const auto after = Posted();
    // Posted() returns all posts so far, so the request found here can only be the second call's;
    // the first check showed none before it.
    EXPECT_NE(std::find(after.begin(), after.end(), "tqCalcConcFPMsg 0"), after.end());
    EXPECT_EQ(prompt.Notices().size(), 1u);
}

}  // namespace

namespace {

// The archive browser answered by the test: pick the entry of that text (if any) and press a button.
void BrowserAnswers(const QString& entry, int button)
{
    // The driver is static and is called with each CSaveLoadDlg that opens until it is replaced or
    // cleared. It selects every row whose text equals entry (an empty entry selects none) and
    // clicks the control with that id, which it takes to be a push button.
    CSaveLoadDlg::SetTestDriver([entry, button](CSaveLoadDlg& dialog) {
        QListWidget* list = dialog.List();
        list->clearSelection();
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->text() == entry)
                list->item(row)->setSelected(true);
        static_cast<QPushButton*>(dialog.Control(button))->click();
    });
}

// Adds recorders for the method and overlay announcements, on top of the base fixture's.
class ArchiveCommandsTest : public MeasureBarMethodTest {
protected:
    void SetUp() override
    {
        MeasureBarMethodTest::SetUp();
        for (const char* name : {"tqMethodSaveMsg", "tqMethodChangedMsg", "tqMultiOverlayChangedMsg"})
            device.Handle(name, [this, name](std::int32_t w, std::int32_t) {
                posted.emplace_back(std::string(name) + " " + std::to_string(w));
                return 0;
            });
    }
    void TearDown() override
    {
        // The driver is static, so it is cleared before the base teardown; otherwise it would
        // answer the dialogs of the next test.
        CSaveLoadDlg::SetTestDriver({});
        MeasureBarMethodTest::TearDown();
    }
    // Counts over every post recorded since posted was last cleared, so tests compare against an
    // earlier count or an expected total.
    int Count(const std::string& message)
    {
        const auto all = Posted();
        return static_cast<int>(std::count(all.begin(), all.end(), message));
    }
    // What takes the current spectrum's place: set S-1 to open, a tube to measure with, and a text file
    // of set S-3 to import (its path).
    std::filesystem::path StoreReplacements()
    {
        StoreSet("S-1", {Spectrum(25, 100, 1, 10, 10)});
        WriteTube();
        const std::filesystem::path text = std::filesystem::path(dir.path().toStdString()) / "S-3.txt";
        CFileArray<CSpectrumItem> imported;
        imported.SetSize(1);
        imported[0] = Spectrum(30, 200, 1, 10, 10);
        std::string error;
        EXPECT_TRUE(CTextExport::WriteFile(text, CTextExport::FormatSpectra(imported), error)) << error;
        return text;
    }
    // The caller sets the sample name before calling; one measurable mode is enough to start.
    void StartMeasuring()
    {
        bar->Grid()->FillLists();
        CMeasureConditionsItem mode = MeasurableMode();
        int one = 1;
        bar->Grid()->SetModes(one, &mode);
        bar->StartMeasure();
    }
    // Selects S-1 in the browser and presses the given button, IdOpenOrSave to open it as the
    // measured set or IdSecond to open it as the overlay.
    void OpenSet(int answer)
    {
        BrowserAnswers(QStringLiteral("S-1"), answer);
        bar->OpenSpectrum();
    }
};

// Closing the browser without opening anything still posts tqMethodSaveMsg 0 once. Saving as
// "Сталь" posts it again and stores the element list Fe under that title.
TEST_F(ArchiveCommandsTest, MethodSavedWithItsDataOpensAgainAndACancelledOpenStillAnnounces)
{
    CElementItem fe;
    fe.SetSymbol("Fe");
    Write<CElementItem>("CElementArray", {fe});
    MakeBar();
    bar->SetStorage(true, false, false);
    // An empty entry selects no row before Close is pressed.
    BrowserAnswers({}, CSaveLoadDlg::IdClose);
    bar->OpenMethod();
    EXPECT_EQ(Count("tqMethodSaveMsg 0"), 1);

    // Saved under the name typed into the browser, with its element list.
    CSaveLoadDlg::SetTestDriver([](CSaveLoadDlg& dialog) {
        static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle))->setText(QStringLiteral("Сталь"));
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    });
    bar->SaveMethod(false);
    EXPECT_EQ(Count("tqMethodSaveMsg 0"), 2);
    const std::string title = Cp1251::FromUtf8("Сталь");
    CFileArchive<CElementItem> elements;
    elements.SetName("CElementArchive");
    CFileArray<CElementItem> list;
    ASSERT_EQ(elements.Load(title, list), ArchiveStatus::Ok);
    EXPECT_EQ(list[0].GetSymbol(), "Fe");

    // Saving again under that name and declining the replace stores nothing more.
    Write<CElementItem>("CElementArray", {CElementItem{}});
    // Answers no to the replace question, so the second save stores nothing and announces nothing:
    // Fe stays in the archive and the count stays at 2.
    prompt.Answer(false);
    bar->SaveMethod(false);
    ASSERT_EQ(elements.Load(title, list), ArchiveStatus::Ok);
    EXPECT_EQ(list[0].GetSymbol(), "Fe");
    EXPECT_EQ(Count("tqMethodSaveMsg 0"), 2);

    // A fresh bar opens it: name, modes and element list come back.
    bar.reset();
    Write<CElementItem>("CElementArray", {CElementItem{}});
    MakeBar();
    BrowserAnswers(QStringLiteral("Сталь"), CSaveLoadDlg::IdOpenOrSave);
    bar->OpenMethod();
    EXPECT_EQ(Read<CElementItem>("CElementArray")[0].GetSymbol(), "Fe");
    EXPECT_EQ(Read<CMethodItem>("CMethodFileArray").GetTitle(), title);
    EXPECT_EQ(Count("tqMethodChangedMsg 0"), 1);
    EXPECT_EQ(Count("tqMethodSaveMsg 0"), 3);  // counted over the whole test
}

// A method that cannot be stored with all its data is said with the archive and the cause and not
// announced.
TEST_F(ArchiveCommandsTest, AMethodThatCannotBeStoredIsSaid)
{
    // The same save driver is used for both cases. Each case links one archive to a missing file,
    // expects its notices and no announcement, then removes the link so that the next case starts
    // clean.
    CElementItem fe;
    fe.SetSymbol("Fe");
    Write<CElementItem>("CElementArray", {fe});
    MakeBar();
    CSaveLoadDlg::SetTestDriver([](CSaveLoadDlg& dialog) {
        static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle))->setText(QStringLiteral("Сталь"));
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    });
    struct Case {
        const char* link;
        const char* listed;  // what the browser says of the archive it lists, if anything
        const char* said;
        int announced;
    };
    const Case cases[] = {
        {"CMethodArchive.sav", "Архив не прочитан. CMethodArchive.sav: это символическая ссылка",
         "Метод не сохранён. CMethodArchive.sav: это символическая ссылка", 0},
        {"CElementArchive.sav", nullptr, "Метод не сохранён. CElementArchive.sav: это символическая ссылка", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const QString link = dir.filePath(QString::fromLatin1(c.link));
        ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.sav")), link));
        const std::size_t notices = prompt.Notices().size();
        const int before = Count("tqMethodSaveMsg 0");
        bar->SaveMethod(false);
        // A linked method archive gives two notices: the browser cannot read the archive it lists,
        // and then the save fails. A linked element archive gives only the save notice.
        ASSERT_EQ(prompt.Notices().size(), notices + (c.listed ? 2 : 1));
        if (c.listed) {
            EXPECT_EQ(prompt.Notices()[notices].rfind(c.listed, 0), 0u) << prompt.Notices()[notices];
        }
        EXPECT_EQ(prompt.Notices().back().rfind(c.said, 0), 0u) << prompt.Notices().back();
        EXPECT_EQ(Count("tqMethodSaveMsg 0"), before + c.announced);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("elsewhere.sav"))));
        ASSERT_TRUE(QFile::remove(link));
    }
}

// A save that stores nothing (a refused replace, an archive that cannot be written) leaves the bar and
// the current method file under the name they had: under the refused name a method by name would be
// the archive's other method.
TEST_F(ArchiveCommandsTest, AMethodThatIsNotStoredKeepsItsFormerName)
{
    // After saves as "Сталь" and then "Латунь", the current method is "Латунь". A refused replace
    // and a failed store must both leave the name field and the method file title at "Латунь".
    CElementItem fe;
    fe.SetSymbol("Fe");
    Write<CElementItem>("CElementArray", {fe});
    MakeBar();
    const auto saveAs = [this](const QString& title) {
        CSaveLoadDlg::SetTestDriver([title](CSaveLoadDlg& dialog) {
            static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle))->setText(title);
            static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
        });
        bar->SaveMethod(false);
    };
    // Found by object name; the field must exist before its text is checked.
    const auto* name = bar->findChild<QLineEdit*>(QStringLiteral("Method name"));
    ASSERT_NE(name, nullptr);
    saveAs(QStringLiteral("Сталь"));
    saveAs(QStringLiteral("Латунь"));
    const std::string brass = Cp1251::FromUtf8("Латунь");
    ASSERT_EQ(Read<CMethodItem>("CMethodFileArray").GetTitle(), brass);

    prompt.Answer(false);
    saveAs(QStringLiteral("Сталь"));
    EXPECT_EQ(prompt.Questions().back(), "'Сталь' существует. Заменить?");
    EXPECT_EQ(name->text(), QStringLiteral("Латунь"));
    EXPECT_EQ(Read<CMethodItem>("CMethodFileArray").GetTitle(), brass);

    const QString link = dir.filePath(QStringLiteral("CElementArchive.sav"));
    // The element archive exists after the earlier saves, and QFile::link does not overwrite an
    // existing file, so it is removed before the link is made.
    ASSERT_TRUE(QFile::remove(link));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.sav")), link));
    saveAs(QStringLiteral("Медь"));
    EXPECT_EQ(prompt.Notices().back().rfind("Метод не сохранён. CElementArchive.sav", 0), 0u) << prompt.Notices().back();
    EXPECT_EQ(name->text(), QStringLiteral("Латунь"));
    EXPECT_EQ(Read<CMethodItem>("CMethodFileArray").GetTitle(), brass);
}

// Another shell on the data folder rewriting the current element list while this one's archive browser
// is open does not put its list under this shell's method.
TEST_F(ArchiveCommandsTest, AMethodKeepsItsOwnDataWhateverIsWrittenWhileItsNameIsAsked)
{
    // The driver rewrites the element list as two Ti records while the browser is open. The stored
    // list must still be the single Fe, so the bar's data is the one it had before the browser
    // opened.
    CElementItem fe;
    fe.SetSymbol("Fe");
    Write<CElementItem>("CElementArray", {fe});
    MakeBar();
    CSaveLoadDlg::SetTestDriver([this](CSaveLoadDlg& dialog) {
        CElementItem ti;
        ti.SetSymbol("Ti");
        Write<CElementItem>("CElementArray", {ti, ti});
        static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle))->setText(QStringLiteral("Сталь"));
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    });
    bar->SaveMethod(false);
    CFileArchive<CElementItem> elements;
    elements.SetName("CElementArchive");
    CFileArray<CElementItem> list;
    ASSERT_EQ(elements.Load(Cp1251::FromUtf8("Сталь"), list), ArchiveStatus::Ok);
    ASSERT_EQ(list.GetSize(), 1);
    EXPECT_EQ(list[0].GetSymbol(), "Fe");
}

// Three modes at 10, 20 and 30 kV are saved as "Три", the grid is cut to one mode, and opening
// "Три" must give back three modes and four tabs.
TEST_F(ArchiveCommandsTest, ModeSetsGoToTheArchiveAndBackIntoTheGrid)
{
    MakeBar();
    CMeasureConditionsItem modes[3];
    for (int i = 0; i < 3; ++i)
        modes[i].m_nVoltage = 10 * (i + 1);
    int n = 3;
    bar->Grid()->SetModes(n, modes);
    CSaveLoadDlg::SetTestDriver([](CSaveLoadDlg& dialog) {
        static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle))->setText(QStringLiteral("Три"));
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    });
    bar->SaveConditions();
    n = 1;
    bar->Grid()->SetModes(n, modes);
    BrowserAnswers(QStringLiteral("Три"), CSaveLoadDlg::IdOpenOrSave);
    bar->OpenConditions();
    ASSERT_EQ(bar->Grid()->GetModeCount(), 3);
    EXPECT_EQ(bar->Grid()->Mode(2).m_nVoltage, 30);
    EXPECT_EQ(bar->ModeTabs()->count(), 4);
}

// A mode set or a spectrum set whose current file cannot be written is said with the file and the cause;
// a spectrum set that was not written is not announced.
TEST_F(ArchiveCommandsTest, ASetWhoseFileCannotBeWrittenIsSaid)
{
    // With the current conditions file linked, saving the conditions gives a notice naming that
    // file and its cause, yet the "Три" entry still reaches the archive. With the measured-set
    // file linked, opening S-1 is refused, not announced and leaves the sample name empty.
    StoreSet("S-1", {Spectrum(25, 100, 1, 10, 10)});
    MakeBar();
    const auto linkAs = [&](const char* name) {
        return QFile::link(dir.filePath(QStringLiteral("elsewhere.sav")), dir.filePath(QString::fromLatin1(name)));
    };
    ASSERT_TRUE(linkAs("CMeasureConditionsFileArray.sav"));
    CSaveLoadDlg::SetTestDriver([](CSaveLoadDlg& dialog) {
        static_cast<QLineEdit*>(dialog.Control(CSaveLoadDlg::IdTitle))->setText(QStringLiteral("Три"));
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    });
    bar->SaveConditions();
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0].rfind("Условия измерения не сохранены. CMeasureConditionsFileArray.sav: это "
                                        "символическая ссылка", 0), 0u) << prompt.Notices()[0];
    // The set still goes to the archive the operator named.
    CFileArchive<CMeasureConditionsItem> modes;
    modes.SetName("CMeasureConditionsArchive");
    CFileArray<CMeasureConditionsItem> stored;
    EXPECT_EQ(modes.Load(Cp1251::FromUtf8("Три"), stored), ArchiveStatus::Ok);

    ASSERT_TRUE(linkAs("CMultiSpectrumFileArray.sav"));
    BrowserAnswers(QStringLiteral("S-1"), CSaveLoadDlg::IdOpenOrSave);
    bar->OpenSpectrum();
    ASSERT_EQ(prompt.Notices().size(), 2u);
    EXPECT_EQ(prompt.Notices()[1].rfind("Спектр не открыт. CMultiSpectrumFileArray.sav: это символическая ссылка", 0), 0u)
        << prompt.Notices()[1];
    EXPECT_EQ(Count("tqMultiSpectrumChangedMsg 0"), 0);
    EXPECT_TRUE(bar->SampleName().isEmpty());
}

// IdSecond writes both spectra into the overlay file, leaves the sample name alone and announces
// the overlay. IdOpenOrSave writes them into the measured set and takes the set's title, S-1, as
// the sample name.
TEST_F(ArchiveCommandsTest, SpectrumSetOpensAsTheMeasuredSetOrAsTheOverlay)
{
    StoreSet("S-1", {Spectrum(25, 100, 1, 10, 10), Spectrum(40, 100, 1, 10, 10)});
    MakeBar();
    BrowserAnswers(QStringLiteral("S-1"), CSaveLoadDlg::IdSecond);
    bar->OpenSpectrum();
    EXPECT_EQ(Read<CSpectrumItem>("CMultiOverlayFileArray").GetSize(), 2);
    EXPECT_TRUE(bar->SampleName().isEmpty());
    EXPECT_EQ(Count("tqMultiOverlayChangedMsg 0"), 1);
    BrowserAnswers(QStringLiteral("S-1"), CSaveLoadDlg::IdOpenOrSave);
    bar->OpenSpectrum();
    EXPECT_EQ(Read<CSpectrumItem>("CMultiSpectrumFileArray")[1].m_dVoltage, 40.0);
    EXPECT_EQ(bar->SampleName(), QStringLiteral("S-1"));
}

// The list's results belong to the spectrum they were calculated from: a measurement, an opened set or
// an imported one that takes its place clears them, and the list's readers are told; a set opened as
// the contour leaves both. The element, its region and its settings stay.
TEST_F(ArchiveCommandsTest, ResultsGoWithTheSpectrumTheyWereCalculatedFrom)
{
    // fe holds the element, its region and its settings; calculated adds results; unresolved adds
    // only the unresolved mark. A cleared list must equal fe byte for byte.
    const std::filesystem::path text = StoreReplacements();
    device.Handle("tqShellElementListChangedMsg", [this](std::int32_t w, std::int32_t) {
        posted.emplace_back("tqShellElementListChangedMsg " + std::to_string(w));
        return 0;
    });

    CElementItem fe;
    fe.SetSymbol("Fe");
    fe.SetName("Fe2O3");
    fe.m_nZ = 26;
    fe.m_dLeftEdge = 6.28;
    fe.m_dRightEdge = 6.52;
    fe.m_nAreaKind = CElementItem::kTotalArea;
    fe.m_nUnit = 1;
    CElementItem calculated = fe;
    calculated.m_dConcentration = 12.5;
    calculated.m_dIntensity = calculated.m_dTotalIntensity = 340.0;
    calculated.m_dNetIntensity = 310.0;
    calculated.m_dError = 1.5;
    CElementItem unresolved = fe;
    unresolved.m_bUnresolved = 1;  // the mark alone: "не определена" is shown

    struct Case {
        const char* replacement;
        std::function<void()> replace;
        bool cleared;
    };
    const Case cases[] = {
        {"a measurement",
         [this] {
             bar->SetSampleName(QStringLiteral("S-2"));
             StartMeasuring();
         },
         true},
        {"a set opened as the contour",
         [this] {
             OpenSet(CSaveLoadDlg::IdSecond);
         },
         false},
        {"an opened set",
         [this] {
             OpenSet(CSaveLoadDlg::IdOpenOrSave);
             EXPECT_EQ(bar->SampleName(), QStringLiteral("S-1"));
         },
         true},
        {"an imported set", [&text] { EXPECT_FALSE(CTextFileCommands::ImportSpectra(text)); }, true},
    };
    // Four replacements times two result kinds is eight runs, each with its own element list and
    // bar.
    for (const Case& c : cases)
        for (const CElementItem& result : {calculated, unresolved}) {
            SCOPED_TRACE(std::string(c.replacement) + (result.m_bUnresolved ? ", unresolved" : ", calculated"));
            Write<CElementItem>("CElementArray", {result});
            MakeBar();
            // The count before the replacement, since Count includes every earlier run.
            const int told = Count("tqShellElementListChangedMsg 0");
            c.replace();
            const CFileArray<CElementItem> after = Read<CElementItem>("CElementArray");
            ASSERT_EQ(after.GetSize(), 1);
            const CElementItem expected = c.cleared ? fe : result;
            EXPECT_EQ(std::memcmp(&after[0], &expected, sizeof(CElementItem)), 0);
            EXPECT_EQ(Count("tqShellElementListChangedMsg 0"), told + (c.cleared ? 1 : 0));
            bar.reset();
        }
    // The streamed front() is evaluated only when the expectation fails, that is, when there is a
    // notice to show.
    EXPECT_TRUE(prompt.Notices().empty()) << prompt.Notices().front();

    // Results that cannot be cleared stop the measurement before the device is asked.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("CElementArray.sav"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere.sav")), dir.filePath(QStringLiteral("CElementArray.sav"))));
    MakeBar();
    const int started = Count("tqRunningMeasureMsg 0");
    cases[0].replace();
    EXPECT_FALSE(bar->IsRunning());
    EXPECT_EQ(Count("tqRunningMeasureMsg 0"), started);
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0].rfind("Концентрации прежнего спектра не стерты, измерение не начато. CElementArray.sav: ", 0), 0u)
        << prompt.Notices()[0];
}

}  // namespace

namespace {

// An answer of tqMath to a request asked before the spectrum was replaced (a measurement started, a set
// opened or imported) carries the replaced spectrum's concentrations, which tqMath may have written into
// the list after it was cleared for the new one: they are cleared again and kept as no sample's result,
// and the operator is told once, whatever tqMath answered. An answer to a request asked since is taken.
TEST_F(ArchiveCommandsTest, AnAnswerForAReplacedSpectrumIsNotTaken)
{
    // A request is asked, the spectrum is replaced, and then tqMath writes its result and answers,
    // with success or failure. In every case the list goes back to fe, no result is stored, and
    // exactly one notice says the results were refused.
    const std::filesystem::path text = StoreReplacements();

    CElementItem fe;
    fe.SetSymbol("Fe");
    fe.m_nZ = 26;
    CElementItem calculated = fe;
    calculated.m_dConcentration = 12.5;
    calculated.m_dIntensity = 340.0;
    const std::string refused = "Концентрации вычислены по спектру, замененному во время расчета: результаты не приняты.";

    struct Case {
        const char* replacement;
        std::function<void()> replace;
        bool running;  // the replacement is a measurement, which goes on
    };
    const Case cases[] = {
        {"a measurement",
         [this] { StartMeasuring(); },
         true},
        {"an opened set",
         [this] {
             OpenSet(CSaveLoadDlg::IdOpenOrSave);
         },
         false},
        {"an imported set", [&text] { EXPECT_FALSE(CTextFileCommands::ImportSpectra(text)); }, false},
    };
    for (const Case& c : cases)
        for (const std::int32_t answer : {0, -1}) {
            SCOPED_TRACE(std::string(c.replacement) + (answer == 0 ? ", answered" : ", failed"));
            // Removed so that the existence check below sees only what this run stored.
            QFile::remove(dir.filePath(QStringLiteral("CResultArchive.sav")));
            Write<CElementItem>("CElementArray", {fe});
            MakeBar();
            bar->SetStorage(true, false, false);
            bar->SetSampleName(QStringLiteral("S-2"));
            const std::size_t told = prompt.Notices().size();
            bar->CalcConcentration(1);
            // The replacement comes after the request, so the answer that follows belongs to the
            // replaced spectrum.
            c.replace();
            // tqMath writes what it calculated from the replaced spectrum, then answers.
            Write<CElementItem>("CElementArray", {calculated});
            Broadcast("tqCalcConcDoneMsg", answer, 1);
            const CFileArray<CElementItem> after = Read<CElementItem>("CElementArray");
            ASSERT_EQ(after.GetSize(), 1);
            EXPECT_EQ(std::memcmp(&after[0], &fe, sizeof(CElementItem)), 0);
            EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("CResultArchive.sav"))));
            EXPECT_EQ(bar->IsRunning(), c.running);
            ASSERT_EQ(prompt.Notices().size(), told + 1);
            EXPECT_EQ(prompt.Notices().back(), refused);
            bar.reset();
        }

    // A request asked after the replacement gets its answer taken, the earlier one's still refused.
    const std::size_t told = prompt.Notices().size();
    Write<CElementItem>("CElementArray", {fe});
    MakeBar();
    bar->SetStorage(true, false, false);
    bar->SetSampleName(QStringLiteral("S-2"));
    bar->CalcConcentration(1);
    EXPECT_FALSE(CTextFileCommands::ImportSpectra(text));
    bar->CalcConcentration(1);
    Broadcast("tqCalcConcDoneMsg", 0, 1);
    ASSERT_EQ(prompt.Notices().size(), told + 1);
    EXPECT_EQ(prompt.Notices().back(), refused);
    Write<CElementItem>("CElementArray", {calculated});
    Broadcast("tqCalcConcDoneMsg", 0, 1);
    EXPECT_EQ(Read<CElementItem>("CElementArray")[0].m_dConcentration, 12.5);
    CFileArchive<CElementItem> results;
    results.SetName("CResultArchive");
    CFileArray<CElementItem> stored;
    // "S-2" is plain ASCII, so it serves as the archive key without conversion.
    ASSERT_EQ(results.Load("S-2", stored), ArchiveStatus::Ok);
    EXPECT_EQ(stored[0].m_dConcentration, 12.5);
    EXPECT_EQ(prompt.Notices().size(), told + 1);
}

}  // namespace

namespace {

// With the automatic calculation the list takes the concentrations of the spectrum as it grows; when
// the calculation of the whole measurement brings none (it failed, or tqMath ended), those of a part of
// it are not left as the sample's.
TEST_F(MeasureBarMethodTest, ACalculationOfTheWholeMeasurementThatBringsNoneLeavesNoPartsResults)
{
    // Automatic calculation is on, so each growing spectrum gets a request. tqMath's partial
    // answer writes 3.0 into the list; then the calculation for the whole measurement either fails
    // or ends because tqMath is gone.
    WriteTube();
    CConfigInfoItem config;
    config.m_autoConcentration = 1;
    Write<CConfigInfoItem>("CConfigInfoArray", {config});
    CElementItem fe;
    fe.SetSymbol("Fe");
    fe.m_nZ = 26;
    CElementItem partial = fe;
    partial.m_dConcentration = 3.0;
    partial.m_dIntensity = 40.0;
    CSpectrumItem part;
    part.m_nChannels = 2048;
    part.m_fCounts[100] = 5.0f;
    part.m_dLiveTime = part.m_dRealTime = 4.0;

    struct Case {
        const char* end;
        std::function<void()> answer;
        const char* notice;  // nullptr: none from the bar (the server watch tells of a lost tqMath)
    };
    const Case cases[] = {
        {"failed", [] { Broadcast("tqCalcConcDoneMsg", -1, 1); }, "Ошибка при вычислении концентрации."},
        {"tqMath gone", [this] { bar->EndServerWait(); }, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end);
        Write<CElementItem>("CElementArray", {fe});
        MakeBar();
        bar->SetStorage(true, false, false);
        bar->Grid()->FillLists();
        CMeasureConditionsItem mode = MeasurableMode();
        int one = 1;
        bar->Grid()->SetModes(one, &mode);
        bar->SetSampleName(QStringLiteral("S-1"));
        bar->StartMeasure();
        ASSERT_TRUE(bar->IsRunning());
        // Cleared so that the request checked below is the one caused by the growing spectrum.
        posted.clear();
        Write<CSpectrumItem>("CSpectrumFileArray", {part});
        Broadcast("tqSpectrumChangedMsg", 0, 0);
        const auto asked = Posted();
        ASSERT_NE(std::find(asked.begin(), asked.end(), "tqCalcConcFPMsg 0"), asked.end());
        Write<CElementItem>("CElementArray", {partial});
        // The partial answer is sent with l 0, while the whole measurement's answers use l 1.
        Broadcast("tqCalcConcDoneMsg", 0, 0);

        Broadcast("tqCompletedMeasureMsg", 0, 0);
        // After completion the bar waits for the whole measurement's concentrations.
        EXPECT_TRUE(bar->IsBusy());
        const std::size_t told = prompt.Notices().size();
        c.answer();
        EXPECT_FALSE(bar->IsBusy());
        const CFileArray<CElementItem> after = Read<CElementItem>("CElementArray");
        ASSERT_EQ(after.GetSize(), 1);
        // The partial 3.0 must not stay in the list, and no result archive may be written for the
        // sample.
        EXPECT_EQ(std::memcmp(&after[0], &fe, sizeof(CElementItem)), 0);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("CResultArchive.sav"))));
        ASSERT_EQ(prompt.Notices().size(), told + (c.notice ? 1 : 0));
        if (c.notice) {
            EXPECT_EQ(prompt.Notices().back(), c.notice);
        }
        bar.reset();
    }
}

}  // namespace
