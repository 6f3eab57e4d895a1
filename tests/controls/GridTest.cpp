/*
 * Exercises CGrid, the table widget, through its setters and getters, its static number helpers,
 * its copy builders and real mouse and key events sent with QTest. Plain tests build a bare CGrid
 * and check cell storage, number reading and formatting, and the plain and RTF clipboard texts.
 * Fixture tests use RecordingGrid, which overrides the grid's hooks to log each call, so a test
 * can compare what the owner was told with what the cell ends up holding. GridTest shows a filled
 * 10 x 5 grid before each test, and DropDownTest builds on it by opening a drop-down list on one
 * cell.
 */
#include "controls/CGrid.h"
#include "controls/CeEdit.h"
#include "controls/ECComboBox.h"
#include "controls/TestArtefacts.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// One logged hook call: the cell it named and the text passed, held by value so later changes to
// the cell do not alter the record.
struct HookCall {
    int row;
    int col;
    QString text;
};

// A grid as the shell's tables use it, recording what the hooks are told.
class RecordingGrid : public CGrid {
public:
    // Logs of OnCellChanged, OnCellTextEntered, OnSelectedChanged and OnCellChar, each in call
    // order; tests compare sizes before and after an action to count reports.
    std::vector<HookCall> changed;
    std::vector<HookCall> entered;
    std::vector<std::pair<int, int>> selectedChanges;
    std::vector<int> chars;

protected:
    // Both overrides only record and leave the passed text as it is, so what the tests then read
    // from the cell is the grid's own doing.
    void OnCellChanged(int row, int col, QString& text) override { changed.push_back({row, col, text}); }
    void OnCellTextEntered(int row, int col, QString& text) override { entered.push_back({row, col, text}); }
    // Accepts a typed number exactly when the grid could read one from it, so only unreadable
    // input is refused; each judgement is logged with the raw typed text, which lets a test prove
    // the hook ran once.
    bool AcceptNumber(int, int, const QString& typed, std::optional<double> value) override
    {
        judged.emplace_back(typed, value);
        return value.has_value();
    }

public:
    // Pairs of the typed text and the value the grid read from it, nullopt when it read none.
    std::vector<std::pair<QString, std::optional<double>>> judged;

protected:
    // Receives the highlighted row and column after a heading click, with -1 for the one not
    // highlighted.
    void OnSelectedChanged(int row, int col) override { selectedChanges.emplace_back(row, col); }
    // Only the character code is kept; the Enter test expects the typed letters followed by 13 for
    // Return.
    void OnCellChar(int ch, int, int) override { chars.push_back(ch); }
};

// Fixture with a shown RecordingGrid of 10 rows and 5 columns, row 0 and column 0 fixed as
// headings, and each cell holding its own address as text, such as r3c2, so a test can tell from
// an editor's start text which cell it opened on.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Counts come before widths, fixed lines and texts because setters outside the current
        // counts are ignored.
        grid.SetRowCount(10);
        grid.SetColCount(5);
        for (int c = 0; c < 5; ++c)
            grid.SetColWidth(c, 60);
        grid.SetNFixRow(1);
        grid.SetNFixCol(1);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 5; ++c)
                grid.SetTextRC(r, c, QStringLiteral("r%1c%2").arg(r).arg(c));
        grid.resize(400, 250);
        grid.show();
        // Clicks and keys need a mapped window; a fatal assertion in SetUp keeps the test body
        // from running on a grid that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }

    // Clicks the centre of the cell's rectangle in grid coordinates, so it hits that cell as long
    // as the cell is on screen.
    void ClickCell(int row, int col)
    {
        const QRect rect = grid.CellRect(row, col);
        QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    // Keys go where the focus is, as they would for the operator.
    void Key(Qt::Key key)
    {
        // Falls back to the grid when nothing in the application has focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &grid;
        QTest::keyClick(target, key);
    }

    RecordingGrid grid;
};

// A default CGrid has 55 rows and 5 columns; indices outside them, negative ones included, are
// dropped by setters and answered with empty text, line -1, edit type 0, colour 0, value 0.0 or
// width 0.
TEST(GridCellsTest, OutOfRangeSettersDoNothingAndGettersGiveDefaults)
{
    CGrid grid;
    grid.SetTextRC(55, 0, QStringLiteral("x"));
    grid.SetTextRC(0, -1, QStringLiteral("x"));
    EXPECT_EQ(grid.GetTextRC(55, 0), QString());
    EXPECT_EQ(grid.GetTextRC(0, 5), QString());
    EXPECT_EQ(grid.GetSelLineRC(-1, 0), -1);
    EXPECT_EQ(grid.GetEditTypeRC(0, 99), 0);
    EXPECT_EQ(grid.GetBkColorRC(99, 0), 0u);
    EXPECT_EQ(grid.GetValueRC(99, 99), 0.0);
    EXPECT_EQ(grid.GetColWidth(5), 0);
    // A new grid: 55 x 5, cells white, edit box, value 0.01 until text is set.
    EXPECT_EQ(grid.GetRowCount(), 55);
    EXPECT_EQ(grid.GetColCount(), 5);
    EXPECT_EQ(grid.GetBkColorRC(54, 4), 0xFFFFFFu);
    EXPECT_EQ(grid.GetEditTypeRC(3, 3), 2);
    EXPECT_EQ(grid.GetColWidth(4), 32);
}

