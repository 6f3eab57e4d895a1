// Run with LC_ALL=ru_RU.UTF-8: the user's decimal separator is a comma.
#include "controls/CGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMimeData>

#include <clocale>
#include <cstdio>

namespace {

TEST(GridCommaLocaleTest, CopyWritesCommasAndLeavesTheProcessLocaleAlone)
{
    ASSERT_EQ(QLocale::system().decimalPoint(), QStringLiteral(","));
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);

    CGrid grid;
    grid.SetRowCount(2);
    grid.SetColCount(2);
    grid.SetTextRC(0, 0, QStringLiteral("Fe"));
    grid.SetValueRC(0, 1, 2, 12.345);
    grid.SetTextRC(1, 0, QStringLiteral("Cu"));
    grid.SetTextRC(1, 1, QStringLiteral("0.5"));
    grid.Copy();

    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("Fe\t12,35\r\nCu\t0,5"));
    EXPECT_TRUE(QString::fromLatin1(data->data(QStringLiteral("text/rtf"))).contains(QStringLiteral("\\gr 12,35\\cell ")));

    // Numbers typed after the copy still read with a dot, and printing keeps its dot.
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
    grid.SetTextRC(1, 1, QStringLiteral("1.5"));
    EXPECT_EQ(grid.GetValueRC(1, 1), 1.5);
    EXPECT_EQ(CGrid::FormatValue(1.5, 2).text, QStringLiteral("1.50"));
}

} // namespace
