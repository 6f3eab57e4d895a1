#include "controls/CeEdit.h"

#include "controls/CGrid.h"
#include "controls/VirtualKey.h"

#include <QKeyEvent>
#include <QMouseEvent>

CeEdit::CeEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

void CeEdit::keyPressEvent(QKeyEvent* event)
{
    CGrid* owner = m_pOwner.data();
    if (!owner) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int vk = VirtualKeyFromQt(event->key());
    switch (vk) {
    case VK_UP:
    case VK_DOWN:
    case VK_RETURN:
    case VK_ESCAPE:
        // The grid's keys while the operator types: they never reach the box itself.
        event->accept();
        owner->HotKey(vk);
        return;
    case VK_F2:
        // F2 marks the text as changed, so Left and Right then move the caret.
        QLineEdit::keyPressEvent(event);
        setModified(true);
        event->accept();
        return;
    case VK_LEFT:
    case VK_RIGHT:
        QLineEdit::keyPressEvent(event);
        event->accept();
        if (!isModified())
            owner->HotKey(vk);
        return;
    default:
        break;
    }
    QLineEdit::keyPressEvent(event);
    event->accept();
    if (!event->text().isEmpty())
        owner->OnCellChar(event->text().at(0).unicode(), 1, 0);
}

void CeEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (!m_pOwner)
        return;
    // Committed later, as the old box posted its commit to the grid.
    QPointer<CGrid> owner = m_pOwner;
    QMetaObject::invokeMethod(
        owner.data(),
        [owner] {
            if (owner)
                owner->CommitEdit();
        },
        Qt::QueuedConnection);
}

void CeEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    // The click that opened the box selected the whole cell; the double-click's second click lands in
    // the box. A cell holds one value, so it keeps the whole of it selected: a word selection took only
    // the digits after the decimal point, and 12 typed over 0.00 became 0.12.
    selectAll();
    event->accept();
}