TEST(GridCellsTest, ListLinesAndSelectedLine)
{
    CGrid grid;
    grid.SetListRC(1, 1, {QStringLiteral("Воздух"), QStringLiteral("Вакуум"), QStringLiteral("Гелий")});
    grid.SetSelLineRC(1, 1, 2);
    EXPECT_EQ(grid.GetTextRC(1, 1), QStringLiteral("Гелий"));
    EXPECT_EQ(grid.GetTextRC(1, 1, 0), QStringLiteral("Воздух"));
    EXPECT_EQ(grid.GetTextRC(1, 1, 3), QString());
    grid.SetSelLineRC(1, 1, 3); // no such line: ignored
    EXPECT_EQ(grid.GetSelLineRC(1, 1), 2);
    grid.SetTextRC(1, 1, QStringLiteral("Жидкость"), 0);
    EXPECT_EQ(grid.GetTextRC(1, 1, 0), QStringLiteral("Жидкость"));
    EXPECT_EQ(grid.GetTextRC(1, 1), QStringLiteral("Гелий"));
}

// New columns get the default width 32 and edit type 2 while existing text survives both resizes.
// The third argument of SetColWidth only widens: 20 is under 32 and dropped, 50 is taken.
TEST(GridCellsTest, CountsResizeRowsAndColumns)
{
    CGrid grid;
    grid.SetTextRC(2, 2, QStringLiteral("kept"));
    grid.SetColCount(8);
    grid.SetRowCount(3);
    grid.SetRowCount(0); // ignored
    EXPECT_EQ(grid.GetRowCount(), 3);
    EXPECT_EQ(grid.GetColCount(), 8);
    EXPECT_EQ(grid.GetColWidth(7), 32);
    EXPECT_EQ(grid.GetTextRC(2, 2), QStringLiteral("kept"));
    EXPECT_EQ(grid.GetEditTypeRC(2, 7), 2);
    grid.SetColWidth(1, 20, true); // only widen: ignored
    EXPECT_EQ(grid.GetColWidth(1), 32);
    grid.SetColWidth(1, 50, true);
    EXPECT_EQ(grid.GetColWidth(1), 50);
}

// A cell's value comes from the leading number of its text with either dot or comma as separator,
// so 12abc gives 12. Text with no number, nan, inf, hex and a value past the double range such as
// 1e999 all give 0; values are compared exactly, not within a tolerance.
TEST(GridCellsTest, TextIsReadAsANumberWithEitherSeparator)
{
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"1.5", 1.5},   {"1,5", 1.5},   {" 2.5e3", 2500.0}, {"-0,25", -0.25}, {"+7", 7.0},
        {"12abc", 12.0}, {"abc", 0.0},  {"", 0.0},          {"nan", 0.0},     {"inf", 0.0},
        {"-inf", 0.0},  {"0x1A", 0.0},  {"1e999", 0.0},     {".5", 0.5},
    };
    CGrid grid;
    for (const Case& c : cases) {
        grid.SetTextRC(1, 1, QString::fromUtf8(c.text));
        EXPECT_EQ(grid.GetValueRC(1, 1), c.value) << c.text;
    }
}

// The digits argument is not a fixed count: for some small values more decimals are taken, so
// 0.012345 with 3 becomes %.4f and 0.05 with 1 becomes %.2f, while 1e-9 switches to %.2e. Both the
// text and the printf format that made it are returned, and 12.7 with 0 digits rounds to 13.
TEST(GridCellsTest, FormatValueTakesMoreDecimalsForSmallNumbers)
{
    struct Case {
        double x;
        int digits;
        const char* text;
        const char* format;
    };
    const Case cases[] = {
        {12.7, 0, "13", "%.0f"},
        {0.012345, 3, "0.0123", "%.4f"},
        {0.0, 2, "0.00", "%.2f"},
        {1.5, 10, "1.5000000000", "%.10f"},
        {2.25, 2, "2.25", "%.2f"},
        {0.5, 1, "0.5", "%.1f"},
        {0.05, 1, "0.05", "%.2f"},
        {1e-9, 2, "1.00e-09", "%.2e"},
        {-0.012345, 3, "-0.0123", "%.4f"},
    };
    for (const Case& c : cases) {
        const CGrid::FormattedValue f = CGrid::FormatValue(c.x, c.digits);
        EXPECT_EQ(f.text, QString::fromLatin1(c.text)) << c.x << " " << c.digits;
        EXPECT_EQ(f.format, QString::fromLatin1(c.format)) << c.x << " " << c.digits;
    }
}

