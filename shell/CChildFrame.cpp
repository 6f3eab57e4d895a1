#include "shell/CChildFrame.h"

#include "shell/CTellarixDoc.h"
#include "shell/CView.h"

#include <QCloseEvent>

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
