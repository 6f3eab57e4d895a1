#include "controls/CTextToolBar.h"

#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr std::array kIds{10, 11, 0, 12, 13};

class TextToolBarTest : public ::testing::Test {
protected:
    void SetUp() override { bar.LoadToolBar(kIds); }
    CTextToolBar bar;
};

TEST_F(TextToolBarTest, CaptionsAreFramedByBlanksInButtonOrderSkippingSeparators)
{
    bar.SetButtons(std::array{10}, std::array{1}, {QStringLiteral("X"), QStringLiteral("Б"), QStringLiteral("C")});
    EXPECT_EQ(bar.Button(10)->text(), QStringLiteral(" X "));
    EXPECT_EQ(bar.Button(11)->text(), QStringLiteral(" Б "));
    EXPECT_EQ(bar.Button(12)->text(), QStringLiteral(" C "));
    EXPECT_EQ(bar.Button(13)->text(), QString()); // more buttons than captions
    EXPECT_EQ(bar.ButtonIds(), (std::vector<int>{10, 11, 12, 13}));
}

TEST_F(TextToolBarTest, OnlyTheNamedButtonsAreCheckButtonsWithTheirInitialState)
{
    bar.SetButtons(std::array{10, 12}, std::array{1, 0}, {});
    EXPECT_TRUE(bar.Button(10)->isCheckable());
    EXPECT_TRUE(bar.IsChecked(10));
    EXPECT_TRUE(bar.Button(12)->isCheckable());
    EXPECT_FALSE(bar.IsChecked(12));
    EXPECT_FALSE(bar.Button(11)->isCheckable());
    // A click flips a check button, then the command goes out.
    QSignalSpy spy(&bar, &CTextToolBar::commandTriggered);
    bar.Button(12)->click();
    EXPECT_TRUE(bar.IsChecked(12));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 12);
}

TEST_F(TextToolBarTest, SettingButtonsTwiceReplacesIdsAndStates)
{
    bar.SetButtons(std::array{10, 11}, std::array{1, 1}, {});
    bar.SetButtons(std::array{13}, std::array{1}, {});
    EXPECT_EQ(bar.CheckIds(), std::vector<int>{13});
    EXPECT_EQ(bar.CheckStates(), std::vector<int>{1});
    EXPECT_TRUE(bar.IsChecked(13));
}

TEST_F(TextToolBarTest, WholeStateAndHiddenBitAreSetSeparately)
{
    bar.SetButtons(std::array{10}, std::array{1}, {});
    bar.SetState(10, CTextToolBar::StateHidden); // "hidden only": not enabled, not checked
    EXPECT_EQ(bar.GetState(10), CTextToolBar::StateHidden);
    bar.SetHidden(10, false); // only the hidden bit changes
    EXPECT_EQ(bar.GetState(10), 0);
    bar.SetState(10, CTextToolBar::StateEnabled | CTextToolBar::StateChecked);
    bar.SetHidden(10, true);
    EXPECT_EQ(bar.GetState(10), CTextToolBar::StateEnabled | CTextToolBar::StateChecked | CTextToolBar::StateHidden);
    EXPECT_EQ(bar.GetState(99), 0); // no such button
}

TEST_F(TextToolBarTest, DropDownMenuIsFilledWhenItOpens)
{
    bar.SetDropDown(11);
    QToolButton* button = bar.Button(11);
    ASSERT_NE(button->menu(), nullptr);
    EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
    int asked = 0;
    QObject::connect(&bar, &CTextToolBar::dropDownRequested, [&](int id, QMenu* menu) {
        EXPECT_EQ(id, 11);
        menu->addAction(QStringLiteral("item"));
        ++asked;
    });
    emit button->menu()->aboutToShow();
    emit button->menu()->aboutToShow(); // refilled, not appended
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(button->menu()->actions().size(), 1);
}

} // namespace