// SetValueRC keeps the formatted text and the value read back from it, so 0.012345 at 3 digits is
// stored as 0.0123, not the exact input.
TEST(GridCellsTest, SetValueKeepsTheFormattedNumber)
{
    CGrid grid;
    grid.SetValueRC(2, 3, 3, 0.012345);
    EXPECT_EQ(grid.GetTextRC(2, 3), QStringLiteral("0.0123"));
    EXPECT_DOUBLE_EQ(grid.GetValueRC(2, 3), 0.0123);
}

// Fixed heading cells report a colour other than white and the rest report white; the test expects
// white at 3,3 after the fixed counts are set, although green was set there first.
TEST(GridCellsTest, FixedCellsAreGreyAndTheRestWhite)
{
    CGrid grid;
    grid.SetBkColorRC(3, 3, 0x00FF00);
    grid.SetNFixRow(1);
    grid.SetNFixCol(2);
    EXPECT_NE(grid.GetBkColorRC(0, 4), 0xFFFFFFu);
    EXPECT_NE(grid.GetBkColorRC(5, 1), 0xFFFFFFu);
    EXPECT_EQ(grid.GetBkColorRC(3, 3), 0xFFFFFFu);
    grid.SetNFixRow(56); // beyond the row count: ignored
    EXPECT_EQ(grid.GetNFixRow(), 1);
}

// A click on an editable cell selects it, opens a line edit over it with all of the cell's text
// selected and gives the edit focus, so typing replaces the start text.
TEST_F(GridTest, ClickSelectsTheCellAndOpensItsEditBox)
{
    ClickCell(3, 2);
    EXPECT_EQ(grid.GetSelRow(), 3);
    EXPECT_EQ(grid.GetSelCol(), 2);
    ASSERT_NE(grid.EditBox(), nullptr);
    EXPECT_EQ(grid.EditBox()->text(), QStringLiteral("r3c2"));
    EXPECT_TRUE(grid.EditBox()->hasFocus());
    EXPECT_EQ(grid.EditBox()->selectedText(), QStringLiteral("r3c2"));
}

// Edit type 0 makes the cell read-only: the click still selects it, but no edit box or drop-down
// opens and focus stays on the grid.
TEST_F(GridTest, ClickOnReadOnlyCellOpensNoEditor)
{
    grid.SetEditTypeRC(4, 4, 0);
    ClickCell(4, 4);
    EXPECT_EQ(grid.GetSelRow(), 4);
    EXPECT_EQ(grid.EditBox(), nullptr);
    EXPECT_EQ(grid.DropDown(), nullptr);
    EXPECT_TRUE(grid.hasFocus());
}

// Typing over the selected start text replaces it with new. Return stores it, calls OnCellChanged
// and OnCellTextEntered once each, moves one column right and opens a fresh edit box on that
// cell's own text.
TEST_F(GridTest, EnterCommitsAndMovesRight)
{
    ClickCell(2, 2);
    QTest::keyClicks(grid.EditBox(), QStringLiteral("new"));
    Key(Qt::Key_Return);
    ASSERT_EQ(grid.changed.size(), 1u);
    EXPECT_EQ(grid.changed[0].row, 2);
    EXPECT_EQ(grid.changed[0].col, 2);
    EXPECT_EQ(grid.changed[0].text, QStringLiteral("new"));
    ASSERT_EQ(grid.entered.size(), 1u);
    EXPECT_EQ(grid.GetTextRC(2, 2), QStringLiteral("new"));
    EXPECT_EQ(grid.GetSelCol(), 3);
    ASSERT_NE(grid.EditBox(), nullptr);
    EXPECT_EQ(grid.EditBox()->text(), QStringLiteral("r2c3"));
    // Typed characters and the hot key reach OnCellChar.
    EXPECT_EQ(grid.chars, (std::vector<int>{'n', 'e', 'w', 13}));
}

