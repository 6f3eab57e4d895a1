#include "shell/CView.h"

#include "shell/CCommandEvent.h"

bool CView::OnCommand(int)
{
    return false;
}

bool CView::OnUpdateCommand(int, CCmdUI&)
{
    return false;
}

bool CView::event(QEvent* e)
{
    if (e->type() == CCommandEvent::EventType()) {
        OnCommand(static_cast<CCommandEvent*>(e)->CommandId());
        return true;
    }
    return QWidget::event(e);
}
