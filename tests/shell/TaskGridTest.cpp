/*
 * Drives the task grid through its file-backed task list. Each fixture test points the data folder
 * at a fresh temporary directory and installs an in-memory message bus whose device end records
 * stage moves. It also saves a configuration with an eight-position changer. Tests write the task
 * file, lay out the grid, and edit cells either through the exposed change hook or by real clicks
 * and typing on a shown window; they then save and read the file back. The scripted prompt records
 * notices and questions, so refusals, conflicts and write failures are checked by their text. A
 * last test outside the fixture repeats a save on a nearly full mounted disk.
 */
#include "controls/CeEdit.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/CTaskItem.h"
#include "exchange/MessageTable.h"
#include "platform/Cp1251.h"
#include "platform/InMemoryMessageBus.h"
#include "platform/ScriptedPrompt.h"
#include "shell/CTaskGrid.h"
#include "support/SmallDisk.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The hooks a real edit or double-click reaches, callable from the test.
class TaskGrid : public CTaskGrid {
public:
    using CTaskGrid::OnCellChanged;
    using CTaskGrid::OnCellDblClk;
};

// Builds a task with the sample converted to the code page the list file stores, plus a changer
// position, stage X and Y and diaphragm size; repeat, method and store flags stay as a default
// item has them.
CTaskItem Task(const char* sample, int position, int x = 0, int y = 0, int size = 0)
{
    CTaskItem t;
    t.SetSampleName(Cp1251::FromUtf8(sample));
    t.m_nPosition = position;
    t.m_nStageX = x;
    t.m_nStageY = y;
    t.m_nDiaphragm = size;
    return t;
}

class TaskGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stops the test if the temporary folder could not be made; the variable then makes it the
        // folder the task, config and archive files go to.
        ASSERT_TRUE(dir.isValid());
        ::setenv("TELLARIX_FILES", qPrintable(dir.path()), 1);
        // The shell bus carries the grid's messages; TearDown uninstalls it so no later test
        // reaches a destroyed bus.
        MessageBus::Install(&shell);
        // The device end answers the stage message by recording its two arguments and returning 0;
        // the double-click test reads them back.
        device.Handle("tqSetPositionAndDiafragmaMsg", [this](std::int32_t w, std::int32_t l) {
            stageMoves.emplace_back(w, l);
            return 0;
        });
        // A one-item config saved before any grid exists gives the changer 8 positions, the cap
        // typed positions are clamped to.
        CFileArray<CConfigInfoItem> config;
        config.SetName("CConfigInfoArray");
        config.SetSize(1);
        config[0].m_positionCount = 8;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
    }

    void TearDown() override
    {
        MessageBus::Install(nullptr);
        ::unsetenv("TELLARIX_FILES");
    }

    // Replaces the task file with exactly these tasks, in order; a failed save stops the test.
    static void WriteTasks(const std::vector<CTaskItem>& tasks)
    {
        CFileArray<CTaskItem> file;
        file.SetName("CTaskFileArray");
        file.SetSize(static_cast<int>(tasks.size()));
        for (int i = 0; i < file.GetSize(); ++i)
            file[i] = tasks[static_cast<std::size_t>(i)];
        ASSERT_EQ(file.Save(), IoStatus::Ok);
    }

    // Loads the file fresh from disk, so checks see what was written rather than the grid's copy;
    // a failed load is reported but the array is still returned.
    static CFileArray<CTaskItem> ReadTasks()
    {
        CFileArray<CTaskItem> file;
        file.SetName("CTaskFileArray");
        EXPECT_EQ(file.Load(), IoStatus::Ok);
        return file;
    }

    // The grid laid out and shown, as the operator sees it.
    static void Show(TaskGrid& grid)
    {
        // Layout fills the grid before it is sized and shown; waiting for exposure lets the later
        // mouse clicks reach the window.
        grid.Layout();
        grid.resize(900, 300);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // Types text over a cell's and commits it with Enter (inserted: key clicks know no character
    // beyond Latin-1).
    static void Type(TaskGrid& grid, int row, int col, const QString& text)
    {
        // The click at the cell's centre must open its edit box before the old text is selected
        // and replaced; Return goes to the focused widget and commits.
        QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, grid.CellRect(row, col).center());
        ASSERT_NE(grid.EditBox(), nullptr);
        grid.EditBox()->selectAll();
        grid.EditBox()->insert(text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }

    // Removed with the fixture, so each test starts with only the files it writes itself.
    QTemporaryDir dir;
    InMemoryMessageBus shell{"Tellarix", 11};
    // Built on the shell bus, so declared after it; members are destroyed in reverse, the device
    // end before the shell.
    InMemoryMessageBus device{shell, "tqDevice", 12};
    // One entry per delivered stage message: the diaphragm argument, then the packed X and Y.
    std::vector<std::pair<std::int32_t, std::int32_t>> stageMoves;
    // Records notices and questions; tests count them and match them by prefix.
    ScriptedPrompt prompt;
};

