#include "shell/CAnalyzeSplitterFrame.h"

#include "shell/CCmdUI.h"
#include "shell/CCommandEvent.h"

#include <QCoreApplication>
#include <QSplitter>

namespace {

// The menu bar of the Analysis window. The processing commands of the spectrum view sit under
// "Анализ/Вычислить"; energy calibration, spectrum arithmetic and the optimal conditions have no other
// trigger, so they close the "Анализ" menu. The frame's own commands keep their places.
constexpr CMenuEntry kMenuBar[]{
    {"&Файл/Новый/Спектр", 32924},
    {"&Файл/Новый/Контур", 32930},
    {"&Файл/Новый/Список элементов", 32925},
    {"&Файл/Открыть/Спектр", 32913},
    {"&Файл/Открыть/Режимы", 32915},
    {"&Файл/Открыть/Метод", 32914},
    {"&Файл/Открыть/Задачи", 32916},
    {"&Файл/Сохранить/Спектр", 32919},
    {"&Файл/Сохранить/Режимы", 32920},
    {"&Файл/Сохранить/Метод", 32921},
    {"&Файл/Сохранить/Задачи", 32922},
    {"&Файл/-", 0},
    {"&Файл/HTML отчет", 32938},
    {"&Файл/Подключиться к прибору", 32862},
    {"&Файл/-", 0},
    {"&Файл/Экспорт...", 10850},
    {"&Файл/Импорт...", 10851},
    {"&Файл/-", 0},
    {"&Файл/Настройка печати...", 57606},
    {"&Файл/-", 0},
    {"&Файл/В&ыход", 57665},
    {"Анализ/Начать измерение", 32889},
    {"Анализ/Остановить измерение", 32891},
    {"Анализ/-", 0},
    {"Анализ/Поиск и идентификация пиков", 32946},
    {"Анализ/Вычислить/Вычислить концентрацию", 32918},
    {"Анализ/Вычислить/Моделировать спектр", 32917},
    {"Анализ/Вычислить/Моделировать первичный спектр", 32867},
    {"Анализ/Вычислить/Сгладить спектр", 32949},
    {"Анализ/Вычислить/Удалить фон", 32935},
    {"Анализ/Вычислить/Вычислить разрешение на 5.9 кэВ", 32967},
    {"Анализ/Вычислить/Цифровая фильтрация", 32968},
    {"Анализ/Вычислить/Получить фоновую подложку", 32969},
    {"Анализ/Автоматическое вычисление концентрации", 32856},
    {"Анализ/-", 0},
    {"Анализ/Калибровка по энергии", 32824},
    {"Анализ/Арифметика со спектрами", 32832},
    {"Анализ/Оптимальные условия измерения", 32869},
    {"Вид/Анализ", 10776},
    {"Вид/Результат", 10787},
    {"Вид/Регрессия", 10788},
    {"Вид/-", 0},
    {"Вид/Окно управления", 10819},
    {"Вид/Таблица элементов", 32871},
    {"Сервис/Состояние прибора", 1040},
    {"Сервис/Параметры прибора", 10849},
    {"Сервис/Выбор цвета спектра", 32961},
    {"&Справка/Содержание", 57667},
    {"&Справка/Вызов Справки", 57670},
    {"&Справка/-", 0},
    {"&Справка/&О программе...", 57664},
};

// Every pane gets its own copy after the current message, nested splitters included.
void PostToPanes(QSplitter* splitter, int id)
{
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* pane = splitter->widget(i);
        if (auto* nested = qobject_cast<QSplitter*>(pane))
            PostToPanes(nested, id);
        else
            QCoreApplication::postEvent(pane, new CCommandEvent(id));
    }
}

} // namespace

CAnalyzeSplitterFrame::CAnalyzeSplitterFrame(CDocTemplate::ViewFactory lowerView, QWidget* parent)
    : CStackedSplitterFrame(parent), m_lowerView(std::move(lowerView))
{
}

bool CAnalyzeSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    return CreatePanes(doc, firstView, m_lowerView, kTopRowHeight, ActivePane::Lower);
}

bool CAnalyzeSplitterFrame::OnCommand(int id)
{
    if (IsForwarded(id)) {
        // A command no pane acts on goes on to the main frame (the spectrum colours, ...).
        CCmdUI ui;
        if (!UpdateCommand(id, ui))
            return false;
        PostToPanes(Splitter(), id);
        return true;
    }
    return CChildFrame::OnCommand(id);
}

std::span<const CMenuEntry> CAnalyzeSplitterFrame::MenuBar() const
{
    return kMenuBar;
}