// Esc puts back the text the box opened with and keeps the box open on the same cell.
TEST_F(GridTest, EscRestoresTheStartTextAndKeepsTheBoxOpen)
{
    ClickCell(2, 2);
    QTest::keyClicks(grid.EditBox(), QStringLiteral("typed"));
    Key(Qt::Key_Escape);
    ASSERT_NE(grid.EditBox(), nullptr);
    EXPECT_EQ(grid.EditBox()->text(), QStringLiteral("r2c2"));
    EXPECT_EQ(grid.GetSelCol(), 2);
    Key(Qt::Key_Return); // nothing changed: nothing stored, no hook
    EXPECT_TRUE(grid.changed.empty());
    EXPECT_TRUE(grid.entered.empty());
    EXPECT_EQ(grid.GetTextRC(2, 2), QStringLiteral("r2c2"));
}

// Whether the box counts as edited follows QLineEdit's modified flag rather than a text
// comparison, so Down moves the selection and leaves the cell as it was.
TEST_F(GridTest, UnchangedOrUnmodifiedBoxStoresNothing)
{
    ClickCell(2, 2);
    grid.EditBox()->setText(QStringLiteral("set, not typed")); // modify flag stays clear
    Key(Qt::Key_Down);
    EXPECT_TRUE(grid.changed.empty());
    EXPECT_EQ(grid.GetTextRC(2, 2), QStringLiteral("r2c2"));
    EXPECT_EQ(grid.GetSelRow(), 3);
}

// While the box is untouched, Left and Right move between cells; once a character is typed they
// move the caret instead, here from after the single x to position 0.
TEST_F(GridTest, LeftAndRightLeaveAnUntouchedBoxButMoveTheCaretAfterTyping)
{
    ClickCell(2, 2);
    Key(Qt::Key_Right);
    EXPECT_EQ(grid.GetSelCol(), 3);
    Key(Qt::Key_Left);
    EXPECT_EQ(grid.GetSelCol(), 2);
    QTest::keyClicks(grid.EditBox(), QStringLiteral("x"));
    Key(Qt::Key_Left);
    EXPECT_EQ(grid.GetSelCol(), 2);
    EXPECT_EQ(grid.EditBox()->cursorPosition(), 0);
    // F2 makes an untouched box keep the arrows too.
    Key(Qt::Key_Down);
    ASSERT_EQ(grid.GetSelRow(), 3);
    Key(Qt::Key_F2);
    Key(Qt::Key_Right);
    EXPECT_EQ(grid.GetSelCol(), 2);
}

TEST_F(GridTest, ArrowKeysWrapAndClampAtTheEdges)
{
    ClickCell(2, 1);
    Key(Qt::Key_Left); // column 0 is fixed: the selection is raised back to column 1
    EXPECT_EQ(grid.GetSelCol(), 1);
    // With no fixed column the selection can reach column 0, where the wrap to the last column
    // shows.
    grid.SetNFixCol(0);
    Key(Qt::Key_Left);
    Key(Qt::Key_Left); // left of column 0: the last column
    EXPECT_EQ(grid.GetSelCol(), 4);
    Key(Qt::Key_Right); // past the last: stays
    EXPECT_EQ(grid.GetSelCol(), 4);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up); // row 0 is fixed: raised to row 1
    EXPECT_EQ(grid.GetSelRow(), 1);
    // Twenty Downs from row 1 would pass row 9; the selection stops on the last row.
    for (int i = 0; i < 20; ++i)
        Key(Qt::Key_Down);
    EXPECT_EQ(grid.GetSelRow(), 9);
}

// A numeric cell takes 1,5 as 1.5 and stores the formatted form 1.5000000000, and OnCellChanged
// receives that formatted text, not the typed one.
TEST_F(GridTest, NumericCellTakesADecimalComma)
{
    grid.SetValueRC(3, 3, 2, 7.0);
    ClickCell(3, 3);
    grid.EditBox()->selectAll();
    QTest::keyClicks(grid.EditBox(), QStringLiteral("1,5"));
    Key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(grid.GetValueRC(3, 3), 1.5);
    EXPECT_EQ(grid.GetTextRC(3, 3), QStringLiteral("1.5000000000"));
    ASSERT_EQ(grid.changed.size(), 1u);
    EXPECT_EQ(grid.changed[0].text, QStringLiteral("1.5000000000"));
}

// The owner judges a numeric cell's text before the cell takes it: a refused text leaves the cell and
// the box as they were, and the focus leaving the box later judges nothing again.
TEST_F(GridTest, RefusedNumberLeavesTheCellAndIsJudgedOnce)
{
    grid.SetValueRC(3, 3, 2, 7.0);
    ClickCell(3, 3);
    grid.EditBox()->selectAll();
    QTest::keyClicks(grid.EditBox(), QStringLiteral("7x"));
    Key(Qt::Key_Return);
    // Moving focus to another window is a second way a box commits; the two processEvents calls
    // let the activation and focus events be delivered before the checks.
    QLineEdit elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    elsewhere.setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
    // Closing the editors is a third; after all of them the number must have been judged only
    // once.
    grid.CloseEditors();
    ASSERT_EQ(grid.judged.size(), 1u);
    EXPECT_EQ(grid.judged[0].first, QStringLiteral("7x"));
    EXPECT_FALSE(grid.judged[0].second.has_value());
    // 7.00 is 7 written with the 2 digits given to SetValueRC, unchanged by the refused edit.
    EXPECT_EQ(grid.GetTextRC(3, 3), QStringLiteral("7.00"));
    EXPECT_DOUBLE_EQ(grid.GetValueRC(3, 3), 7.0);
    EXPECT_TRUE(grid.changed.empty());
    EXPECT_TRUE(grid.entered.empty());
}

