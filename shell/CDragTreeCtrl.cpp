#include "shell/CDragTreeCtrl.h"

#include "shell/CSaveLoadDlg.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPalette>

CDragTreeCtrl::CDragTreeCtrl(CSaveLoadDlg* dialog, QWidget* parent) : QTreeWidget(parent), m_pDialog(dialog)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);  // the target node itself is highlighted
}

QString CDragTreeCtrl::TargetGroup(const QTreeWidgetItem* item)
{
    if (!item || item->data(0, kItemKindRole).toInt() != kGroupItem)
        return {};
    const QString text = item->text(0);
    return text == RootText() ? QStringLiteral("none") : text.mid(1);
}

bool CDragTreeCtrl::BeginDrag(QTreeWidgetItem* item)
{
    m_hItemDrag = item;
    SetDropItem(nullptr);
    if (!item || item->data(0, kItemKindRole).toInt() != kEntryItem)
        return false;
    const QTreeWidgetItem* parentNode = item->parent();
    m_strDragGroup = !parentNode || parentNode->text(0) == RootText() ? QStringLiteral("none") : parentNode->text(0).mid(1);
    m_bDragging = true;
    return true;
}

void CDragTreeCtrl::EndDrag()
{
    SetDropItem(nullptr);
    m_bDragging = false;
}

QMimeData* CDragTreeCtrl::MakeMimeData(const char* origin)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kMimeType), QByteArray(origin));
    return mime;
}

QString CDragTreeCtrl::Origin(const QMimeData* mime)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(kMimeType)))
        return {};
    return QString::fromLatin1(mime->data(QString::fromLatin1(kMimeType)));
}

void CDragTreeCtrl::startDrag(Qt::DropActions)
{
    if (!BeginDrag(currentItem()))
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeMimeData(kFromTree));
    drag->setPixmap(m_hItemDrag->icon(0).pixmap(16, 16));
    drag->setHotSpot(QPoint(-15, -15));
    drag->exec(Qt::MoveAction);
    EndDrag();
}

void CDragTreeCtrl::SetDropItem(QTreeWidgetItem* item)
{
    if (item == m_hItemDrop)
        return;
    if (m_hItemDrop)
        m_hItemDrop->setData(0, Qt::BackgroundRole, QVariant());
    m_hItemDrop = item;
    if (m_hItemDrop)
        m_hItemDrop->setBackground(0, palette().highlight());
}

void CDragTreeCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    if (Origin(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CDragTreeCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    if (Origin(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    SetDropItem(item);
    if (item) {
        // Keep the neighbours in view, so that the tree scrolls under a cursor on its edge rows.
        if (QTreeWidgetItem* above = itemAbove(item))
            scrollToItem(above);
        if (QTreeWidgetItem* below = itemBelow(item))
            scrollToItem(below);
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void CDragTreeCtrl::dragLeaveEvent(QDragLeaveEvent* event)
{
    SetDropItem(nullptr);
    event->accept();
}

void CDragTreeCtrl::dropEvent(QDropEvent* event)
{
    const QString origin = Origin(event->mimeData());
    SetDropItem(nullptr);
    if (origin.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    DropOnTreeItem(itemAt(event->position().toPoint()), origin);
    if (origin == QLatin1String(kFromTree))
        EndDrag();
}

void CDragTreeCtrl::DropOnTreeItem(QTreeWidgetItem* target, const QString& origin)
{
    const QString group = TargetGroup(target);  // empty for an entry node or no node
    if (group.isEmpty() || !m_pDialog)
        return;
    if (origin == QLatin1String(kFromList)) {
        m_pDialog->MoveSelectedToGroup(group);
        return;
    }
    if (!m_bDragging || !m_hItemDrag || target == m_hItemDrag)
        return;
    // The dialog refills the tree: the dragged item is gone after the call.
    const QString title = m_hItemDrag->text(0);
    const QString from = m_strDragGroup;
    m_hItemDrag = nullptr;
    m_bDragging = false;
    m_pDialog->MoveRecordToGroup(title, from, group);
}
