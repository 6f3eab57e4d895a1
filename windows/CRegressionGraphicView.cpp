/*
 * Shows one of three plots (regression, correlation, deviation) for the selected element, drawn
 * from a shared graph matrix in which element e owns rows 2e (the curve) and 2e + 1 (the
 * standards' points). Plot loads every element's three plots into the CGraphic as graphs numbered
 * kind * n + element. ShowSelected then shows the one that matches the current tab and the
 * selected element. Bus messages choose the source: Rebuild rereads the files, DrawMethod
 * recomputes the matrix from the standard matrix and the coefficients and writes it back, and
 * ResetGraphs writes an empty 1×1 matrix and rebuilds.
 */
#include "windows/CRegressionGraphicView.h"

#include "controls/CGraphic.h"
#include "exchange/CRegressionGraph.h"
#include "exchange/CurrentFiles.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/Prompt.h"
#include "platform/bus/BusReceivers.h"
#include "windows/RegressionTabFont.h"

#include <QTabBar>

#include <algorithm>
#include <functional>
#include <limits>
#include <vector>

namespace {

constexpr ColorRef kCurveColour = MakeColorRef(0, 0, 255);
constexpr ColorRef kStandardsColour = MakeColorRef(255, 0, 0);
// A point the graph leaves out (it places no point that is not finite).
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// Indexed by m_nKind, so the entries follow the Kind enum order 0..2; kAxisX and kAxisY use the
// same index.
const char* const kKindNames[3] = {"Регрессия", "Корреляция", "Отклонение"};
const char* const kAxisX[3] = {"Интенсивность, cps", "Концентрация расч., %", "Концентрация табл., %"};
const char* const kAxisY[3] = {"Концентрация табл., %", "Концентрация табл., %", "Отклонение, %"};

// Pair t of a cell: regression, correlation or deviation (x, y).
std::pair<double, double> Pair(const CRegrGraphItem& cell, int t)
{
    // t is the kind index; any value other than 1 or 2 falls back to the regression pair.
    switch (t) {
    case 1: return {cell.m_dCorrX, cell.m_dCorrY};
    case 2: return {cell.m_dDevX, cell.m_dDevY};
    default: return {cell.m_dRegrX, cell.m_dRegrY};
    }
}

} // namespace

CRegressionGraphicView::CRegressionGraphicView(QWidget* parent) : CView(parent)
{
    m_tabs = new QTabBar(this);
    m_tabs->setProperty("controlId", 1022);
    m_tabs->setFont(RegressionTabFont());
    m_tabs->setExpanding(false);
    m_graph = new CGraphic(this);
    m_graph->setProperty("controlId", 1029);
    m_elements.SetName(SharedFileNames::kElementArray);
    m_standards.SetName(SharedFileNames::kStandardArray);
    m_standardMatrix.SetName(SharedFileNames::kStandardMatrix);
    m_graphMatrix.SetName(SharedFileNames::kRegrGraphMatrix);
    // The files are only loaded here; nothing is plotted until OnInitialUpdate calls Rebuild.
    m_elements.Load();
    m_standards.Load();
    m_standardMatrix.Load();
    m_graphMatrix.Load();
    // Connected before any tab exists; OnInitialUpdate blocks the signal while adding tabs, so
    // SetKind is not run by the first addTab before the graphs are built.
    connect(m_tabs, &QTabBar::currentChanged, this, &CRegressionGraphicView::SetKind);
    RegisterMessages();
}

void CRegressionGraphicView::OnInitialUpdate()
{
    {
        const QSignalBlocker block(m_tabs);
        for (const char* name : kKindNames)
            m_tabs->addTab(QString::fromUtf8(name));
        m_tabs->setCurrentIndex(0);
    }
    Rebuild();
    m_tabs->setGeometry(0, 0, width(), kTabHeight);
    // std::max keeps the graph height at zero or above when the view is shorter than the tab bar.
    m_graph->setGeometry(0, kTabHeight, width(), std::max(height() - kTabHeight, 0));
    m_tabs->show();
    m_graph->show();
    m_graph->InitToolTip(this);
}

void CRegressionGraphicView::resizeEvent(QResizeEvent* event)
{
    CView::resizeEvent(event);
    m_tabs->setGeometry(0, 0, width(), kTabHeight);
    m_graph->setGeometry(0, kTabHeight, width(), std::max(height() - kTabHeight, 0));
}

