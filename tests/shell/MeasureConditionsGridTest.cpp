/*
 * Drives the measurement conditions grid and the measure bar against a temporary data folder
 * holding one tube record and two filter records. Two in-memory peer buses record every message
 * the grid posts. The tests cover how typed cells are clamped, how modes outside the tube's range
 * or power are coloured and refused, how the grid behaves without a tube, how wide the drop-down
 * fields are, and the announcements of mode count and filter. A last test checks that the bar's
 * mode tabs follow the count. The Grid subclass exposes the cell-edit hook, so a test can write a
 * cell and then commit it as a finished edit would.
 */
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CMeasureConditionsItem.h"
#include "exchange/CTubeItem.h"
#include "platform/InMemoryMessageBus.h"
#include "platform/ScriptedPrompt.h"
#include "shell/CMeasureBar.h"
#include "shell/CMeasureConditionsGrid.h"

#include "controls/ECComboBox.h"

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTabBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The edit hook, callable as a finished cell edit would call it.
class Grid : public CMeasureConditionsGrid {
public:
    using CMeasureConditionsGrid::OnCellChanged;
    // Tests write cells in rows 1 to 7 and see them committed through this call for row 0, so the
    // hook evidently reads the grid's cells rather than only the row it is given.
    void Edited()
    {
        QString text;
        OnCellChanged(0, 1, text);
    }
};

// One tube (5..50 kV, 20..1000 µA) and two filters on a temporary data folder; the device program and
// the server are peers that record what reaches them.
class ConditionsGridTest : public ::testing::Test {
protected:
    // Sets the data folder and installs the shell bus before any test builds a grid, then writes
    // the tube and filter arrays that the grid loads its lists and ranges from.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("TELLARIX_FILES", qPrintable(dir.path()), 1);
        MessageBus::Install(&shell);
        for (InMemoryMessageBus* peer : {&device, &server})
            for (const char* name : {"tqSetCountConditionMsg", "tqChangeFilterMsg"})
                peer->Handle(name, [this, peer, name](std::int32_t w, std::int32_t) {
                    (peer == &device ? toDevice : toServer).push_back(std::string(name) + " " + std::to_string(w));
                    return 0;
                });
        CFileArray<CTubeItem> tubes;
        tubes.SetName("CTubeArray");
        // A single default record; the test comments give its range as 5..50 kV and 20..1000 µA.
        tubes.SetSize(1);
        ASSERT_EQ(tubes.Save(), IoStatus::Ok);
        CFileArray<CFiltersAndTargetsItem> filters;
        filters.SetName("CFiltersAndTargetsArray");
        filters.SetSize(2);
        ASSERT_EQ(filters.Save(), IoStatus::Ok);
    }

    void TearDown() override
    {
        // Uninstalling leaves the bus holding no pointer to the fixture's shell, which is
        // destroyed with the fixture.
        MessageBus::Install(nullptr);
        ::unsetenv("TELLARIX_FILES");
    }

    // Posted messages wait in each peer until delivered, so a test calls this before reading
    // toDevice or toServer.
    void Deliver()
    {
        device.DeliverPosted();
        server.DeliverPosted();
    }

    QTemporaryDir dir;
    InMemoryMessageBus shell{"Tellarix", 41};
    InMemoryMessageBus device{shell, "tqDevice", 42};
    InMemoryMessageBus server{shell, "tqMath", 43};
    std::vector<std::string> toDevice, toServer;
    ScriptedPrompt prompt;
};

