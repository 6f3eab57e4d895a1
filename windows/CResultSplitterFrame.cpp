#include "windows/CResultSplitterFrame.h"

#include "shell/CView.h"
#include "windows/CResultDataView.h"

#include <QSplitter>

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
    for (int i = 0; i < splitter->count(); ++i)
        if (auto* view = qobject_cast<CView*>(splitter->widget(i)))
            view->OnCommand(id);
    return true;
}