// Unlike GetValueRC, ReadNumber needs the whole text, bar surrounding spaces, to be one number:
// trailing letters, a thousands separator, doubled signs, overflow, nan and empty text give
// nullopt.
TEST(GridNumbersTest, ReadNumberTakesTheWholeTextOrNothing)
{
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"12.5", 12.5}, {" 12,5 ", 12.5}, {"+3", 3.0}, {"-0,25", -0.25}, {"1e3", 1000.0},
        {"", std::nullopt}, {"abc", std::nullopt}, {"12abc", std::nullopt}, {"1,234.5", std::nullopt},
        {"+-1", std::nullopt}, {"1e400", std::nullopt}, {"nan", std::nullopt},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(CGrid::ReadNumber(QString::fromLatin1(text)), value) << text;
}

// Focus moving to another window stores the typed text and reports it once while the box itself
// stays open.
TEST_F(GridTest, FocusLossCommitsExactlyOnce)
{
    QLineEdit elsewhere;
    elsewhere.show();
    ClickCell(4, 2);
    QTest::keyClicks(grid.EditBox(), QStringLiteral("left"));
    elsewhere.activateWindow();
    elsewhere.setFocus();
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(grid.changed.size(), 1u);
    EXPECT_EQ(grid.GetTextRC(4, 2), QStringLiteral("left"));
    grid.CloseEditors(); // the box is still open; closing it must not report the edit again
    QApplication::processEvents();
    EXPECT_EQ(grid.changed.size(), 1u);
}

// With select ranges set, a click on a heading cell highlights its row or column instead of
// selecting a cell, so the selection becomes -1 and no box opens. A second click on the same
// heading clears the highlight, and a heading outside its range also clears it without a hook
// call.
TEST_F(GridTest, HeadingClickTogglesTheHighlightedRowOrColumn)
{
    grid.SetRowSelectRange(1, 9);
    grid.SetColSelectRange(1, 3);
    ClickCell(4, 0); // heading column, inside the row range
    EXPECT_EQ(grid.GetSelectedRow(), 4);
    EXPECT_EQ(grid.GetSelRow(), -1);
    EXPECT_EQ(grid.EditBox(), nullptr);
    ClickCell(4, 0);
    EXPECT_EQ(grid.GetSelectedRow(), -1);
    ClickCell(0, 2); // heading row, inside the column range
    EXPECT_EQ(grid.GetSelectedCol(), 2);
    ClickCell(0, 4); // outside the column range: no highlight, no hook
    EXPECT_EQ(grid.GetSelectedCol(), -1);
    const std::vector<std::pair<int, int>> expected{{4, -1}, {-1, -1}, {-1, 2}};
    EXPECT_EQ(grid.selectedChanges, expected);
}

