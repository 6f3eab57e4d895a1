/*
 * Tests three things: that typed doubles are clamped into integer ranges before any conversion,
 * that repeat names carry a bracketed three-digit counter inside a 31-character title, and that
 * the conditions grid keeps between one and ten modes. The grid test points the data folder at a
 * temporary directory first, so the grid reads and writes nothing outside it.
 */
#include "exchange/CMeasureConditionsItem.h"
#include "shell/CMeasureBar.h"
#include "shell/CMeasureConditionsGrid.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(MeasureBar, TypedNumbersAreClampedWhileStillDoubles)
{
    struct Case { double v; int lo, hi, expected; };
    // Infinities and NaN are included because casting them straight to int is undefined; the
    // expectations show NaN and minus infinity landing on the low bound.
    const double inf = std::numeric_limits<double>::infinity();
    // 0.25 * 10 + 0.5 evaluates to exactly 3.0, so this case checks that a value equal to the low
    // bound is kept.
    for (const Case& c : {Case{0.0, 1, 1000000, 1}, Case{2000000.0, 1, 1000000, 1000000}, Case{1e30, 1, 1000000, 1000000},
                          Case{inf, 1, 1000000, 1000000}, Case{-inf, 3, 100, 3}, Case{std::nan(""), 3, 100, 3},
                          Case{0.25 * 10 + 0.5, 3, 100, 3}, Case{31.0, 0, 100, 31}})
        EXPECT_EQ(CMeasureConditionsGrid::ClampToInt(c.v, c.lo, c.hi), c.expected) << c.v;
}

TEST(MeasureBar, RepeatNamesCountOnAndFitTheTitle)
{
    std::string base;
    int n = -1;
    CMeasureBar::ParseRepeatSuffix("S[007]", base, n);
    EXPECT_EQ(base, "S");
    EXPECT_EQ(n, 7);
    EXPECT_EQ(CMeasureBar::FormatRepeatName(base, n + 1), "S[008]");
    // A name without a closed numeric suffix is kept whole as the base and the count resets to 0,
    // so the next repeat appends a fresh suffix.
    CMeasureBar::ParseRepeatSuffix("A[x", base, n);
    EXPECT_EQ(base, "A[x");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(CMeasureBar::FormatRepeatName(base, 1), "A[x[001]");
    // A long base is cut so that every repeat keeps its own suffix within 31 characters.
    const std::string longName(40, 'x');
    const std::string first = CMeasureBar::FormatRepeatName(longName, 1);
    const std::string second = CMeasureBar::FormatRepeatName(longName, 2);
    // 26 characters of the base plus the five-character suffix, which the substr(26) check on the
    // second repeat confirms.
    EXPECT_EQ(first.size(), 31u);
    EXPECT_NE(first, second);
    EXPECT_EQ(second.substr(26), "[002]");
    // Cyrillic counts by characters, as the CP1251 title stores it.
    std::string cyrillic;
    for (int i = 0; i < 40; ++i)
        cyrillic += "Ж";
    const QString repeat = QString::fromStdString(CMeasureBar::FormatRepeatName(cyrillic, 3));
    // QString::size counts UTF-16 units and Ж is one unit, so 31 means 31 characters, though the
    // UTF-8 string holds twice as many bytes.
    EXPECT_EQ(repeat.size(), 31);
    EXPECT_TRUE(repeat.endsWith(QStringLiteral("Ж[003]")));
}

TEST(MeasureConditionsGrid, ModeCountStaysWithinOneToTen)
{
    QTemporaryDir dir;
    ::setenv("TELLARIX_FILES", qPrintable(dir.path()), 1);
    CMeasureConditionsGrid grid;
    grid.DeleteMode();
    EXPECT_EQ(grid.GetModeCount(), 1);
    for (int i = 0; i < 12; ++i)
        grid.AddMode();
    EXPECT_EQ(grid.GetModeCount(), 10);
    CMeasureConditionsItem modes[10];
    modes[0].m_nLiveTime = 0;
    modes[0].m_nEnvironment = 3;
    int n = 12;
    // A count above ten is cut to ten rather than rejected.
    grid.SetModes(n, modes);
    EXPECT_EQ(grid.GetModeCount(), 10);
    n = 1;
    grid.SetModes(n, modes);
    int got = 0;
    CMeasureConditionsItem out[10];
    grid.GetModes(got, out);
    EXPECT_EQ(got, 1);
    EXPECT_EQ(out[0].m_nLiveTime, 1);  // a time of 0 becomes 1 s
    grid.AddMode();
    grid.GetModes(got, out);
    EXPECT_EQ(got, 2);
    // A new mode takes the environment of the existing ones.
    EXPECT_EQ(out[1].m_nEnvironment, out[0].m_nEnvironment);
    ::unsetenv("TELLARIX_FILES");
}
