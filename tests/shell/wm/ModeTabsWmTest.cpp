// The measurement bar's mode tabs on a desktop, after a start.
#include "shell/ShellFixture.h"

#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "shell/CMeasureBar.h"
#include "shell/CMeasureConditionsGrid.h"

#include <QDir>
#include <QTabBar>
#include <QTest>

// The method of the last session held two modes: their tabs stand in the bar from the start, and a
// click on "Набор 2" shows that mode, with no "Добавить" first.
TEST_F(ShellFixture, TheModeTabsOfTheSavedMethodCanBePickedFromTheStart)
{
    QDir().mkpath(dir.filePath(QStringLiteral("data")));
    CFileArray<CMethodItem> method;
    method.SetName("CMethodFileArray");
    method.SetSize(1);
    method[0].m_nModeCount = 2;
    method[0].m_Modes[0].m_nVoltage = 15;
    method[0].m_Modes[1].m_nVoltage = 40;
    ASSERT_EQ(method.Save(), IoStatus::Ok);
    Start();
    QTabBar* tabs = frame()->MeasureBarBody()->ModeTabs();
    ASSERT_EQ(tabs->count(), 3);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tabs->isVisible());
    // The tabs' row is as high as the tabs: a row laid out while the bar had none would stay empty.
    EXPECT_GE(tabs->height(), tabs->sizeHint().height());
    const QRect second = tabs->tabRect(1);
    ASSERT_TRUE(tabs->rect().contains(second)) << second.x() << "," << second.y() << " in " << tabs->width() << "x"
                                               << tabs->height();
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, second.center());
    CMeasureConditionsGrid* grid = frame()->MeasureBarBody()->Grid();
    EXPECT_EQ(grid->GetCurrentMode(), 1);
    EXPECT_EQ(grid->Mode(1).m_nVoltage, 40);
    EXPECT_FALSE(grid->IsShowingCurrent());
}
