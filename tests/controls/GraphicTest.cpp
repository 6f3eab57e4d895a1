#include "controls/CGraphic.h"
#include "controls/TestArtefacts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The regression view's part: three standards of one element.
class StandardsOwner : public CGraphicOwner {
public:
    int mode = 0;
    std::vector<StandardValues> values{{100.0, 1.0, 1.1, 0.1}, {500.0, 5.0, 4.8, -0.2}, {900.0, 9.0, 9.3, 0.3}};

    int GraphLabelMode() const override { return mode; }
    int GraphElementIndex() const override { return 0; }
    QStringList GraphElementNames() const override { return {QStringLiteral("Cu")}; }
    QStringList GraphStandardNames() const override
    {
        return {QStringLiteral("ГСО-1"), QStringLiteral("ГСО-2"), QStringLiteral("ГСО-3")};
    }
    StandardValues GraphStandardValues(int, int standard) const override { return values[size_t(standard)]; }
};

class GraphicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        graphic.resize(600, 450);
        graphic.SetGraphicCount(1);
        graphic.SetSeriesCount(0, 2);
        const double lineX[] = {0.0, 1000.0};
        const double lineY[] = {0.0, 10.0};
        graphic.SetSeriesData(0, 0, 2, lineX, lineY, 0, MakeColorRef(0, 0, 255), QStringLiteral("fit"), false);
        const double pointX[] = {100.0, 500.0, 900.0};
        const double pointY[] = {1.0, 5.0, 9.0};
        graphic.SetSeriesData(0, 1, 3, pointX, pointY, 1, MakeColorRef(255, 0, 0), QStringLiteral("standards"), false);
        graphic.SetCurrentGraphic(0);
        graphic.InitToolTip(&owner);
        graphic.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&graphic));
        image = graphic.grab().toImage();
    }

    void Send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(type, QPointF(pos), graphic.mapToGlobal(QPointF(pos)), button, buttons, modifiers);
        QApplication::sendEvent(&graphic, &event);
    }

    QPoint StandardPixel(int i) const
    {
        const auto& v = owner.values[size_t(i)];
        return graphic.DataToPixel(v.intensity, v.tableConc);
    }

    StandardsOwner owner;
    CGraphic graphic;
    QImage image;
};

TEST(GraphicAxisTest, StepsDecimalsAndTinyRanges)
{
    const CGraphic::Axis a = CGraphic::ComputeAxis(0.0, 10.0, 400, 64);
    EXPECT_DOUBLE_EQ(a.step, 2.0);
    EXPECT_EQ(a.format, QStringLiteral("%.0f"));
    EXPECT_DOUBLE_EQ(a.firstTick, 2.0);
    EXPECT_EQ(a.tickCount, 5);

    const CGraphic::Axis b = CGraphic::ComputeAxis(0.0, 0.37, 400, 64);
    EXPECT_DOUBLE_EQ(b.step, 0.1);
    EXPECT_EQ(b.format, QStringLiteral("%.1f"));

    const CGraphic::Axis same = CGraphic::ComputeAxis(5.0, 5.0, 400, 64);
    EXPECT_DOUBLE_EQ(same.min, 4.9995);
    EXPECT_DOUBLE_EQ(same.max, 5.0005);
    EXPECT_GT(same.pixelsPerUnit, 0.0);

    // No step within 21 decades: the largest one, and never more than 100 ticks.
    const CGraphic::Axis huge = CGraphic::ComputeAxis(-1e300, 1e300, 400, 64);
    EXPECT_DOUBLE_EQ(huge.step, 5e10);
    EXPECT_LE(huge.tickCount, 100);
    const CGraphic::Axis nan = CGraphic::ComputeAxis(std::nan(""), 1.0, 400, 64);
    EXPECT_DOUBLE_EQ(nan.min, 0.0);
    EXPECT_DOUBLE_EQ(nan.max, 10.0);
}

