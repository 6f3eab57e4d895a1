#include "windows/CRegressionSplitterFrame.h"

#include "shell/CView.h"
#include "windows/CRegressionGraphicView.h"

#include <QSplitter>

namespace {

// The Regression window's menu bar.
constexpr CMenuEntry kMenuBar[]{
    {"&Файл/Новый/Метод", 32923},
    {"&Файл/Новый/Список стандартов", 32928},
    {"&Файл/Новый/Коэффициенты", 32931},
    {"&Файл/Открыть/Метод", 32914},
    {"&Файл/Сохранить/Метод", 32921},
    {"&Файл/-", 0},
    {"&Файл/Экспорт...", 10850},
    {"&Файл/Импорт...", 10851},
    {"&Файл/-", 0},
    {"&Файл/Настройка печати...", 57606},
    {"&Файл/-", 0},
    {"&Файл/В&ыход", 57665},
    {"Регрессия/Вычислить/Интенсивность", 32927},
    {"Регрессия/Вычислить/Коэффициенты регрессии", 32929},
    {"Регрессия/Выбрать стандарты", 32820},
    {"Вид/Анализ", 10776},
    {"Вид/Результат", 10787},
    {"Вид/Регрессия", 10788},
    {"Вид/-", 0},
    {"Вид/Окно управления", 10819},
    {"Вид/Состояние прибора", 1040},
    {"Вид/-", 0},
    {"Вид/Таблица коэффициентов", 32806},
    {"Вид/Графики регрессии", 32807},
    {"Сервис/Параметры прибора", 10849},
    {"&Справка/Содержание", 57667},
    {"&Справка/Вызов Справки", 57670},
    {"&Справка/-", 0},
    {"&Справка/&О программе...", 57664},
};

// Every pane acts on the command before this returns, nested splitters included; true when one did.
bool SendToPanes(QSplitter* splitter, int id)
{
    bool handled = false;
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* pane = splitter->widget(i);
        if (auto* nested = qobject_cast<QSplitter*>(pane))
            handled = SendToPanes(nested, id) || handled;
        else if (auto* view = qobject_cast<CView*>(pane))
            handled = view->OnCommand(id) || handled;
    }
    return handled;
}

} // namespace

CRegressionSplitterFrame::CRegressionSplitterFrame(QWidget* parent) : CStackedSplitterFrame(parent)
{
}

bool CRegressionSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    return CreatePanes(doc, firstView, [](QWidget* parent) -> CView* { return new CRegressionGraphicView(parent); },
                       kTopRowHeight, ActivePane::Upper);
}

bool CRegressionSplitterFrame::OnCommand(int id)
{
    // A command no pane acts on goes on to the main frame (export, import, ...).
    if (IsForwarded(id))
        return SendToPanes(Splitter(), id);
    return CChildFrame::OnCommand(id);
}

std::span<const CMenuEntry> CRegressionSplitterFrame::MenuBar() const
{
    return kMenuBar;
}