TEST_F(TaskGridTest, LayoutShowsTheFileWithHeadersWidthsAndAtLeastAHundredRows)
{
    CTaskItem steel = Task("Сталь", 3, 1234, 56, 15);
    steel.m_nRepeat = 2;
    steel.m_bStoreResult = 1;
    steel.m_bStoreSpectrum = 1;
    // The second task's X of 20000 and size of 300 lie past the grid's limits, and its Y of -4 is
    // below zero.
    WriteTasks({steel, Task("B", 0, 20000, -4, 300)});
    TaskGrid grid;
    grid.Layout();
    // 100 rows in all, the fixed header included, though only two hold tasks.
    EXPECT_EQ(grid.GetRowCount(), 100);
    EXPECT_EQ(grid.GetColCount(), 11);
    EXPECT_EQ(grid.GetNFixRow(), 1);
    EXPECT_EQ(grid.GetNFixCol(), 1);
    EXPECT_EQ(grid.GetColWidth(0), 30);
    EXPECT_EQ(grid.GetColWidth(2), 200);
    EXPECT_EQ(grid.GetColWidth(3), 75);
    EXPECT_EQ(grid.GetTextRC(0, 6), QStringLiteral("Диафрагма"));
    // X and Y show in hundredths, so 1234 reads 12.34 and 56 reads 0.56; the diaphragm shows in
    // tenths, so 15 reads 1.5; column 8 marks the stored result and column 10 the stored spectrum
    // with '+'.
    const QStringList row1{"1", "Сталь", "<Без метода>", "3", "12.34", "0.56", "1.5", "2", "+", "", "+"};
    // Row 2 traces the limits: X 20000 shows as 140.00, the 14000 cap; Y -4 shows as 0.00; size
    // 300 shows as 10.0.
    const QStringList row2{"2", "B", "<Без метода>", "0", "140.00", "0.00", "10.0", "1", "", "", ""};
    for (int c = 0; c < 11; ++c) {
        EXPECT_EQ(grid.GetTextRC(1, c), row1[c]) << c;
        EXPECT_EQ(grid.GetTextRC(2, c), row2[c]) << c;  // stage and collimator shown within their limits
    }
    EXPECT_EQ(grid.GetTextRC(3, 1), QString());
}

TEST_F(TaskGridTest, StageCellsAreGreyAndLockedOnlyForAChangerPosition)
{
    // A sits at changer position 2 and B at 0, the one position where stage coordinates apply.
    WriteTasks({Task("A", 2), Task("B", 0)});
    TaskGrid grid;
    grid.Layout();
    // Columns 4 to 6 are X, Y and diaphragm: a nonzero position greys them and removes the editor,
    // while position 0 leaves them black and editable.
    for (int c = 4; c <= 6; ++c) {
        EXPECT_EQ(grid.GetEditTypeRC(1, c), CGridCell::kNoEditor);
        EXPECT_EQ(grid.GetTextColorRC(1, c), MakeColorRef(192, 192, 192));
        EXPECT_EQ(grid.GetEditTypeRC(2, c), CGridCell::kEditBox);
        EXPECT_EQ(grid.GetTextColorRC(2, c), MakeColorRef(0, 0, 0));
    }
    // Typing position 0 unlocks the row; a position past the changer's 8 is stored as 8.
    grid.SetTextRC(1, 3, QStringLiteral("0"));
    grid.SetTextRC(2, 3, QStringLiteral("99"));
    QString text;
    // One change call for row 2 also applies the text set in row 1, so both rows' locks are
    // recomputed from the cells.
    grid.OnCellChanged(2, 3, text);
    EXPECT_EQ(grid.GetEditTypeRC(1, 4), CGridCell::kEditBox);
    EXPECT_EQ(grid.GetEditTypeRC(2, 4), CGridCell::kNoEditor);
    // Row 2 is task index 1: its 99 became the config's 8.
    EXPECT_EQ(grid.Tasks()[1].m_nPosition, 8);
}