// Each copied row joins its cells with tabs up to the last column that holds text anywhere in the
// grid, here column 2, so every row has three cells, and rows are separated by CRLF. Numbers such
// as 1.25 are written with the system decimal point. The RTF gives one cell edge per copied
// column, 320, 640 and 960.
TEST(GridCopyTest, CopiesRowsOfTheMaskUpToTheLastNonEmptyColumn)
{
    CGrid grid;
    grid.SetRowCount(3);
    grid.SetColCount(4);
    grid.SetTextRC(0, 0, QStringLiteral("Fe"));
    grid.SetTextRC(0, 1, QStringLiteral("1.25"));
    grid.SetTextRC(1, 0, QStringLiteral("Cu"));
    grid.SetTextRC(2, 2, QStringLiteral("x"));
    grid.Copy();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    const QString dot = QLocale::system().decimalPoint();
    EXPECT_EQ(data->text(), QStringLiteral("Fe\t1") + dot + QStringLiteral("25\t\r\nCu\t\t\r\n\t\tx"));
    const QString rtf = QString::fromLatin1(data->data(QStringLiteral("text/rtf")));
    EXPECT_TRUE(rtf.startsWith(QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\par \\trowd ")));
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\cellx320\\cellx640\\cellx960\\gr Fe\\cell ")));
    EXPECT_TRUE(rtf.endsWith(QStringLiteral("\\gr x\\cell \\intbl \\row}")));

    // Bit r of the mask selects row r; 0b101 keeps rows 0 and 2 and drops the Cu row.
    grid.SetCopyRowMask(0b101);
    EXPECT_EQ(grid.BuildCopyTexts().plain, QStringLiteral("Fe\t1") + dot + QStringLiteral("25\t\r\n\t\tx"));
}

// Forty rows with text yield 32 lines, the last being row 31.
TEST(GridCopyTest, OnlyTheFirst32RowsAreCopied)
{
    CGrid grid;
    grid.SetRowCount(40);
    grid.SetColCount(1);
    for (int r = 0; r < 40; ++r)
        grid.SetTextRC(r, 0, QString::number(r));
    const QStringList lines = grid.BuildCopyTexts().plain.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 32);
    EXPECT_EQ(lines.last(), QStringLiteral("31"));
}

// Braces and backslashes are escaped with a backslash in the RTF, and non-ASCII letters are
// written as hex byte escapes in the code page the RTF header names.
TEST(GridCopyTest, RtfEscapesControlCharactersAndNonAscii)
{
    CGrid grid;
    grid.SetRowCount(1);
    grid.SetColCount(1);
    grid.SetTextRC(0, 0, QStringLiteral("{a\\b}"));
    const QString rtf = grid.BuildCopyTexts().rtf;
    EXPECT_TRUE(rtf.contains(QStringLiteral("\\gr \\{a\\\\b\\}\\cell "))) << rtf.toStdString();
    grid.SetTextRC(0, 0, QStringLiteral("Жё"));
    EXPECT_TRUE(grid.BuildCopyTexts().rtf.contains(QStringLiteral("\\gr \\'c6\\'b8\\cell ")));
}

// After Copy, a dotted number still reads as before and snprintf still prints a dot, so writing
// the system decimal point into the copied text leaves the rest of the process's number handling
// as it was.
TEST(GridCopyTest, CopyLeavesNumberParsingAlone)
{
    CGrid grid;
    grid.SetTextRC(1, 1, QStringLiteral("2.5"));
    grid.Copy();
    grid.SetTextRC(1, 2, QStringLiteral("1.5"));
    EXPECT_EQ(grid.GetValueRC(1, 2), 1.5);
    EXPECT_EQ(grid.GetValueRC(1, 1), 2.5);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.2f", 1.5);
    EXPECT_STREQ(buffer, "1.50");
}

// RunCommand with kCopyCommand copies as Copy does; a grid with one non-empty cell copies as that
// text alone.
TEST(GridCopyTest, RunCommandCopies)
{
    CGrid grid;
    grid.SetTextRC(0, 0, QStringLiteral("only"));
    QApplication::clipboard()->clear();
    grid.RunCommand(CGrid::kCopyCommand);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("only"));
}

// A 1000-row grid whose vertical range must equal the rows that do not fit. Five hundred Downs
// from row 1 must scroll so the selection stays inside the visible rows, HitTest at that cell's
// centre must name the same cell, and nine Rights must scroll the columns.
TEST(GridScrollTest, KeysScrollAThousandRowGridToKeepTheSelectionVisible)
{
    CGrid grid;
    grid.SetRowCount(1000);
    grid.SetColCount(10);
    for (int c = 0; c < 10; ++c)
        grid.SetColWidth(c, 70);
    grid.SetNFixRow(1);
    for (int c = 1; c < 10; ++c)
        grid.SetTextRC(0, c, QStringLiteral("Mode %1").arg(c));
    for (int r = 1; r < 1000; ++r) {
        grid.SetTextRC(r, 0, QString::number(r));
        for (int c = 1; c < 10; ++c)
            grid.SetValueRC(r, c, 3, r * 0.731 + c);
    }
    grid.resize(400, 18 * 20 + 20);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QScrollBar* vbar = grid.findChild<QScrollBar*>();
    ASSERT_NE(vbar, nullptr);
    // Integer division counts only whole rows that fit the client area; a partly shown row is left
    // out.
    const int visibleRows = grid.ClientRect().height() / grid.GetRowHeight();
    // Rows beyond the client area make a vertical range of the rows not shown.
    QList<QScrollBar*> bars = grid.findChildren<QScrollBar*>();
    int vMax = -1;
    for (QScrollBar* bar : bars)
        if (bar->orientation() == Qt::Vertical)
            vMax = bar->maximum();
    EXPECT_EQ(vMax, 1000 - visibleRows);

    QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, grid.CellRect(1, 1).center());
    for (int i = 0; i < 500; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(grid.GetSelRow(), 501);
    EXPECT_GT(grid.GetTopRow(), 0);
    EXPECT_LT(grid.GetSelRow(), grid.GetLastVisibleRow());
    EXPECT_GE(grid.GetSelRow(), grid.GetTopRow() + grid.GetNFrozenRow());
    // The click lands on the same cell the keys reached.
    const QRect cell = grid.CellRect(501, 1);
    EXPECT_EQ(grid.HitTest(cell.center().x(), cell.center().y()), (CGrid::CellPos{501, 1}));
    // Moving right past the client width scrolls the columns.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(grid.GetSelCol(), 9);
    EXPECT_GT(grid.GetLeftCol(), 0);
    EXPECT_LT(grid.GetSelCol(), grid.GetLastVisibleCol() + 1);
    SaveArtefact(grid.grab().toImage(), "grid_scrolled");
}

