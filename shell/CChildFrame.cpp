#include "shell/CChildFrame.h"

#include "shell/CTellarixDoc.h"
#include "shell/CView.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QStyle>
#include <QWindowStateChangeEvent>

#include <algorithm>

CChildFrame::CChildFrame(QWidget* parent) : QMdiSubWindow(parent) {}

bool CChildFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    SetDocument(doc);
    CView* view = firstView ? firstView(this) : nullptr;
    if (!view)
        return false;
    doc->AddView(view);
    setWidget(view);
    SetActiveView(view);
    view->OnInitialUpdate();
    // The frame fits the view's form, as a form view's initial update sizes its frame.
    adjustSize();
    return true;
}

bool CChildFrame::OnCommand(int id)
{
    CView* view = GetActiveView();
    return view != nullptr && view->OnCommand(id);
}

CView* CChildFrame::UpdateCommand(int id, CCmdUI& ui)
{
    CView* view = GetActiveView();
    return view != nullptr && view->OnUpdateCommand(id, ui) ? view : nullptr;
}

void CChildFrame::closeEvent(QCloseEvent* event)
{
    if (m_standing) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

void CChildFrame::changeEvent(QEvent* event)
{
    QMdiSubWindow::changeEvent(event);  // restores the geometry kept while maximised
    if (event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if ((before & Qt::WindowMaximized) && !(windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)))
        KeepUsableGeometry();
}

void CChildFrame::KeepUsableGeometry()
{
    QMdiArea* area = mdiArea();
    if (!area)
        return;
    const QRect room = area->viewport()->rect();
    if (room.isEmpty())
        return;
    // The title bar and a few lines of a column or two of the view: less shows nothing to work with.
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QSize least(16 * fontMetrics().averageCharWidth(), title + 4 * fontMetrics().height());
    if (!IsUsableGeometry(geometry(), room, least))
        setGeometry(DefaultGeometry(room, least));
}

bool CChildFrame::IsUsableGeometry(const QRect& geometry, const QRect& room, const QSize& least)
{
    const QSize need = least.boundedTo(room.size());
    const QRect shown = geometry.intersected(room);
    // The title bar must be in the area too, or the window cannot be moved back.
    return shown.width() >= need.width() && shown.height() >= need.height() && geometry.top() >= room.top();
}

QRect CChildFrame::DefaultGeometry(const QRect& room, const QSize& least)
{
    const QSize size = (room.size() * 2 / 3).expandedTo(least).boundedTo(room.size());
    QRect r(QPoint(0, 0), size);
    r.moveCenter(room.center());
    return r;
}