TEST_F(TaskGridTest, StoredTasksSkipEmptySamplesAndKeepFieldsInRange)
{
    TaskGrid grid;
    grid.Layout();
    // Sample, then from column 3 on: position, X, Y, diaphragm, repeat and the store-result flag.
    struct Row { const char* sample; const char* pos; const char* x; const char* y; const char* size; const char* repeat; const char* flag; };
    const Row rows[] = {
        {"Проба 1", "0", "12.34", "0.1", "1.26", "0", "+"},
        {"", "5", "1", "1", "1", "4", "+"},  // no sample: not stored, later rows still are
        {"S3", "-2", "1e30", "-5", "nan", "abc", ""},
        {"S4", "7", "inf", "179.994", "0.04", "1e12", "x"},
    };
    for (int r = 0; r < 4; ++r) {
        const Row& row = rows[r];
        grid.SetTextRC(r + 1, 1, QString::fromUtf8(row.sample));
        int c = 3;
        for (const char* text : {row.pos, row.x, row.y, row.size, row.repeat, row.flag})
            grid.SetTextRC(r + 1, c++, QString::fromUtf8(text));
    }
    QString text;
    grid.OnCellChanged(1, 1, text);
    grid.Save();

    const CFileArray<CTaskItem> file = ReadTasks();
    ASSERT_EQ(file.GetSize(), 3);
    struct Expect { std::string sample; int pos, x, y, size, repeat; int stored; };
    // Traced: 12.34 gives 1234 and 0.1 gives 10 hundredths; 1.26 rounds to 13 tenths; repeat 0 and
    // 'abc' become 1, and 1e12 becomes the int maximum; -2 and -5 become 0; 1e30 becomes the 14000
    // cap; 'nan' becomes 0; 179.994 gives 17999 and 0.04 gives 0; '+' and 'x' store results, an
    // empty flag does not.
    const Expect expected[] = {
        {Cp1251::FromUtf8("Проба 1"), 0, 1234, 10, 13, 1, 1},
        {"S3", 0, 14000, 0, 0, 1, 0},
        {"S4", 7, 0, 17999, 0, 2147483647, 1},  // "inf" reads as 0
    };
    for (int i = 0; i < 3; ++i) {
        const CTaskItem& t = file[i];
        const Expect& e = expected[i];
        EXPECT_EQ(t.GetSampleName(), e.sample) << i;
        // No method was set, so each stored name is empty.
        EXPECT_EQ(t.GetMethodName(), "") << i;
        EXPECT_EQ(t.m_nPosition, e.pos) << i;
        EXPECT_EQ(t.m_nStageX, e.x) << i;
        EXPECT_EQ(t.m_nStageY, e.y) << i;
        EXPECT_EQ(t.m_nDiaphragm, e.size) << i;
        EXPECT_EQ(t.m_nRepeat, e.repeat) << i;
        EXPECT_EQ(t.m_bStoreResult, e.stored) << i;
    }
    // The grid closes the gap left by the empty row.
    EXPECT_EQ(grid.GetTextRC(2, 1), QStringLiteral("S3"));
    // The three tasks now fill rows 1 to 3, so row 4 is empty.
    EXPECT_EQ(grid.GetTextRC(4, 1), QString());
}

TEST_F(TaskGridTest, TypedStageCoordinateIsStoredInHundredths)
{
    TaskGrid grid;
    Show(grid);
    // The sample makes row 1 a task; a row without one is not stored.
    Type(grid, 1, 1, QStringLiteral("S1"));
    Type(grid, 1, 4, QStringLiteral("12.34"));
    ASSERT_EQ(grid.Tasks().GetSize(), 1);
    // 12.34 typed is 1234 hundredths, and the cell reads back in the same two-decimal form.
    EXPECT_EQ(grid.Tasks()[0].m_nStageX, 1234);
    EXPECT_EQ(grid.GetTextRC(1, 4), QStringLiteral("12.34"));
}

