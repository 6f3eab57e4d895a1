#include "windows/CRegressionSplitterFrame.h"

#include "shell/CMenuTable.h"
#include "shell/CView.h"
#include "shell/CommandIds.h"
#include "windows/CRegressionGraphicView.h"

namespace {

using namespace ShellCmd;

// The Regression window's menu bar.
constexpr CMenuEntry kRegressionFile[]{
    {"&Файл/Новый", NewMethod},
    {"&Файл/Новый", NewStandards},
    {"&Файл/Новый", NewCoefficients},
    {"&Файл/Открыть", OpenMethod},
    {"&Файл/Сохранить", SaveMethodFile},
    {"&Файл", 0},
};
constexpr CMenuEntry kRegression[]{
    {"Регрессия/Вычислить", AskIntensities},
    {"Регрессия/Вычислить", AskCoefficients},
    {"Регрессия", SelectStandards},
};
constexpr CMenuEntry kRegressionViewAndService[]{
    {"Вид", DeviceStatus},
    {"Вид", 0},
    {"Вид", Table},
    {"Вид", Graph},
    {"Сервис", DeviceParameters},
};

constexpr CToolbarLayout::Button kRegressionToolbar[]{
    {Save, true},   {Start, false},   {Stop, false}, {Search, false}, {Calculate, true}, {Elements, false},
    {Tasks, false}, {Results, false}, {Table, true}, {Graph, true},   {Print, false},    {Standards, true},
};

} // namespace

CRegressionSplitterFrame::CRegressionSplitterFrame(QWidget* parent) : CStackedSplitterFrame(parent, Delivery::Sent)
{
}

bool CRegressionSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    return CreatePanes(doc, firstView, [](QWidget* parent) -> CView* { return new CRegressionGraphicView(parent); },
                       kTopRowHeight, ActivePane::Upper);
}

std::span<const CMenuEntry> CRegressionSplitterFrame::MenuBar() const
{
    static const std::vector<CMenuEntry> bar = CMenuTable::Compose(
        {kRegressionFile, CMenuTable::FileTail(), kRegression, CMenuTable::ViewHead(), kRegressionViewAndService, CMenuTable::HelpMenu()});
    return bar;
}

CToolbarLayout CRegressionSplitterFrame::Toolbar() const
{
    return {ViewRegression, kRegressionToolbar};
}
