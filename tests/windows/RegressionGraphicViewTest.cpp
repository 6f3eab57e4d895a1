#include "RegressionFiles.h"
#include "WindowsFixture.h"

#include "controls/CGraphic.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CTellarixDoc.h"
#include "shell/CommandIds.h"
#include "windows/CRegressionCoeffView.h"
#include "windows/CRegressionGraphicView.h"
#include "windows/CRegressionSplitterFrame.h"

#include <QCloseEvent>
#include <QSplitter>
#include <QTabBar>
#include <QTest>

#include <cmath>
#include <utility>

using namespace RegressionFiles;

namespace {

constexpr int kStandards = 3;
constexpr int kColumns = 5;  // wider than the standards: columns 3 and 4 of a standards row are junk

// Cu (element 0) has a straight curve through (0, 0), (1000, 10) ... in every pair, scaled per kind;
// its standards sit off the curve. Zn (element 1) is the same shifted up by 50.
CRegrGraphItem Point(double x, double y)
{
    CRegrGraphItem cell;
    cell.m_dRegrX = x, cell.m_dRegrY = y;
    cell.m_dCorrX = y, cell.m_dCorrY = y;
    cell.m_dDevX = y, cell.m_dDevY = y / 10.0 - 2.0;
    return cell;
}

void WriteGraphs(int elements)
{
    CFileMatrix<CRegrGraphItem> graphs;
    graphs.SetName(SharedFileNames::kRegrGraphMatrix);
    graphs.SetSize(2 * elements, kColumns);
    for (int e = 0; e < elements; ++e)
        for (int c = 0; c < kColumns; ++c) {
            graphs(2 * e, c) = Point(1000.0 * c, 10.0 * c + 50.0 * e);
            graphs(2 * e + 1, c) = c < kStandards ? Point(1000.0 * c + 500.0, 10.0 * c + 3.0 + 50.0 * e)
                                                  : Point(-9000.0, -900.0);
        }
    ASSERT_EQ(graphs.Save(), IoStatus::Ok);
}

class RegressionGraphicViewTest : public WindowsFixture {
protected:
    void SetUp() override
    {
        WindowsFixture::SetUp();
        WriteElements({"Cu", "Zn"});
        WriteStandards({"A", "B", "C"}, 2);
        WriteGraphs(2);
    }

