#include "windows/CResultSplitterFrame.h"

#include "shell/CMenuTable.h"
#include "shell/CView.h"
#include "shell/CommandIds.h"
#include "windows/CResultDataView.h"

namespace {

using namespace ShellCmd;

// The Result window's menu bar. Its "Анализ" runs the measurement series of the batch view: the task
// list, or one measurement from "Пуск", as the toolbar's "Пуск" drop-down offers them.
constexpr CMenuEntry kResultFile[]{
    {"&Файл/Открыть", OpenResults},
    {"&Файл/Новый", NewResults},
    {"&Файл", 0},
};
constexpr CMenuEntry kAnalysisAndResult[]{
    {"Анализ", Start},
    {"Анализ", Stop},
    {"Анализ", 0},
    {"Анализ/Пуск", MeasureOnce},
    {"Анализ/Пуск", TaskRun},
    {"Результат", Print, nullptr, "Печать списка результатов"},
};
constexpr CMenuEntry kResultViewAndService[]{
    {"Вид", DeviceStatus},
    {"Сервис", DeviceParameters},
};

constexpr CToolbarLayout::Button kResultToolbar[]{
    {Save, false},  {Start, false},   {Stop, false},  {Search, false}, {Calculate, false}, {Elements, false},
    {Tasks, false}, {Results, false}, {Table, false}, {Graph, false},  {Print, true},      {Standards, false},
};

} // namespace

CResultSplitterFrame::CResultSplitterFrame(QWidget* parent) : CStackedSplitterFrame(parent, Delivery::Sent)
{
}

bool CResultSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    // The upper row starts at no height: it is not shown until the operator asks.
    return CreatePanes(doc, firstView, [](QWidget* parent) -> CView* { return new CResultDataView(parent); }, 0,
                       ActivePane::Upper);
}

std::span<const CMenuEntry> CResultSplitterFrame::MenuBar() const
{
    static const std::vector<CMenuEntry> bar = CMenuTable::Compose({kResultFile, CMenuTable::FileTail(), kAnalysisAndResult,
                                                                    CMenuTable::ViewHead(), kResultViewAndService,
                                                                    CMenuTable::HelpMenu()});
    return bar;
}

CToolbarLayout CResultSplitterFrame::Toolbar() const
{
    return {ViewResult, kResultToolbar};
}