void CRegressionGraphicView::RegisterMessages()
{
    // Every handler returns 0. A null act, as for tqSaveDataMsg, still registers a handler, but it
    // does nothing.
    const auto on = [this](const char* name, std::function<void(std::int32_t, std::int32_t)> act) {
        BusReceivers::Handle(this, *MessageTable::Find(name), [act](std::int32_t w, std::int32_t l) {
            if (act)
                act(w, l);
            return 0;
        });
    };
    on("tqSelectRegressionGraphMsg", [this](std::int32_t w, std::int32_t) { SelectElement(w); });
    // A calculation that failed wrote no graphs: the file's points may be those of standards dropped
    // since, so the graphs are drawn from the method's standards and coefficients as they stand.
    on("tqCalcRegressionCoeffDoneMsg", [this](std::int32_t w, std::int32_t) { w == 0 ? Rebuild() : DrawMethod(); });
    on("tqLoadDataMsg", [this](std::int32_t, std::int32_t) { DrawMethod(); });
    on("tqSaveDataMsg", nullptr);
    on("tqMethodNewMsg", [this](std::int32_t, std::int32_t) { ResetGraphs(); });
    // The reloaded list gives the captions their new symbol before ResetGraphs writes and rereads
    // the graphs.
    on("tqShellElementListChangedMsg", [this](std::int32_t, std::int32_t) {
        m_elements.Load();
        UpdateCaptions();
        ResetGraphs();
    });
}

void CRegressionGraphicView::Rebuild()
{
    m_elements.Load();
    m_standards.Load();
    m_standardMatrix.Load();
    m_graphMatrix.Load();
    Plot();
}

void CRegressionGraphicView::DrawMethod()
{
    m_elements.Load();
    m_standards.Load();
    CFileMatrix<CRegrCoeffItem> coefficients;
    coefficients.SetName(SharedFileNames::kRegrCoeffMatrix);
    // The statuses are kept because only a fully read standard matrix and coefficient set may
    // replace the stored graphs.
    const IoStatus matrix = m_standardMatrix.Load();
    const IoStatus coeff = coefficients.Load();
    // A part that could not be read draws nothing in place of the graphs it would change.
    if (matrix == IoStatus::Ok && coeff == IoStatus::Ok) {
        m_graphMatrix = CRegressionGraph::Of(m_standardMatrix, coefficients);
        if (const std::string failure = CurrentFiles::WriteOne(m_graphMatrix); !failure.empty())
            Prompt::Error("Графики регрессии не записаны. " + failure + ".");
    } else {
        m_graphMatrix.Load();
    }
    Plot();
}

void CRegressionGraphicView::Plot()
{
    // Elements without both of their rows in the matrix get no graphs: with 5 elements and a 6-row
    // matrix, n = 3.
    const int n = std::min(m_elements.GetSize(), m_graphMatrix.GetRows() / 2);
    const int k = std::min(m_standards.GetSize(), m_graphMatrix.GetCols());
    const int cols = m_graphMatrix.GetCols();
    // Kept so that ShowSelected computes graph indices with the same n used here.
    m_nPlotted = n;
    m_graph->SetGraphicCount(3 * n);
    std::vector<double> x, y;
    for (int t = 0; t < 3; ++t)
        for (int e = 0; e < n; ++e) {
            // With n = 3, the correlation plot (t = 1) of element 2 is graph 1 * 3 + 2 = 5.
            const int g = t * n + e;
            m_graph->SetSeriesCount(g, 2);
            for (int series = 0; series < 2; ++series) {
                const int row = 2 * e + series;
                // The curve uses every matrix column, while the standards' points use only columns
                // that also have a listed standard (k).
                const int count = series == 0 ? cols : k;
                x.assign(static_cast<std::size_t>(count), 0.0);
                y.assign(static_cast<std::size_t>(count), 0.0);
                // Only the standards series blanks unmeasured standards, with NaN points that the
                // graph skips; the curve keeps all its points.
                for (int c = 0; c < count; ++c)
                    std::tie(x[static_cast<std::size_t>(c)], y[static_cast<std::size_t>(c)]) =
                        series == 1 && !IsMeasured(c) ? std::pair{kNone, kNone} : Pair(m_graphMatrix(row, c), t);
                m_graph->SetSeriesData(g, series, count, x.data(), y.data(), series,
                                       series == 0 ? kCurveColour : kStandardsColour, QStringLiteral("Hello"), false);
            }
        }
    ShowSelected();
    UpdateCaptions();
}