TEST_F(ConditionsGridTest, TypedValuesAreClampedToTheirRanges)
{
    struct Case {
        int row;
        double typed;
        // A pointer to member lets one loop check whichever field the row edits.
        int CMeasureConditionsItem::*field;
        int expected;
    };
    // Voltage and current keep what was typed (whole numbers): the start judges them against the tube.
    const Case cases[] = {
        {1, 2.0, &CMeasureConditionsItem::m_nVoltage, 2},       {1, 75.0, &CMeasureConditionsItem::m_nVoltage, 75},
        {1, 1e30, &CMeasureConditionsItem::m_nVoltage, 1000000}, {1, 30.9, &CMeasureConditionsItem::m_nVoltage, 30},
        {2, 0.0, &CMeasureConditionsItem::m_nCurrent, 0},       {2, 5000.0, &CMeasureConditionsItem::m_nCurrent, 5000},
        {4, 0.0, &CMeasureConditionsItem::m_nLiveTime, 1},      {4, 2000000.0, &CMeasureConditionsItem::m_nLiveTime, 1000000},
        {4, -1e30, &CMeasureConditionsItem::m_nRealTime, 1},    {4, 300.0, &CMeasureConditionsItem::m_nRealTime, 300},
        {6, 0.25, &CMeasureConditionsItem::m_nDiaphragm, 3},    {6, 0.1, &CMeasureConditionsItem::m_nDiaphragm, 3},
        {6, 2.46, &CMeasureConditionsItem::m_nDiaphragm, 25},   {6, 20.0, &CMeasureConditionsItem::m_nDiaphragm, 100},
    };
    // The diaphragm cases imply scaling by ten and rounding, then clamping to 3..100: 2.46 gives
    // 24.6, which rounds to 25, while 0.1 and 20 give 1 and 200 and clamp to 3 and 100. Voltage
    // 30.9 gives 30, so it is truncated.
    Grid grid;
    for (const Case& c : cases) {
        grid.SetValueRC(c.row, 1, 1, c.typed);
        grid.Edited();
        EXPECT_EQ(grid.Mode(0).*c.field, c.expected) << "row " << c.row << " typed " << c.typed;
    }
    // No row edits the count rate, so it keeps 0.
    EXPECT_EQ(grid.Mode(0).m_nCountRate, 0);
}

// A mode outside the tube's range (5..50 kV, 20..1000 µA) is shown as it is, in red, and refused with
// the mode, the field and the range; the grid never measures other values than it shows.
TEST_F(ConditionsGridTest, ModesOutsideTheTubeAreShownAsTheyAreAndRefused)
{
    struct Case {
        int kV, uA;
        const char* refusal;  // empty: measurable
    };
    const Case cases[] = {
        {0, 200, "Режим \"Набор 2\", поле \"Напряжение (кВ)\": 0 кВ вне диапазона трубки, от 5 до 50 кВ."},
        {30, 0, "Режим \"Набор 2\", поле \"Ток (µA)\": 0 µA вне диапазона трубки, от 20 до 1000 µA."},
        {4, 200, "Режим \"Набор 2\", поле \"Напряжение (кВ)\": 4 кВ вне диапазона трубки, от 5 до 50 кВ."},
        {51, 200, "Режим \"Набор 2\", поле \"Напряжение (кВ)\": 51 кВ вне диапазона трубки, от 5 до 50 кВ."},
        {30, 1001, "Режим \"Набор 2\", поле \"Ток (µA)\": 1001 µA вне диапазона трубки, от 20 до 1000 µA."},
        {5, 20, ""},
        {50, 1000, ""},
    };
    for (const Case& c : cases) {
        // A fresh grid for each case, so colours from the previous case cannot carry over.
        Grid grid;
        CMeasureConditionsItem modes[2];
        for (CMeasureConditionsItem& m : modes) {
            m.m_nVoltage = c.kV;
            m.m_nCurrent = c.uA;
        }
        int n = 2;
        // Both modes hold the same values and the second one is selected, so the refusal names
        // "Набор 2" and the cells shown belong to it.
        grid.SetModes(n, modes);
        grid.SelectMode(1);
        EXPECT_EQ(grid.GetValueRC(1, 1), c.kV);
        EXPECT_EQ(grid.GetValueRC(2, 1), c.uA);
        CMeasureConditionsItem out[CMeasureConditionsGrid::kMaxModes];
        // GetModes must return the out-of-range values unchanged; clamping them would measure
        // something other than what is shown.
        grid.GetModes(n, out);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(out[i].m_nVoltage, c.kV) << i;
            EXPECT_EQ(out[i].m_nCurrent, c.uA) << i;
        }
        EXPECT_EQ(grid.Refusal(out[1], 1), QString::fromUtf8(c.refusal)) << c.kV << " kV " << c.uA << " µA";
        const bool kVOut = c.kV < 5 || c.kV > 50;
        const bool uAOut = c.uA < 20 || c.uA > 1000;
        EXPECT_EQ(grid.GetTextColorRC(1, 1) == MakeColorRef(255, 0, 0), kVOut) << c.kV;
        // The current cell is also red when the current exceeds 20 times the voltage, as 200 µA at
        // 0 kV does; 1000 µA at 50 kV sits exactly on that line and stays black.
        EXPECT_EQ(grid.GetTextColorRC(2, 1) == MakeColorRef(255, 0, 0), uAOut || c.uA > 20 * c.kV) << c.uA;
    }
}