// Two grids are shown so the second one's resize to the size the first already saw can be checked:
// each grid must take its range from its own new size.
TEST(GridScrollTest, EachGridRecomputesItsScrollRangesOnItsOwnResize)
{
    CGrid first;
    CGrid second;
    second.SetRowCount(200);
    first.resize(300, 200);
    second.resize(300, 400);
    first.show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    second.resize(300, 200); // the size the first grid last saw
    QApplication::processEvents();
    int vMax = -1;
    for (QScrollBar* bar : second.findChildren<QScrollBar*>())
        if (bar->orientation() == Qt::Vertical)
            vMax = bar->maximum();
    // With 200 rows, the range is the rows beyond those that fit the new client height.
    EXPECT_EQ(vMax, 200 - second.ClientRect().height() / second.GetRowHeight());
}

// The scroll bar moves the cells under an open box: the box must not stay behind over another cell,
// where what is typed next would land in its own cell, scrolled out of sight.
TEST_F(GridTest, ScrollingByTheBarsStoresTheOpenBoxInItsOwnCellAndClosesIt)
{
    // Growing to 60 x 40 gives both bars more than three steps; columns 5 and up get the fixture's
    // width of 60.
    grid.SetRowCount(60);
    grid.SetColCount(40);
    for (int c = 5; c < 40; ++c)
        grid.SetColWidth(c, 60);
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        SCOPED_TRACE(orientation == Qt::Horizontal ? "horizontal" : "vertical");
        QScrollBar* bar = nullptr;
        for (QScrollBar* each : grid.findChildren<QScrollBar*>())
            if (each->orientation() == orientation)
                bar = each;
        ASSERT_NE(bar, nullptr);
        ASSERT_GT(bar->maximum(), 3);
        // Each pass starts at the top or left so cell 2,2 is on screen for the click.
        bar->setValue(0);
        ClickCell(2, 2);
        const QString typed = orientation == Qt::Horizontal ? QStringLiteral("17") : QStringLiteral("21");
        QTest::keyClicks(grid.EditBox(), typed);
        // Counting before the scroll checks each pass on its own.
        const int changes = static_cast<int>(grid.changed.size());
        // Moving the bar three steps must store the typed text in 2,2, report it once and close
        // the box.
        bar->setValue(3);
        EXPECT_EQ(grid.EditBox(), nullptr);
        EXPECT_EQ(grid.GetTextRC(2, 2), typed);
        ASSERT_EQ(static_cast<int>(grid.changed.size()), changes + 1);
        EXPECT_EQ(grid.changed.back().row, 2);
        EXPECT_EQ(grid.changed.back().col, 2);
        bar->setValue(0);
    }
}

// Highlights row 4 through its heading, opens an editor on 3,2 and colours 5,3, then samples
// pixels four pixels inside each cell's corner.
TEST_F(GridTest, ScreenshotWithHeadingsSelectionAndEditor)
{
    grid.SetRowSelectRange(1, 9);
    grid.SetValueRC(2, 2, 3, 0.012345);
    grid.SetBkColorRC(5, 3, MakeColorRef(255, 230, 200));
    ClickCell(4, 0);
    ClickCell(3, 2);
    QApplication::processEvents();
    const QImage image = grid.grab().toImage();
    SaveArtefact(image, "grid");
    // The highlighted heading cell is dark blue, the rest of its row light blue.
    const QRect heading = grid.CellRect(4, 0);
    EXPECT_EQ(image.pixelColor(heading.x() + 4, heading.y() + 4), QColor(0, 65, 130));
    const QRect inRow = grid.CellRect(4, 3);
    EXPECT_EQ(image.pixelColor(inRow.x() + 4, inRow.y() + 4), QColor(180, 205, 255));
    const QRect coloured = grid.CellRect(5, 3);
    EXPECT_EQ(image.pixelColor(coloured.x() + 4, coloured.y() + 4), QColor(255, 230, 200));
}

} // namespace