void CRegressionGraphicView::ShowSelected()
{
    // Element e has graphs only below n: graph kind * n + e of a larger e would be another kind's,
    // or another element's, graph.
    if (m_nSelected >= 0 && m_nSelected < m_nPlotted)
        m_graph->SetCurrentGraphic(m_nKind * m_nPlotted + m_nSelected);
    else
        m_graph->ShowNoGraphic();
}

void CRegressionGraphicView::UpdateCaptions()
{
    // Selection is checked against the element list, not m_nPlotted, so the captions can name an
    // element whose graph is not shown.
    if (m_nSelected < 0 || m_nSelected >= m_elements.GetSize())
        return;
    const QString element = QString::fromStdString(Cp1251::ToUtf8(m_elements[m_nSelected].GetSymbol()));
    m_graph->SetTitle(QStringLiteral("%1 график: %2").arg(QString::fromUtf8(kKindNames[m_nKind]), element));
    m_graph->SetAxisXCaption(QString::fromUtf8(kAxisX[m_nKind]));
    m_graph->SetAxisYCaption(QString::fromUtf8(kAxisY[m_nKind]));
    m_graph->Redraw();
}

void CRegressionGraphicView::ResetGraphs()
{
    // A 1×1 matrix gives Plot n = 0 (one row / 2), so after the rebuild no graph is shown.
    m_graphMatrix.SetSize(1, 1);
    m_graphMatrix(0, 0) = CRegrGraphItem{};
    // Under the archive lock, as the server writes the graphs with its coefficients. Graphs that could
    // not be read are not written over.
    if (const std::string failure = CurrentFiles::WriteOne(m_graphMatrix); !failure.empty())
        Prompt::Error("Графики регрессии не сброшены. " + failure + ".");
    // Rebuild rereads the file, so if the write failed the view shows what the file still holds.
    Rebuild();
}

void CRegressionGraphicView::SelectElement(int element)
{
    // No range check here: ShowSelected shows no graph for an index outside the plotted elements.
    m_nSelected = element;
    ShowSelected();
    UpdateCaptions();
}

void CRegressionGraphicView::SetKind(int kind)
{
    // Indices outside the three kinds are ignored, such as -1 from currentChanged when the tab bar
    // has no current tab.
    if (kind < kRegression || kind > kDeviation)
        return;
    m_nKind = kind;
    ShowSelected();
    UpdateCaptions();
}

QStringList CRegressionGraphicView::GraphElementNames() const
{
    QStringList names;
    for (int e = 0; e < m_elements.GetSize(); ++e)
        names << QString::fromStdString(Cp1251::ToUtf8(m_elements[e].GetSymbol()));
    return names;
}

QStringList CRegressionGraphicView::GraphStandardNames() const
{
    QStringList names;
    for (int s = 0; s < m_standards.GetSize(); ++s)
        names << QString::fromStdString(Cp1251::ToUtf8(m_standards[s].GetName()));
    return names;
}

CGraphicOwner::StandardValues CRegressionGraphicView::GraphStandardValues(int element, int standard) const
{
    // Out-of-range indices give default-constructed values; an unmeasured standard gives four NaNs
    // so that none of its numbers are shown as real.
    if (element < 0 || element >= m_standardMatrix.GetRows() || standard < 0 || standard >= m_standardMatrix.GetCols())
        return {};
    if (!IsMeasured(standard))
        return {kNone, kNone, kNone, kNone};
    const CStandardMatrixItem& cell = m_standardMatrix(element, standard);
    return {cell.m_dIntensity, cell.m_dConcentration, cell.m_dCalcConcentration, cell.m_dDifference};
}

bool CRegressionGraphicView::IsMeasured(int standard) const
{
    // A column beyond the standard matrix counts as measured, so its points are drawn as the graph
    // matrix holds them.
    return standard >= m_standardMatrix.GetCols() || CRegressionGraph::IsMeasured(m_standardMatrix, standard);
}
