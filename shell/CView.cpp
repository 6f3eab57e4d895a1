#include "shell/CView.h"

#include "shell/CCommandEvent.h"

bool CView::OnCommand(int id)
{
    return m_commands.Run(id);
}

bool CView::OnUpdateCommand(int id, CCmdUI& ui)
{
    return m_commands.Update(id, ui);
}

bool CView::event(QEvent* e)
{
    if (e->type() == CCommandEvent::EventType()) {
        OnCommand(static_cast<CCommandEvent*>(e)->CommandId());
        return true;
    }
    return QWidget::event(e);
}