namespace {

class DropDownTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        grid.SetListRC(2, 2, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"), QString(),
                              QStringLiteral("hidden")});
        grid.SetSelLineRC(2, 2, 1);
        grid.SetEditTypeRC(2, 2, 3);
        ClickCell(2, 2);
        combo = grid.DropDown();
        ASSERT_NE(combo, nullptr);
    }

    // Returns the texts reported by OnCellChanged in order, failing the test if any report names a
    // cell other than 2,2.
    std::vector<QString> ChangedTexts() const
    {
        std::vector<QString> texts;
        for (const HookCall& call : grid.changed) {
            EXPECT_EQ(call.row, 2);
            EXPECT_EQ(call.col, 2);
            texts.push_back(call.text);
        }
        return texts;
    }

    // The drop-down open after SetUp; tests that move the selection ask DropDown() again instead
    // of reusing it.
    ECComboBox* combo = nullptr;
};

// The list holds the lines before the first empty one, A to D, leaving out hidden. It opens on the
// cell's selected line, keeps that as the index to restore, takes focus and sits at the cell's
// top-left corner, without reporting a change.
TEST_F(DropDownTest, OpensOnTheCellsChoiceWithTheLinesUpToTheFirstEmptyOne)
{
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->RestoreIndex(), 1);
    EXPECT_TRUE(combo->hasFocus());
    EXPECT_EQ(combo->geometry().topLeft(), grid.CellRect(2, 2).topLeft());
    EXPECT_TRUE(grid.changed.empty());
    SaveArtefact(grid.grab().toImage(), "grid_dropdown");
}

// Return and F2 on the combo open the popup and on its view close it, without moving the cell
// selection or reporting anything.
TEST_F(DropDownTest, EnterAndF2OpenAndCloseTheList)
{
    QTest::keyClick(combo, Qt::Key_Return);
    EXPECT_TRUE(combo->IsDropped());
    QTest::keyClick(combo->view(), Qt::Key_Return);
    EXPECT_FALSE(combo->IsDropped());
    QTest::keyClick(combo, Qt::Key_F2);
    EXPECT_TRUE(combo->IsDropped());
    QTest::keyClick(combo->view(), Qt::Key_F2);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(grid.GetSelRow(), 2);
    EXPECT_EQ(grid.GetSelCol(), 2);
    EXPECT_TRUE(grid.changed.empty());
}

// While the list is open each move to another line is stored and reported at once, B to C to D;
// Down on the last line does nothing, and neither Return nor CloseEditors adds a report.
TEST_F(DropDownTest, EachChoiceIsStoredAndReportedOnce)
{
    QTest::keyClick(combo, Qt::Key_F2);
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Down); // already on the last: no change
    EXPECT_EQ(ChangedTexts(), (std::vector<QString>{QStringLiteral("C"), QStringLiteral("D")}));
    EXPECT_EQ(grid.GetSelLineRC(2, 2), 3);
    QTest::keyClick(combo->view(), Qt::Key_Return); // closing keeps the choice, reports nothing more
    EXPECT_EQ(grid.changed.size(), 2u);
    grid.CloseEditors();
    EXPECT_EQ(grid.GetTextRC(2, 2), QStringLiteral("D"));
    EXPECT_EQ(grid.changed.size(), 2u);
}

// Esc in the open list closes it and goes back to the index the drop-down opened with, storing and
// reporting that line like any other choice.
TEST_F(DropDownTest, EscRestoresTheOpeningChoiceAndReportsIt)
{
    QTest::keyClick(combo, Qt::Key_F2);
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(grid.GetSelLineRC(2, 2), 1);
    // The owner heard C, D and then B again, so it ends on what the grid shows.
    EXPECT_EQ(ChangedTexts(), (std::vector<QString>{QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("B")}));
    // Esc on the restored choice changes and reports nothing.
    QTest::keyClick(combo, Qt::Key_Escape);
    EXPECT_EQ(grid.changed.size(), 3u);
}

// With the list closed, the arrows move the cell selection, and each new cell gets the editor its
// type calls for: an edit box on 3,2, the drop-down again back on 2,2.
TEST_F(DropDownTest, ArrowsOfAClosedListMoveTheSelection)
{
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(grid.GetSelRow(), 3);
    EXPECT_EQ(grid.DropDown(), nullptr);
    ASSERT_NE(grid.EditBox(), nullptr);
    QTest::keyClick(grid.EditBox(), Qt::Key_Up);
    ASSERT_NE(grid.DropDown(), nullptr);
    QTest::keyClick(grid.DropDown(), Qt::Key_Right);
    EXPECT_EQ(grid.GetSelCol(), 3);
    EXPECT_TRUE(grid.changed.empty());
}

} // namespace