    std::unique_ptr<CRegressionGraphicView> ShownView()
    {
        auto view = std::make_unique<CRegressionGraphicView>();
        view->resize(640, 430);
        view->OnInitialUpdate();
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    static void Broadcast(const char* name, std::int32_t w, std::int32_t l)
    {
        BusReceivers::Run(BusReceivers::Snapshot(name), w, l);
    }

    // True when a pixel within one of the point has the colour (the pens are one or two pixels wide).
    static bool ColourNear(const QImage& image, QPoint p, QColor colour)
    {
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (image.valid(p.x() + dx, p.y() + dy) && image.pixelColor(p.x() + dx, p.y() + dy) == colour)
                    return true;
        return false;
    }
};

TEST_F(RegressionGraphicViewTest, EachKindPlotsItsPairCurveAndStandards)
{
    const auto view = ShownView();
    CGraphic* graph = view->Graph();
    ASSERT_EQ(view->GetPlottedCount(), 2);
    ASSERT_EQ(graph->GetGraphicCount(), 6);
    struct Case {
        int kind;
        double curveX, curveY;  // point 2 of Zn's curve
        double stdX, stdY;      // standard 1 of Zn
    };
    const Case cases[] = {{0, 2000.0, 70.0, 1500.0, 63.0}, {1, 70.0, 70.0, 63.0, 63.0}, {2, 70.0, 5.0, 63.0, 4.3}};
    for (const Case& c : cases) {
        const CGraphicSeries* curve = graph->Series(c.kind * 2 + 1, 0);
        const CGraphicSeries* standards = graph->Series(c.kind * 2 + 1, 1);
        ASSERT_NE(curve, nullptr);
        ASSERT_NE(standards, nullptr);
        ASSERT_EQ(curve->points.size(), std::size_t(kColumns)) << c.kind;
        ASSERT_EQ(standards->points.size(), std::size_t(kStandards)) << c.kind;  // never the junk columns
        EXPECT_DOUBLE_EQ(curve->points[2].x, c.curveX);
        EXPECT_DOUBLE_EQ(curve->points[2].y, c.curveY);
        EXPECT_DOUBLE_EQ(standards->points[1].x, c.stdX);
        EXPECT_NEAR(standards->points[1].y, c.stdY, 1e-12);
        EXPECT_EQ(curve->colour, MakeColorRef(0, 0, 255));
        EXPECT_EQ(standards->colour, MakeColorRef(255, 0, 0));
        EXPECT_EQ(standards->style, CGraphicSeries::kMarkedPoints);
    }
}

TEST_F(RegressionGraphicViewTest, DrawnPixelsFollowKindAndElement)
{
    const auto view = ShownView();
    CGraphic* graph = view->Graph();
    const QColor blue(0, 0, 255), red(255, 0, 0);
    struct Case {
        int kind;
        int element;
        QString title;
        QString axisX;
    };
    const Case cases[] = {{0, 0, QStringLiteral("Регрессия график: Cu"), QStringLiteral("Интенсивность, cps")},
                          {1, 1, QStringLiteral("Корреляция график: Zn"), QStringLiteral("Концентрация расч., %")},
                          {2, 1, QStringLiteral("Отклонение график: Zn"), QStringLiteral("Концентрация табл., %")}};
    for (const Case& c : cases) {
        view->Tabs()->setCurrentIndex(c.kind);
        Broadcast("tqSelectRegressionGraphMsg", c.element, 0);
        ASSERT_EQ(graph->GetCurrentGraphic(), c.kind * 2 + c.element);
        EXPECT_EQ(graph->GetTitle(), c.title);
        EXPECT_EQ(graph->GetAxisXCaption(), c.axisX);
        const QImage image = graph->grab().toImage();
        const CGraphicSeries* curve = graph->Series(graph->GetCurrentGraphic(), 0);
        const CGraphicSeries* standards = graph->Series(graph->GetCurrentGraphic(), 1);
        for (const CGraphicPoint& p : standards->points)
            EXPECT_TRUE(ColourNear(image, graph->DataToPixel(p.x, p.y), red)) << c.kind << " standard " << p.x;
        // The middle of each curve segment is blue.
        for (std::size_t i = 0; i + 1 < curve->points.size(); ++i) {
            const QPoint a = graph->DataToPixel(curve->points[i].x, curve->points[i].y);
            const QPoint b = graph->DataToPixel(curve->points[i + 1].x, curve->points[i + 1].y);
            EXPECT_TRUE(ColourNear(image, (a + b) / 2, blue)) << c.kind << " segment " << i;
        }
    }
    SaveArtefact(*view, "RegressionGraphicView");
}

// With five elements and six rows only three are plotted; elements 3 and 4 get no graph rather than
// another kind's graph under their name.
TEST_F(RegressionGraphicViewTest, ElementsBeyondTheMatrixShowNoGraph)
{
    WriteElements({"Cu", "Zn", "Pb", "Sn", "Fe"});
    WriteGraphs(3);
    const auto view = ShownView();
    ASSERT_EQ(view->GetPlottedCount(), 3);
    EXPECT_EQ(view->Graph()->GetGraphicCount(), 9);
    Broadcast("tqSelectRegressionGraphMsg", 2, 0);
    EXPECT_EQ(view->Graph()->GetCurrentGraphic(), 2);
    for (const int e : {3, 4}) {
        Broadcast("tqSelectRegressionGraphMsg", e, 0);
        EXPECT_EQ(view->Graph()->GetCurrentGraphic(), -1) << e;
    }
    view->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(view->Graph()->GetCurrentGraphic(), -1);
    Broadcast("tqSelectRegressionGraphMsg", 0, 0);
    EXPECT_EQ(view->Graph()->GetCurrentGraphic(), 3);
}

TEST_F(RegressionGraphicViewTest, NewMethodOrElementListResetsThePlotFile)
{
    for (const char* message : {"tqMethodNewMsg", "tqShellElementListChangedMsg"}) {
        WriteGraphs(2);
        const auto view = ShownView();
        Broadcast(message, 0, 0);
        const auto graphs = StoredMatrix<CRegrGraphItem>(SharedFileNames::kRegrGraphMatrix);
        EXPECT_EQ(graphs.GetRows() * graphs.GetCols(), 1) << message;
        EXPECT_EQ(graphs(0, 0).m_dRegrX, 0.0);
        EXPECT_EQ(view->GetPlottedCount(), 0);
        EXPECT_EQ(view->Graph()->GetCurrentGraphic(), -1);
    }
}

// A method opened from the archive brings its standards and coefficients but no graphs, and its element
// list resets them: the graphs are drawn from what it holds, without a calculation, and written for the
// next start. A standard never measured (intensities 0, which the fit leaves out) is drawn nowhere, nor
// does it stretch the curve to 0.
TEST_F(RegressionGraphicViewTest, AnOpenedMethodDrawsItsOwnStandardsAndCurve)
{
    struct Law {
        double a0, a1, a2;
    };
    const Law laws[2] = {{1.0, 0.01, 1e-6}, {2.0, 0.02, 0.0}};
    CFileMatrix<CRegrCoeffItem> coefficients;
    coefficients.SetName(SharedFileNames::kRegrCoeffMatrix);
    CRegrCoeffItem::NewSet(coefficients, 2);
    for (int e = 0; e < 2; ++e) {
        coefficients(e, 0).m_dLinear = laws[e].a0;
        coefficients(e, e + 1).m_dLinear = laws[e].a1;
        coefficients(e, e + 1).m_dQuadratic = laws[e].a2;
    }
    ASSERT_EQ(coefficients.Save(), IoStatus::Ok);
    WriteStandards({"A", "B", "C", "D"}, 2);
    auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    for (int e = 0; e < 2; ++e)
        matrix(e, 3).m_dIntensity = 0.0;  // D was never measured
    ASSERT_EQ(matrix.Save(), IoStatus::Ok);
    const auto view = ShownView();
    // What opening the method announces.
    Broadcast("tqShellElementListChangedMsg", 0, 0);
    Broadcast("tqLoadDataMsg", 0, 0);

    CGraphic* graph = view->Graph();
    ASSERT_EQ(view->GetPlottedCount(), 2);
    for (int e = 0; e < 2; ++e) {
        SCOPED_TRACE(e);
        const CGraphicSeries* curve = graph->Series(e, 0);
        const CGraphicSeries* standards = graph->Series(e, 1);
        ASSERT_NE(curve, nullptr);
        ASSERT_NE(standards, nullptr);
        ASSERT_EQ(standards->points.size(), 4u);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(standards->points[static_cast<std::size_t>(k)].x, SampleCell(e, k).m_dIntensity);
            EXPECT_DOUBLE_EQ(standards->points[static_cast<std::size_t>(k)].y, SampleCell(e, k).m_dConcentration);
        }
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_TRUE(std::isnan(graph->Series(kind * 2 + e, 1)->points[3].x)) << "kind " << kind;
        EXPECT_TRUE(std::isnan(view->GraphStandardValues(e, 3).intensity));
        EXPECT_DOUBLE_EQ(view->GraphStandardValues(e, 2).intensity, SampleCell(e, 2).m_dIntensity);
        ASSERT_GE(curve->points.size(), 100u);
        // The measured intensities span 1000 + e to 3000 + e: the curve starts ten steps below.
        const double step = 2000.0 / static_cast<double>(curve->points.size());
        EXPECT_NEAR(curve->points.front().x, 1000.0 + e - 10.0 * step, 1e-9);
        for (const CGraphicPoint& p : curve->points)
            EXPECT_NEAR(p.y, laws[e].a0 + laws[e].a1 * p.x + laws[e].a2 * p.x * p.x, 1e-9) << p.x;
    }
    const auto stored = StoredMatrix<CRegrGraphItem>(SharedFileNames::kRegrGraphMatrix);
    ASSERT_EQ(stored.GetRows(), 4);
    EXPECT_DOUBLE_EQ(stored(3, 1).m_dRegrX, SampleCell(1, 1).m_dIntensity);
    EXPECT_DOUBLE_EQ(stored(3, 1).m_dCorrX, SampleCell(1, 1).m_dCalcConcentration);
    EXPECT_DOUBLE_EQ(stored(3, 1).m_dDevY, SampleCell(1, 1).m_dDifference);

