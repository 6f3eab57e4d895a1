/*
 * A QTextEdit whose context menu offers one command, copying the selection to the clipboard. The
 * chosen action's data carries the command id into RunCommand.
 */
#include "controls/CReportRichEdit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

CReportRichEdit::CReportRichEdit(QWidget* parent)
    : QTextEdit(parent)
{
}

void CReportRichEdit::RunCommand(int id)
{
    // With no selection the clipboard stays as it was.
    if (id == kCopyCommand)
        copy();
}

QPoint CReportRichEdit::MenuPosition(const QContextMenuEvent& event) const
{
    // A menu opened from the keyboard has no mouse position, so it appears near the viewport's
    // top-left corner.
    if (event.reason() == QContextMenuEvent::Keyboard)
        return viewport()->mapToGlobal(QPoint(5, 5));
    return event.globalPos();
}

void CReportRichEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Копировать в буфер"))->setData(kCopyCommand);
    if (QAction* chosen = menu.exec(MenuPosition(*event)))
        RunCommand(chosen->data().toInt());
}
