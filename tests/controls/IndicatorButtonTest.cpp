/*
 * Checks how CIndicatorButton paints its bar and caption. The bar's filled length must follow the
 * position within the set range, held between empty and full, and the caption must be white over
 * the filled part and black beyond it. Each test sizes the widget, sets range and position, grabs
 * it into an image and counts pixels inside BarRect.
 */
#include "controls/CIndicatorButton.h"
#include "controls/TestArtefacts.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Columns of the inner bar painted in the bar colour, counted on the bar's top line (the caption
// is centred and does not reach it).
int ColouredColumns(const QImage& image, const QRect& bar, const QColor& colour)
{
    // Only the bar's top row is read, so each column counts at most once and the result is a
    // column count from 0 to the bar width.
    int count = 0;
    for (int x = bar.x(); x < bar.x() + bar.width(); ++x)
        if (image.pixelColor(x, bar.y()) == colour)
            ++count;
    return count;
}

TEST(IndicatorButtonTest, BarLengthFollowsThePositionWithinTheRange)
{
    CIndicatorButton indicator;
    indicator.resize(204, 30);
    const QColor blue(50, 100, 200);
    const QRect bar = indicator.BarRect();
    // A 200-column bar makes the expected counts simple: half the range fills 100 columns.
    ASSERT_EQ(bar.width(), 200);
    struct Case {
        int lower, upper, pos, columns;
    };
    // Worked cases: 150 in 0..100 is held at 200 columns and -5 at 0. For 100..300, position 200
    // is (200-100)/(300-100) = half, so 100 columns. An empty range 50..50 fills nothing. 5000000
    // of 10000000 must still give exactly half.
    const Case cases[] = {
        {0, 100, 0, 0},     {0, 100, 50, 100},    {0, 100, 100, 200},   {0, 100, 150, 200}, {0, 100, -5, 0},
        // A total live time far beyond 16 bits.
        {0, 10000000, 5000000, 100}, {0, 10000000, 10000000, 200},
        {100, 300, 200, 100}, {50, 50, 50, 0},
    };
    for (const Case& c : cases) {
        indicator.SetRange(c.lower, c.upper);
        indicator.SetPos(c.pos);
        // The widget is rendered afresh after each SetRange/SetPos, so each case sees only its own
        // settings.
        const QImage image = indicator.grab().toImage();
        EXPECT_EQ(ColouredColumns(image, bar, blue), c.columns) << c.lower << ".." << c.upper << " at " << c.pos;
    }
}

TEST(IndicatorButtonTest, CaptionIsWhiteOverTheBarAndBlackBeyondIt)
{
    CIndicatorButton indicator;
    indicator.resize(300, 40);
    indicator.SetRange(0, 100);
    indicator.SetPos(50);
    indicator.SetColor(MakeColorRef(0, 128, 0));
    indicator.SetText(QStringLiteral("8888 сек."));
    const QImage image = indicator.grab().toImage();
    SaveArtefact(image, "indicator");
    const QRect bar = indicator.BarRect();
    // The filled edge comes from the widget's own FilledWidth, so the test splits the bar exactly
    // where the painting does.
    const int edge = bar.x() + indicator.FilledWidth(bar.width());
    int whiteInBar = 0;
    int blackBeyond = 0;
    int blackInBar = 0;
    for (int y = bar.y(); y < bar.y() + bar.height(); ++y)
        for (int x = bar.x(); x < bar.x() + bar.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (x < edge && c == QColor(Qt::white))
                ++whiteInBar;
            if (x < edge && c == QColor(Qt::black))
                ++blackInBar;
            if (x >= edge && c == QColor(Qt::black))
                ++blackBeyond;
        }
    EXPECT_GT(whiteInBar, 10);
    EXPECT_GT(blackBeyond, 10);
    // No black pixel may fall inside the filled part: there the caption must be drawn wholly in
    // white.
    EXPECT_EQ(blackInBar, 0);
}

} // namespace