// A sample typed with a character the code page lacks would measure into results named with '?': the
// cell keeps what it held and the operator reads which character.
TEST_F(TaskGridTest, ASampleNameTheCodePageLacksIsRefusedAndTheCellKeepsItsName)
{
    TaskGrid grid;
    Show(grid);
    Type(grid, 1, 1, QStringLiteral("S1"));
    // Counting from here isolates the refusal's notice.
    const std::size_t before = prompt.Notices().size();
    Type(grid, 1, 1, QStringLiteral("Сплав 中"));
    EXPECT_EQ(grid.GetTextRC(1, 1), QStringLiteral("S1"));
    ASSERT_EQ(grid.Tasks().GetSize(), 1);
    EXPECT_EQ(grid.Tasks()[0].GetSampleName(), "S1");
    ASSERT_EQ(prompt.Notices().size(), before + 1);
    // rfind from position 0 checks that the notice starts with this text; what follows is not
    // fixed.
    EXPECT_EQ(prompt.Notices().back().rfind("Задача не изменена: в имени пробы \"Сплав 中\" есть знак \"中\"", 0), 0u)
        << prompt.Notices().back();
}

TEST_F(TaskGridTest, MethodColumnListsTheArchiveAndKeepsAMissingMethod)
{
    CFileArchive<CMethodItem> methods;
    methods.SetName("CMethodArchive");
    for (const char* title : {"Fe", "Cu"}) {
        CFileArray<CMethodItem> method;
        method.SetTitle(title);
        ASSERT_EQ(methods.Save(method, false, true, true), ArchiveStatus::Ok);
    }
    // A names a stored method, B one the archive lacks, C none.
    CTaskItem a = Task("A", 1), b = Task("B", 1);
    a.SetMethodName("Cu");
    b.SetMethodName("Gone");
    WriteTasks({a, b, Task("C", 1)});
    TaskGrid grid;
    grid.Layout();
    EXPECT_EQ(grid.GetTextRC(1, 2), QStringLiteral("Cu"));
    EXPECT_EQ(grid.GetTextRC(1, 2, 0), QStringLiteral("<Без метода>"));
    EXPECT_EQ(grid.GetTextRC(1, 2, 1), QStringLiteral("Fe"));
    // A name missing from the archive still shows, so loading does not drop it.
    EXPECT_EQ(grid.GetTextRC(2, 2), QStringLiteral("Gone"));
    EXPECT_EQ(grid.GetSelLineRC(3, 2), 0);
    grid.SetSelLineRC(1, 2, 0);  // "<Без метода>" stores an empty name
    grid.Save();
    const CFileArray<CTaskItem> file = ReadTasks();
    ASSERT_EQ(file.GetSize(), 3);
    // B's missing method survives the save.
    EXPECT_EQ(file[0].GetMethodName(), "");
    EXPECT_EQ(file[1].GetMethodName(), "Gone");
}

TEST_F(TaskGridTest, DoubleClickSendsTheTaskStagePointAndNothingOutsideTheList)
{
    WriteTasks({Task("A", 0, 1234, 17000, 15)});
    TaskGrid grid;
    grid.Layout();
    // Row 0 is the header and row 2 lies past the one task; only the double-click on row 1, here
    // at column 3, sends.
    grid.OnCellDblClk(0, 1);
    grid.OnCellDblClk(2, 1);
    grid.OnCellDblClk(1, 3);
    // The handler records nothing until the device end's posted messages are delivered here.
    device.DeliverPosted();
    ASSERT_EQ(stageMoves.size(), 1u);
    EXPECT_EQ(stageMoves[0].first, 15);
    // X sits in the low 16 bits and Y in the high 16: 17000 × 65536 + 1234 = 1114113234, within a
    // signed 32-bit value.
    EXPECT_EQ(stageMoves[0].second & 0xFFFF, 1234);
    EXPECT_EQ(stageMoves[0].second >> 16, 17000);
}