// A tube of 10 W runs 250 µA at 40 kV, not 300: more is shown red and refused with the power; a record
// without a maximum power bounds nothing.
TEST_F(ConditionsGridTest, ModesBeyondTheTubesPowerAreShownRedAndRefused)
{
    struct Case {
        double watts;
        int kV, uA;
        const char* refusal;  // empty: measurable
    };
    const Case cases[] = {
        {10.0, 40, 300, "Режим \"Набор 1\", поле \"Ток (µA)\": 300 µA при 40 кВ больше мощности трубки, 10 Вт."},
        {10.0, 40, 250, ""},
        {10.0, 20, 400, ""},
        {0.0, 40, 800, ""},
    };
    for (const Case& c : cases) {
        CFileArray<CTubeItem> tubes;
        tubes.SetName("CTubeArray");
        tubes.SetSize(1);
        // Saved before the grid is built; a tube saved afterwards needs FillLists, as the next
        // test shows.
        tubes[0].m_dMaxPower = c.watts;
        ASSERT_EQ(tubes.Save(), IoStatus::Ok);
        Grid grid;
        CMeasureConditionsItem mode;
        mode.m_nVoltage = c.kV;
        mode.m_nCurrent = c.uA;
        int n = 1;
        grid.SetModes(n, &mode);
        // 10 W at 40 kV allows 10 / 40000 A, that is 250 µA, so 300 is refused; 400 µA at 20 kV
        // draws 8 W and passes; a maximum power of 0 sets no bound.
        EXPECT_EQ(grid.Refusal(grid.Mode(0), 0), QString::fromUtf8(c.refusal)) << c.watts << " W " << c.kV << " kV";
        EXPECT_EQ(grid.GetTextColorRC(2, 1) == MakeColorRef(255, 0, 0), *c.refusal != 0) << c.watts << " W " << c.kV << " kV";
    }
}

// Without a described tube the list offers "Mo" and a mode is measured at any voltage and current
// above 0; a tube described after the mode was shown judges the same values by its range.
TEST_F(ConditionsGridTest, WithoutATubeTheDefaultStandsAndATubeDescribedLaterJudgesTheShownMode)
{
    CFileArray<CTubeItem> tubes;
    tubes.SetName("CTubeArray");
    // Saving the array with no records leaves the grid without a tube.
    ASSERT_EQ(tubes.Save(), IoStatus::Ok);
    Grid grid;
    EXPECT_EQ(grid.GetTextRC(0, 1), QStringLiteral("Mo"));
    CMeasureConditionsItem mode;
    mode.m_nVoltage = 60;
    mode.m_nCurrent = 2000;
    // Without a tube only values of 0 are refused, so 60 kV and 2000 µA pass, while the grid's own
    // first mode holds 0 kV and is refused.
    EXPECT_EQ(grid.Refusal(mode, 0), QString());
    EXPECT_EQ(grid.Refusal(grid.Mode(0), 0),
              QString::fromUtf8("Режим \"Набор 1\", поле \"Напряжение (кВ)\": 0 кВ, нужно больше 0."));
    mode.m_nCurrent = 0;
    EXPECT_EQ(grid.Refusal(mode, 1), QString::fromUtf8("Режим \"Набор 2\", поле \"Ток (µA)\": 0 µA, нужно больше 0."));
    tubes.SetSize(1);
    ASSERT_EQ(tubes.Save(), IoStatus::Ok);
    // Reloading the lists picks up the tube: the shown 0 kV stays as it is but is now judged
    // against 5..50 kV and turns red.
    grid.FillLists();
    EXPECT_EQ(grid.GetValueRC(1, 1), 0);
    EXPECT_EQ(grid.GetTextColorRC(1, 1), MakeColorRef(255, 0, 0));
    int n = 0;
    CMeasureConditionsItem out[CMeasureConditionsGrid::kMaxModes];
    grid.GetModes(n, out);
    EXPECT_EQ(out[0].m_nVoltage, 0);
    EXPECT_NE(grid.Refusal(out[0], 0).indexOf(QStringLiteral("от 5 до 50 кВ")), -1);
}

TEST_F(ConditionsGridTest, HighCurrentIsRedAndEnvironmentIsSharedByAllModes)
{
    Grid grid;
    // At 10 kV, 201 µA crosses the 20-times line and turns red, and 200 µA turns it back to black.
    grid.SetValueRC(1, 1, 0, 10);
    grid.SetValueRC(2, 1, 0, 201);
    grid.Edited();
    EXPECT_EQ(grid.GetTextColorRC(2, 1), MakeColorRef(255, 0, 0));
    grid.SetValueRC(2, 1, 0, 200);
    grid.Edited();
    EXPECT_EQ(grid.GetTextColorRC(2, 1), MakeColorRef(0, 0, 0));
    grid.AddMode();
    grid.AddMode();
    // Choosing the environment in one mode sets it in every mode.
    grid.SetSelLineRC(5, 1, 1);  // "Вакуум" in the third mode
    grid.Edited();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grid.Mode(i).m_nEnvironment, 2) << i;
}

