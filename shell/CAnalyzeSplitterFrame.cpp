#include "shell/CAnalyzeSplitterFrame.h"

#include "shell/CCommandEvent.h"

#include <QCoreApplication>
#include <QSplitter>

namespace {

// Every pane gets its own copy after the current message, nested splitters included.
void PostToPanes(QSplitter* splitter, int id)
{
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* pane = splitter->widget(i);
        if (auto* nested = qobject_cast<QSplitter*>(pane))
            PostToPanes(nested, id);
        else
            QCoreApplication::postEvent(pane, new CCommandEvent(id));
    }
}

} // namespace

CAnalyzeSplitterFrame::CAnalyzeSplitterFrame(CDocTemplate::ViewFactory lowerView, QWidget* parent)
    : CStackedSplitterFrame(parent), m_lowerView(std::move(lowerView))
{
}

bool CAnalyzeSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    return CreatePanes(doc, firstView, m_lowerView, kTopRowHeight, ActivePane::Lower);
}

bool CAnalyzeSplitterFrame::OnCommand(int id)
{
    if (IsForwarded(id)) {
        PostToPanes(Splitter(), id);
        return true;
    }
    return CChildFrame::OnCommand(id);
}