TEST_F(TaskGridTest, ListThatFailedToLoadIsNotWrittenBack)
{
    const QString path = dir.filePath(QStringLiteral("CTaskFileArray.sav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a task list, but someone's bytes");
    file.close();
    {
        TaskGrid grid;
        grid.Layout();
        EXPECT_EQ(grid.GetTextRC(1, 1), QString());
        // Save, Load and the destructor's save must all leave the unreadable file's bytes as they
        // were.
        grid.Save();
        grid.Load();
    }  // the destructor saves too
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a task list, but someone's bytes"));
}

// The measurement bar takes a task off the list while the grid shows it: the grid's edit is not written
// over the shorter list (the task would be measured again), and the operator is told.
TEST_F(TaskGridTest, AnEditOverAListChangedMeanwhileIsSaidAndTheNewerListStays)
{
    WriteTasks({Task("A", 1), Task("B", 2)});
    TaskGrid grid;
    grid.Layout();
    // Another writer now leaves only B in the file, under the grid that loaded two tasks.
    WriteTasks({Task("B", 2)});
    grid.SetTextRC(3, 1, QStringLiteral("C"));
    QString text;
    grid.OnCellChanged(3, 1, text);
    // Save refuses rather than writing the stale list plus C over the newer file.
    EXPECT_FALSE(grid.Save());
    const CFileArray<CTaskItem> file = ReadTasks();
    ASSERT_EQ(file.GetSize(), 1);
    EXPECT_EQ(file[0].GetSampleName(), "B");
    // After the refusal the grid shows the newer file.
    EXPECT_EQ(grid.GetTextRC(1, 1), QStringLiteral("B"));
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0].rfind("Список задач изменён другой программой (CTaskFileArray.sav).", 0), 0u)
        << prompt.Notices()[0];
}

// A grid with no edits of the operator's that closes writes nothing: the list the bar left stays.
TEST_F(TaskGridTest, AGridWithoutEditsLeavesTheListAsItFindsItAtClosing)
{
    WriteTasks({Task("A", 1), Task("B", 2)});
    {
        TaskGrid grid;
        grid.Layout();
        // The file changes under a grid with no edits; closing must not write the stale two-task
        // copy back.
        WriteTasks({Task("B", 2)});
    }
    const CFileArray<CTaskItem> file = ReadTasks();
    ASSERT_EQ(file.GetSize(), 1);
    EXPECT_EQ(file[0].GetSampleName(), "B");
    EXPECT_TRUE(prompt.Notices().empty());
}

// A link standing for the list: the operator's list is not written through it, and closing says so once.
TEST_F(TaskGridTest, AListThatCannotBeWrittenIsSaidAtClosingAndTheFileStays)
{
    const std::filesystem::path outside = dir.filePath(QStringLiteral("outside-tasks")).toStdString();
    std::ofstream(outside, std::ios::binary) << "outside";
    // The list's file name becomes a symbolic link to a file outside the list.
    std::filesystem::create_symlink(outside, dir.filePath(QStringLiteral("CTaskFileArray.sav")).toStdString());
    {
        TaskGrid grid;
        grid.Layout();
        grid.SetTextRC(1, 1, QStringLiteral("A"));
        QString text;
        // The edit leaves unsaved changes, so closing attempts a save, which fails.
        grid.OnCellChanged(1, 1, text);
    }
    const std::vector<std::string> notices = prompt.Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].rfind("Список задач не сохранён: CTaskFileArray.sav: ", 0), 0u) << notices[0];
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
}

