#include "shell/CAnalyzeSplitterFrame.h"

#include "shell/CMenuTable.h"
#include "shell/CommandIds.h"

namespace {

using namespace ShellCmd;

// The menu bar of the Analysis window. The processing commands of the spectrum view sit under
// "Анализ/Вычислить"; energy calibration, spectrum arithmetic, the optimal conditions and the periodic
// table have no other trigger, so they close the "Анализ" menu. Printing the spectrum has no toolbar
// button in this window: "Файл/Печать..." (Ctrl+P) is its place.
constexpr CMenuEntry kFile[]{
    {"&Файл/Новый", NewSpectrum},
    {"&Файл/Новый", NewContour},
    {"&Файл/Новый", NewElementList},
    {"&Файл/Открыть", OpenSpectrum},
    {"&Файл/Открыть", OpenModes},
    {"&Файл/Открыть", OpenMethod},
    {"&Файл/Открыть", OpenTasks},
    {"&Файл/Сохранить", SaveSpectrum},
    {"&Файл/Сохранить", SaveModes},
    {"&Файл/Сохранить", SaveMethodFile},
    {"&Файл/Сохранить", SaveTasks},
    {"&Файл", 0},
    {"&Файл", HtmlReport},
    {"&Файл", Print, "Ctrl+P"},
    {"&Файл", WorkOnline},
    {"&Файл", 0},
};
constexpr CMenuEntry kAnalysis[]{
    {"Анализ", Start},
    {"Анализ", Stop},
    {"Анализ", 0},
    {"Анализ", Search},
    {"Анализ/Вычислить", CalcConcentration},
    {"Анализ/Вычислить", SpectrumModel},
    {"Анализ/Вычислить", PrimaryModel},
    {"Анализ/Вычислить", Smooth},
    {"Анализ/Вычислить", RemoveBackground},
    {"Анализ/Вычислить", Resolution},
    {"Анализ/Вычислить", DigitalFilter},
    {"Анализ/Вычислить", BackgroundBase},
    {"Анализ", AutoConcentration},
    {"Анализ", 0},
    {"Анализ", EnergyCalibration},
    {"Анализ", SpectrumArithmetic},
    {"Анализ", OptimalConditions},
    {"Анализ", PeriodicTable},
};
constexpr CMenuEntry kViewAndService[]{
    {"Вид", Elements},
    {"Сервис", DeviceStatus},
    {"Сервис", DeviceParameters},
    {"Сервис", SpectrumColor},
};

constexpr CToolbarLayout::Button kToolbar[]{
    {Save, true},   {Start, true},    {Stop, true},   {Search, true}, {Calculate, true}, {Elements, true},
    {Tasks, false}, {Results, false}, {Table, false}, {Graph, false}, {Print, false},    {Standards, false},
};

} // namespace

CAnalyzeSplitterFrame::CAnalyzeSplitterFrame(CDocTemplate::ViewFactory lowerView, QWidget* parent)
    : CStackedSplitterFrame(parent, Delivery::Posted), m_lowerView(std::move(lowerView))
{
}

bool CAnalyzeSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    return CreatePanes(doc, firstView, m_lowerView, kTopRowHeight, ActivePane::Lower);
}

std::span<const CMenuEntry> CAnalyzeSplitterFrame::MenuBar() const
{
    static const std::vector<CMenuEntry> bar = CMenuTable::Compose(
        {kFile, CMenuTable::FileTail(), kAnalysis, CMenuTable::ViewHead(), kViewAndService, CMenuTable::HelpMenu()});
    return bar;
}

CToolbarLayout CAnalyzeSplitterFrame::Toolbar() const
{
    return {ViewAnalysis, kToolbar};
}