TEST(GraphicWindowTest, FullWindowOfDegenerateData)
{
    CGraphic graphic;
    graphic.SetGraphicCount(1);
    graphic.SetSeriesCount(0, 2);
    graphic.SetCurrentGraphic(0);
    // No points at all: the default window.
    CGraphic::Window w = graphic.GetFullWindow();
    EXPECT_EQ(w.minX, 0.0);
    EXPECT_EQ(w.maxX, 10.0);
    // Only points that cannot be placed: still the default.
    const double nanX[] = {std::nan(""), std::numeric_limits<double>::infinity()};
    const double nanY[] = {1.0, 2.0};
    graphic.SetSeriesData(0, 0, 2, nanX, nanY, 1, 0, QString(), false);
    w = graphic.GetFullWindow();
    EXPECT_EQ(w.minX, 0.0);
    EXPECT_EQ(w.maxY, 10.0);
}

// The window "show all" lays out for one series: a tenth of the data's span each side; a single
// value is padded by a tenth of itself, zero by a unit; points that cannot be placed are left out.
TEST(GraphicWindowTest, ShowAllGivesEveryDataSetAReadableWindow)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<CGraphicPoint> points;
        CGraphic::Window expected;
    };
    const Case cases[] = {
        {"empty", {}, {0.0, 10.0, 0.0, 10.0}},
        {"only unplaceable", {{nan, 1.0}, {2.0, inf}}, {0.0, 10.0, 0.0, 10.0}},
        {"one point", {{5000.0, 2.5}}, {4500.0, 5500.0, 2.25, 2.75}},
        {"all at the origin", {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}, {-1.0, 1.0, -1.0, 1.0}},
        {"one x", {{3.0, 1.0}, {3.0, 2.0}, {3.0, 3.0}}, {2.7, 3.3, 0.8, 3.2}},
        {"negative equal values", {{-4.0, -2.0}, {-4.0, -2.0}}, {-4.4, -3.6, -2.2, -1.8}},
        {"nan and inf among values", {{1.0, 1.0}, {nan, 5.0}, {inf, 2.0}, {3.0, -inf}, {3.0, 3.0}}, {0.8, 3.2, 0.8, 3.2}},
        {"beyond 1e10", {{2e10, 1.0}, {3e10, 2.0}}, {1.9e10, 3.1e10, 0.9, 2.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGraphic graphic;
        graphic.resize(800, 600);
        graphic.SetGraphicCount(1);
        graphic.SetSeriesCount(0, 1);
        std::vector<double> x, y;
        for (const CGraphicPoint& p : c.points) {
            x.push_back(p.x);
            y.push_back(p.y);
        }
        graphic.SetSeriesData(0, 0, int(x.size()), x.data(), y.data(), 1, 0, QString(), false);
        graphic.SetCurrentGraphic(0);
        graphic.ShowAll();
        const CGraphic::Window w = graphic.GetWindow();
        const double tolerance = 1e-9 * std::max(1.0, std::abs(c.expected.maxX));
        EXPECT_NEAR(w.minX, c.expected.minX, tolerance);
        EXPECT_NEAR(w.maxX, c.expected.maxX, tolerance);
        EXPECT_NEAR(w.minY, c.expected.minY, 1e-9);
        EXPECT_NEAR(w.maxY, c.expected.maxY, 1e-9);
        EXPECT_GE(graphic.AxisX().tickCount, 2);
        EXPECT_GE(graphic.AxisY().tickCount, 2);
    }
}

TEST(GraphicWindowTest, BadIndicesAreIgnored)
{
    CGraphic graphic;
    graphic.SetGraphicCount(-1);
    EXPECT_EQ(graphic.GetGraphicCount(), 0);
    graphic.SetGraphicCount(2);
    graphic.SetSeriesCount(5, 1);
    graphic.SetSeriesCount(1, 1);
    const double x[] = {1.0};
    graphic.SetSeriesData(1, 3, 1, x, x, 0, 0, QString(), false);
    graphic.SetSeriesData(1, 0, -1, x, x, 0, 0, QString(), false);
    EXPECT_EQ(graphic.Series(1, 0)->points.size(), 0u);
    graphic.SetCurrentGraphic(2);
    EXPECT_EQ(graphic.GetCurrentGraphic(), -1);
}

TEST_F(GraphicTest, PaintsFrameGridAndTheStandardsAtTheirPixels)
{
    const QRect plot = graphic.PlotRect();
    ASSERT_FALSE(plot.isEmpty());
    // The frame.
    EXPECT_EQ(image.pixelColor(plot.x(), plot.y() + plot.height() / 3), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(plot.x() + plot.width() - 1, plot.y() + 5), QColor(Qt::black));
    // A vertical grid line at each x tick.
    const CGraphic::Axis ax = graphic.AxisX();
    ASSERT_GT(ax.tickCount, 2);
    const int tickX = graphic.DataToPixel(ax.firstTick, 0).x();
    EXPECT_EQ(image.pixelColor(tickX, plot.y() + 3), QColor(0xE0, 0xE0, 0xE0));
    // Each standard is a red cross of +-5 pixels at its data position.
    for (int i = 0; i < 3; ++i) {
        const QPoint p = StandardPixel(i);
        EXPECT_EQ(image.pixelColor(p.x() + 4, p.y()), QColor(255, 0, 0)) << i;
        EXPECT_EQ(image.pixelColor(p.x(), p.y() - 4), QColor(255, 0, 0)) << i;
        EXPECT_NE(image.pixelColor(p.x() + 8, p.y() - 8), QColor(255, 0, 0)) << i;
    }
    // The fit is a blue line through the data points (0,0) - (1000,10).
    const QPoint mid = graphic.DataToPixel(250.0, 2.5);
    EXPECT_EQ(image.pixelColor(mid), QColor(0, 0, 255));
    SaveArtefact(image, "graphic");
}

TEST_F(GraphicTest, HitTestFindsAStandardWithinTwentyPixels)
{
    const QPoint p = StandardPixel(1);
    struct Case {
        int dx;
        int dy;
        int found;
    };
    const Case cases[] = {{0, 0, 1}, {20, 0, 1}, {21, 0, -1}, {-20, 20, 1}, {0, 21, -1}, {0, -21, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(graphic.FindPoint(p + QPoint(c.dx, c.dy), true), c.found) << c.dx << "," << c.dy;
    EXPECT_EQ(graphic.FindPoint(p + QPoint(0, 60), false), 1);
}

TEST_F(GraphicTest, ToolTipAndMarkedPointFollowTheMouse)
{
    const QPoint p = StandardPixel(2);
    Send(QEvent::MouseMove, p + QPoint(3, 2), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(graphic.GetPointUnderMouse(), 2);
    EXPECT_EQ(graphic.ToolTipText(),
              QStringLiteral("Стандарт: ГСО-3\nЭлемент : Cu\nИнтенсивность: 900.00\nКонцентрация таб.: 9.0000"));
    Send(QEvent::MouseMove, p + QPoint(60, 60), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(graphic.GetPointUnderMouse(), -1);
    EXPECT_TRUE(graphic.ToolTipText().isEmpty());
    // A click without a drag marks the standard under the mouse.
    Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(graphic.GetMarkedPoint(), 2);
}

TEST_F(GraphicTest, DraggingPansByTheMouseDistance)
{
    const CGraphic::Window before = graphic.GetWindow();
    const double ppu = graphic.AxisX().pixelsPerUnit;
    const QPoint start = graphic.PlotRect().center();
    Send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, start + QPoint(50, 0), Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, start + QPoint(50, 0), Qt::LeftButton, Qt::NoButton);
    const CGraphic::Window after = graphic.GetWindow();
    EXPECT_NEAR(after.minX, before.minX - 50 / ppu, 1e-9);
    EXPECT_NEAR(after.maxY, before.maxY, 1e-9);
    EXPECT_EQ(graphic.GetMarkedPoint(), -1);
}

TEST_F(GraphicTest, ZoomByKeysWheelAndBand)
{
    const CGraphic::Window full = graphic.GetWindow();
    const double width = full.maxX - full.minX;
    QTest::keyClick(&graphic, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_NEAR(graphic.GetWindow().maxX - graphic.GetWindow().minX, width / 2, 1e-9);
    QTest::keyClick(&graphic, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_NEAR(graphic.GetWindow().minX, full.minX, 1e-9);

    // One notch forward zooms out by 1.2 about the mouse, which stays on the same data point.
    const QPoint at = graphic.PlotRect().center() + QPoint(40, 20);
    const CGraphicPoint under = graphic.PixelToData(at);
    QWheelEvent wheel(QPointF(at), graphic.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&graphic, &wheel);
    EXPECT_NEAR(graphic.GetWindow().maxX - graphic.GetWindow().minX, width * 1.2, 1e-9);
    EXPECT_NEAR(graphic.PixelToData(at).x, under.x, width / graphic.PlotRect().width());
    graphic.ShowAll();

    // Ctrl-click without a drag: no band, no zoom.
    const QPoint c = graphic.PlotRect().center();
    Send(QEvent::MouseButtonPress, c, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    Send(QEvent::MouseButtonRelease, c + QPoint(1, 1), Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    EXPECT_NEAR(graphic.GetWindow().maxX - graphic.GetWindow().minX, width, 1e-9);
    // A band a quarter of the plot wide zooms in by 4 about the band's centre.
    const QRect plot = graphic.PlotRect();
    const QPoint from = plot.topLeft() + QPoint(10, 10);
    const QPoint to = from + QPoint(plot.width() / 4, plot.height() / 2);
    const CGraphicPoint bandCentre = graphic.PixelToData(QRect(from, to).normalized().center());
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    Send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    Send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    const CGraphic::Window zoomed = graphic.GetWindow();
    const double ratio = std::min(double(plot.width() / 4 + 1) / plot.width(), double(plot.height() / 2 + 1) / plot.height());
    EXPECT_NEAR(zoomed.maxX - zoomed.minX, width * ratio, width * 0.01);
    EXPECT_NEAR((zoomed.minX + zoomed.maxX) / 2, bandCentre.x, width * 0.01);
}

TEST_F(GraphicTest, ToggledLabelsTwiceRestoreThePlainCrosses)
{
    graphic.RunCommand(CGraphic::kLabelsCommand, QPoint());
    const QImage labelled = graphic.grab().toImage();
    EXPECT_NE(labelled, image);
    SaveArtefact(labelled, "graphic_labels");
    graphic.RunCommand(CGraphic::kLabelsCommand, QPoint());
    EXPECT_EQ(graphic.grab().toImage(), image);
}

TEST_F(GraphicTest, FortyZoomInsKeepPixelsInRange)
{
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(&graphic, Qt::Key_Plus, Qt::KeypadModifier);
    const QImage deep = graphic.grab().toImage();
    EXPECT_FALSE(deep.isNull());
    const QPoint far = graphic.DataToPixel(1e300, -1e300);
    EXPECT_LE(std::abs(far.x()), 2000000);
    EXPECT_LE(std::abs(far.y()), 2000000);
    // The nearest standard is still the nearest, not one whose distance wrapped around.
    owner.values[1] = {graphic.PixelToData(graphic.PlotRect().center()).x, graphic.PixelToData(graphic.PlotRect().center()).y, 0, 0};
    EXPECT_EQ(graphic.FindPoint(graphic.PlotRect().center() + QPoint(5, 0), true), 1);
}

TEST_F(GraphicTest, NearestPointCommandCentresTheView)
{
    graphic.RunCommand(CGraphic::kZoomInCommand, graphic.PlotRect().center());
    graphic.RunCommand(CGraphic::kNearestPointCommand, StandardPixel(0) + QPoint(200, 0));
    const CGraphic::Window w = graphic.GetWindow();
    EXPECT_NEAR((w.minX + w.maxX) / 2, 100.0, 1e-9);
    EXPECT_NEAR((w.minY + w.maxY) / 2, 1.0, 1e-9);
}

TEST(GraphicNoDataTest, AGraphicIndexOutsideTheArrayPaintsOnlyFrameAndCaptions)
{
    CGraphic graphic;
    graphic.resize(400, 300);
    graphic.SetTitle(QStringLiteral("Regression Fe"));
    const QImage image = graphic.grab().toImage();
    const QRect plot = graphic.PlotRect();
    EXPECT_EQ(image.pixelColor(plot.x(), plot.y() + plot.height() / 2), QColor(Qt::black));
    // No grid line inside the frame.
    for (int x = plot.x() + 2; x < plot.x() + plot.width() - 2; x += 7)
        EXPECT_EQ(image.pixelColor(x, plot.y() + plot.height() / 2), QColor(Qt::white)) << x;
}

} // namespace
