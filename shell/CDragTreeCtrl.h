#pragma once

#include <QString>
#include <QTreeWidget>

class QMimeData;
class CSaveLoadDlg;

// The tree of groups of the archive browser. An entry node can be dragged onto a group node or the
// root (and onto a group folder of the browser's list); each drop is handed to the browser's
// MoveRecordToGroup. List entries dragged onto a group node or the root are handed to the browser too.
class CDragTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // Item roles shared with the browser's list: what an item is, and the index of its key.
    static constexpr int kItemKindRole = Qt::UserRole;
    static constexpr int kKeyIndexRole = Qt::UserRole + 1;
    static constexpr int kEntryItem = 1;
    static constexpr int kGroupItem = 2;  // a group node, a group folder, "..", the root

    // The drag payload; the text says where the drag started.
    static constexpr const char* kMimeType = "application/x-tellarix-archive-drag";
    static constexpr const char* kFromTree = "tree";
    static constexpr const char* kFromList = "list";

    static QString RootText() { return QStringLiteral("Все"); }

    explicit CDragTreeCtrl(CSaveLoadDlg* dialog, QWidget* parent = nullptr);

    // Starts a drag of item: only entry nodes are dragged. Remembers the item and its group ("none"
    // under the root, else its parent's text without the leading ".").
    bool BeginDrag(QTreeWidgetItem* item);
    void EndDrag();
    bool IsDragging() const { return m_bDragging; }
    QTreeWidgetItem* DraggedItem() const { return m_hItemDrag; }
    QString DragGroup() const { return m_strDragGroup; }
    QTreeWidgetItem* DropItem() const { return m_hItemDrop; }

    // The group a drop on item goes to: "none" for the root, the text without "." for a group node,
    // empty when item is no drop target (an entry node, nothing).
    static QString TargetGroup(const QTreeWidgetItem* item);

    static QMimeData* MakeMimeData(const char* origin);
    static QString Origin(const QMimeData* mime);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetDropItem(QTreeWidgetItem* item);
    void DropOnTreeItem(QTreeWidgetItem* target, const QString& origin);

    CSaveLoadDlg* m_pDialog = nullptr;
    bool m_bDragging = false;
    QTreeWidgetItem* m_hItemDrag = nullptr;
    QTreeWidgetItem* m_hItemDrop = nullptr;
    QString m_strDragGroup;
};