    // The next start shows the same graphs from the file.
    const auto again = ShownView();
    EXPECT_EQ(again->GetPlottedCount(), 2);
    EXPECT_DOUBLE_EQ(again->Graph()->Series(1, 0)->points.back().y, graph->Series(1, 0)->points.back().y);
}

// A standard dropped before a calculation that then fails (the method changed meanwhile, a full disk):
// tqMath wrote no graphs, so the file still holds the old standards' points. The window draws the
// standards the method now has, each with its own values, not the old points under the new names.
TEST_F(RegressionGraphicViewTest, AFailedCalculationAfterAStandardWasDroppedShowsTheStandardsLeft)
{
    CFileMatrix<CRegrCoeffItem> coefficients;
    coefficients.SetName(SharedFileNames::kRegrCoeffMatrix);
    CRegrCoeffItem::NewSet(coefficients, 2);
    for (int e = 0; e < 2; ++e)
        coefficients(e, e + 1).m_dLinear = 0.01;
    ASSERT_EQ(coefficients.Save(), IoStatus::Ok);
    const auto view = ShownView();
    ASSERT_EQ(view->GraphStandardNames(), (QStringList{"A", "B", "C"}));

    // The operator erases A and asks for the coefficients: the grid saves B and C with their own cells.
    auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    matrix.RemoveColumn(0);
    ASSERT_EQ(matrix.Save(), IoStatus::Ok);
    CFileArray<CStandardItem> standards;
    standards.SetName(SharedFileNames::kStandardArray);
    ASSERT_EQ(standards.Load(), IoStatus::Ok);
    for (int k = 0; k + 1 < standards.GetSize(); ++k)
        standards[k] = std::as_const(standards)[k + 1];
    standards.SetSize(standards.GetSize() - 1);
    ASSERT_EQ(standards.Save(), IoStatus::Ok);
    Broadcast("tqCalcRegressionCoeffDoneMsg", -1, 0);

    ASSERT_EQ(view->GraphStandardNames(), (QStringList{"B", "C"}));
    for (int e = 0; e < 2; ++e) {
        const CGraphicSeries* points = view->Graph()->Series(e, 1);
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(points->points.size(), 2u) << e;
        for (int k = 0; k < 2; ++k) {
            EXPECT_DOUBLE_EQ(points->points[static_cast<std::size_t>(k)].x, SampleCell(e, k + 1).m_dIntensity) << e << k;
            EXPECT_DOUBLE_EQ(view->GraphStandardValues(e, k).intensity, SampleCell(e, k + 1).m_dIntensity) << e << k;
        }
    }
}

TEST_F(RegressionGraphicViewTest, RegressionWindowForwardsCommandsAndStaysOpen)
{
    CTellarixDoc doc(nullptr, QStringLiteral("Регрессия"));
    CRegressionSplitterFrame frame;
    ASSERT_TRUE(frame.OnCreateClient(&doc, [](QWidget* parent) -> CView* { return new CRegressionCoeffView(parent); }));
    frame.resize(900, 640);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    auto* upper = qobject_cast<CRegressionCoeffView*>(frame.Splitter()->widget(0));
    auto* lower = qobject_cast<CRegressionGraphicView*>(frame.Splitter()->widget(1));
    ASSERT_NE(upper, nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(doc.Views().size(), 2);

    // Sent, not posted: the table is hidden when the command returns.
    EXPECT_TRUE(frame.OnCommand(ShellCmd::Table));
    EXPECT_FALSE(upper->IsTableShown());
    EXPECT_EQ(frame.Splitter()->sizes().front(), 0);
    frame.OnCommand(ShellCmd::Table);
    EXPECT_EQ(frame.Splitter()->sizes().front(), CRegressionCoeffView::kBothShownHeight);
    frame.OnCommand(ShellCmd::Graph);
    EXPECT_EQ(frame.Splitter()->sizes().back(), 0);
    frame.OnCommand(ShellCmd::Graph);

    QCloseEvent close;
    QCoreApplication::sendEvent(&frame, &close);
    EXPECT_FALSE(close.isAccepted());
    EXPECT_TRUE(frame.isVisible());

    Broadcast("tqSelectRegressionGraphMsg", 1, 0);
    SaveArtefact(frame, "RegressionWindow");
}

} // namespace