TEST_F(TaskGridTest, NamedListsGoThroughTheArchive)
{
    WriteTasks({Task("A", 1), Task("B", 2)});
    TaskGrid grid;
    grid.Layout();
    // An empty name is refused with a notice before anything is stored.
    EXPECT_FALSE(grid.SaveTaskListAs("", "G"));
    EXPECT_EQ(prompt.Notices().back(), "Введите, пожалуйста, имя.");
    ASSERT_TRUE(grid.SaveTaskListAs("Серия", "G"));
    grid.ClearTasks();
    // Clearing and saving empties the working file, so the later load can be seen to restore it.
    grid.Save();
    EXPECT_EQ(ReadTasks().GetSize(), 0);
    // Title and group must both match; the wrong group fails with a notice naming the archive
    // file.
    EXPECT_FALSE(grid.LoadTaskList("Серия", "other group"));
    EXPECT_EQ(prompt.Notices().back().rfind("Список задач не открыт: CTaskArchive.sav", 0), 0u) << prompt.Notices().back();
    ASSERT_TRUE(grid.LoadTaskList("Серия", "G"));
    EXPECT_EQ(grid.GetTextRC(2, 1), QStringLiteral("B"));
    // Loading also writes the two tasks to the working file, titled with the archive name.
    EXPECT_EQ(ReadTasks().GetSize(), 2);
    EXPECT_EQ(ReadTasks().GetTitle(), Cp1251::FromUtf8("Серия"));
    // Storing under the same title asks first; No keeps the archived list.
    grid.ClearTasks();
    const std::size_t notices = prompt.Notices().size();
    // Returns false without storing, so the archived two tasks load again below.
    EXPECT_FALSE(grid.SaveTaskListAs("Серия", "G"));
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Notices().size(), notices);  // the operator's No is no failure
    ASSERT_TRUE(grid.LoadTaskList("Серия", "G"));
    EXPECT_EQ(grid.Tasks().GetSize(), 2);
}

TEST_F(TaskGridTest, StageTaskCopiesTheLastTaskAtThePickedPoint)
{
    CTaskItem last = Task("A", 4);
    last.SetMethodName("Fe");
    last.m_nRepeat = 3;
    WriteTasks({last});
    TaskGrid grid;
    grid.Layout();
    // Arguments: diaphragm 12, X 1500, Y 204.
    grid.AddStageTask(12, 1500, 204);
    ASSERT_EQ(grid.Tasks().GetSize(), 2);
    const CTaskItem& t = grid.Tasks()[1];
    // The name uses the coordinates divided by ten with the fraction dropped: 1500 gives 150, 204
    // gives 20.
    EXPECT_EQ(Cp1251::ToUtf8(t.GetSampleName()), "Позиция_150_20");
    // Method and repeat come from the last task; position becomes 0 so the stage point applies.
    EXPECT_EQ(t.GetMethodName(), "Fe");
    EXPECT_EQ(t.m_nRepeat, 3);
    EXPECT_EQ(t.m_nPosition, 0);
    EXPECT_EQ(t.m_nStageX, 1500);
    EXPECT_EQ(t.m_nStageY, 204);
    EXPECT_EQ(t.m_nDiaphragm, 12);
    // The new row's X of 1500 shows as 15.00.
    EXPECT_EQ(grid.GetTextRC(2, 4), QStringLiteral("15.00"));
}

}  // namespace

// On a full disk the task list cannot be written: the operator is told which file and why, and the
// file keeps the list it held, which a series would otherwise run as if it were the grid's.
TEST(TaskGridFullDisk, AFailedSaveIsSaidWithTheFileAndItsCause)
{
    // A 1 MiB disk for this test only; where mounting is refused the test is skipped, not failed.
    SmallDisk disk(1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    ::setenv("TELLARIX_FILES", disk.Path().c_str(), 1);
    // Outside the fixture, this test sets its own data folder and prompt and installs no bus.
    ScriptedPrompt prompt;
    {
        TaskGrid grid;
        grid.Layout();
        ASSERT_TRUE(grid.Save());  // the empty list the file starts with
        // The size of the file holding the empty list, compared after the failed save.
        const auto before = std::filesystem::file_size(disk.Path() / "CTaskFileArray.sav");
        // No free bytes remain, so writing the three-sample list must fail.
        disk.FillLeaving(0);
        for (int r = 1; r <= 3; ++r)
            grid.SetTextRC(r, 1, QStringLiteral("Sample%1").arg(r));
        EXPECT_FALSE(grid.Save());
        const std::vector<std::string> said = prompt.Notices();
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("Список задач не сохранён: CTaskFileArray.sav"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("нет места на диске"), std::string::npos) << said[0];
        // The failed save left the old file at its old size.
        EXPECT_EQ(std::filesystem::file_size(disk.Path() / "CTaskFileArray.sav"), before);
    }
    ::unsetenv("TELLARIX_FILES");
}
