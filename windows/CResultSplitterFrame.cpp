#include "windows/CResultSplitterFrame.h"

#include "shell/CView.h"
#include "windows/CResultDataView.h"

#include <QSplitter>

namespace {

// The Result window's menu bar. Its measurement series is started from the toolbar and the "Пуск"
// drop-down: the window has no "Анализ" menu.
constexpr CMenuEntry kMenuBar[]{
    {"&Файл/Открыть/Результат", 32932},
    {"&Файл/Новый/Список результатов", 32934},
    {"&Файл/-", 0},
    {"&Файл/Экспорт...", 10850},
    {"&Файл/Импорт...", 10851},
    {"&Файл/-", 0},
    {"&Файл/Настройка печати...", 57606},
    {"&Файл/-", 0},
    {"&Файл/В&ыход", 57665},
    {"Результат/Печать списка результатов", 32840},
    {"Вид/Анализ", 10776},
    {"Вид/Результат", 10787},
    {"Вид/Регрессия", 10788},
    {"Вид/-", 0},
    {"Вид/Окно управления", 10819},
    {"Вид/Состояние прибора", 1040},
    {"Сервис/Параметры прибора", 10849},
    {"&Справка/Содержание", 57667},
    {"&Справка/Вызов Справки", 57670},
    {"&Справка/-", 0},
    {"&Справка/&О программе...", 57664},
};

} // namespace

CResultSplitterFrame::CResultSplitterFrame(QWidget* parent) : CStackedSplitterFrame(parent)
{
}

bool CResultSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    // The upper row starts at no height: it is not shown until the operator asks.
    return CreatePanes(doc, firstView, [](QWidget* parent) -> CView* { return new CResultDataView(parent); }, 0,
                       ActivePane::Upper);
}

bool CResultSplitterFrame::OnCommand(int id)
{
    if (!IsForwarded(id))
        return CChildFrame::OnCommand(id);
    // Sent, not posted: every pane has acted when the command returns, the upper one first.
    QSplitter* splitter = Splitter();
    bool handled = false;
    for (int i = 0; i < splitter->count(); ++i)
        if (auto* view = qobject_cast<CView*>(splitter->widget(i)))
            handled = view->OnCommand(id) || handled;
    return handled;
}

std::span<const CMenuEntry> CResultSplitterFrame::MenuBar() const
{
    return kMenuBar;
}
