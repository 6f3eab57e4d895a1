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
    {"&Файл/Новый/Спектр", NewSpectrum},
    {"&Файл/Новый/Контур", NewContour},
    {"&Файл/Новый/Список элементов", NewElementList},
    {"&Файл/Открыть/Спектр", OpenSpectrum},
    {"&Файл/Открыть/Режимы", OpenModes},
    {"&Файл/Открыть/Метод", OpenMethod},
    {"&Файл/Открыть/Задачи", OpenTasks},
    {"&Файл/Сохранить/Спектр", SaveSpectrum},
    {"&Файл/Сохранить/Режимы", SaveModes},
    {"&Файл/Сохранить/Метод", SaveMethodFile},
    {"&Файл/Сохранить/Задачи", SaveTasks},
    {"&Файл/-", 0},
    {"&Файл/HTML отчет", HtmlReport},
    {"&Файл/Печать...", Print, "Ctrl+P"},
    {"&Файл/Подключиться к прибору", WorkOnline},
    {"&Файл/-", 0},
};
constexpr CMenuEntry kAnalysis[]{
    {"Анализ/Начать измерение", Start},
    {"Анализ/Остановить измерение", Stop},
    {"Анализ/-", 0},
    {"Анализ/Поиск и идентификация пиков", Search},
    {"Анализ/Вычислить/Вычислить концентрацию", CalcConcentration},
    {"Анализ/Вычислить/Моделировать спектр", SpectrumModel},
    {"Анализ/Вычислить/Моделировать первичный спектр", PrimaryModel},
    {"Анализ/Вычислить/Сгладить спектр", Smooth},
    {"Анализ/Вычислить/Удалить фон", RemoveBackground},
    {"Анализ/Вычислить/Вычислить разрешение на 5.9 кэВ", Resolution},
    {"Анализ/Вычислить/Цифровая фильтрация", DigitalFilter},
    {"Анализ/Вычислить/Получить фоновую подложку", BackgroundBase},
    {"Анализ/Автоматическое вычисление концентрации", AutoConcentration},
    {"Анализ/-", 0},
    {"Анализ/Калибровка по энергии", EnergyCalibration},
    {"Анализ/Арифметика со спектрами", SpectrumArithmetic},
    {"Анализ/Оптимальные условия измерения", OptimalConditions},
    {"Анализ/Таблица Менделеева...", PeriodicTable},
};
constexpr CMenuEntry kViewAndService[]{
    {"Вид/Таблица элементов", Elements},
    {"Сервис/Состояние прибора", DeviceStatus},
    {"Сервис/Параметры прибора", DeviceParameters},
    {"Сервис/Выбор цвета спектра", SpectrumColor},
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