// The drop-down opened over a cell (tube, filter, environment, spinner) shows each of its choices whole
// beside its arrow.
TEST_F(ConditionsGridTest, EveryChoiceOfADropDownCellReadsWholeWhileChosen)
{
    Grid grid;
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    for (const int row : {0, 3, 5, 7}) {
        // Clicking the cell opens its drop-down editor, which DropDown then returns.
        QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, grid.CellRect(row, 1).center());
        ECComboBox* box = grid.DropDown();
        ASSERT_NE(box, nullptr) << row;
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.frame = true;
        // The width left for text inside the combo frame beside the arrow, as the style computes
        // it.
        const int field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
        for (int i = 0; i < box->count(); ++i)
            EXPECT_GE(field, box->fontMetrics().horizontalAdvance(box->itemText(i))) << row << " " << box->itemText(i).toStdString();
        // Closing the editor lets the next click open a fresh one for the next row.
        grid.CloseEditors();
    }
}

TEST_F(ConditionsGridTest, ModeCountIsAnnouncedToAllAndTheFilterToTheDeviceOnly)
{
    Grid grid;
    CMeasureConditionsItem modes[3];
    int n = 3;
    grid.SetModes(n, modes);
    grid.AddMode();
    grid.DeleteMode();
    grid.DeleteMode();
    n = 0;  // below one: one mode
    grid.SetModes(n, modes);
    grid.DeleteMode();  // at one mode: nothing, nothing announced
    for (int i = 0; i < 12; ++i)
        grid.AddMode();
    grid.SetSelLineRC(3, 1, 2);  // filter record 1
    grid.Edited();
    Deliver();
    // SetModes gives 3, the add gives 4, the two deletes give 3 and 2, and SetModes with 0 gives
    // 1. The refused delete posts nothing, and the twelve additions post only 2 to 10 because the
    // count stops at ten.
    std::vector<std::string> counts{"tqSetCountConditionMsg 3", "tqSetCountConditionMsg 4", "tqSetCountConditionMsg 3",
                                    "tqSetCountConditionMsg 2", "tqSetCountConditionMsg 1"};
    for (int i = 2; i <= 10; ++i)
        counts.push_back("tqSetCountConditionMsg " + std::to_string(i));
    std::vector<std::string> device = counts;
    device.push_back("tqChangeFilterMsg 3");
    // The server receives only the counts; the filter change reaches the device alone.
    EXPECT_EQ(toServer, counts);
    EXPECT_EQ(toDevice, device);
}

TEST_F(ConditionsGridTest, ModeTabsFollowTheModeCountFromOneToTen)
{
    CMeasureBar bar;
    bar.InitBar();
    auto* add = bar.findChild<QPushButton*>(QStringLiteral("1012"));
    auto* remove = bar.findChild<QPushButton*>(QStringLiteral("1019"));
    ASSERT_NE(add, nullptr);
    ASSERT_NE(remove, nullptr);
    for (int n = 2; n <= 10; ++n) {
        // A Yes answer is queued before each click for any confirmation the click raises.
        prompt.Answer(true);
        add->click();
        // There is one tab per mode plus one more after them, which reads "Текущие" at index 1
        // when only one mode is left.
        EXPECT_EQ(bar.ModeTabs()->count(), n + 1);
    }
    add->click();  // disabled at ten modes
    EXPECT_EQ(bar.Grid()->GetModeCount(), 10);
    EXPECT_EQ(bar.ModeTabs()->count(), 11);
    EXPECT_EQ(bar.ModeTabs()->tabText(9), QStringLiteral("Набор 10"));
    EXPECT_FALSE(add->isEnabled());
    EXPECT_TRUE(remove->isEnabled());
    prompt.Answer(false);  // "Удалить текущий режим?" answered No
    remove->click();
    // Answering No keeps the mode, so there are still 11 tabs.
    EXPECT_EQ(bar.ModeTabs()->count(), 11);
    for (int n = 9; n >= 1; --n) {
        prompt.Answer(true);
        remove->click();
        EXPECT_EQ(bar.ModeTabs()->count(), n + 1);
    }
    remove->click();  // disabled at one mode
    EXPECT_EQ(bar.Grid()->GetModeCount(), 1);
    EXPECT_EQ(bar.ModeTabs()->count(), 2);
    EXPECT_EQ(bar.ModeTabs()->tabText(1), QStringLiteral("Текущие"));
    EXPECT_TRUE(add->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
}

}  // namespace
