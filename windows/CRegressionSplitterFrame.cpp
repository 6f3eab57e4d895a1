#include "windows/CRegressionSplitterFrame.h"

#include "shell/CView.h"
#include "windows/CRegressionGraphicView.h"

#include <QSplitter>

namespace {

// Every pane acts on the command before this returns, nested splitters included; true when one did.
bool SendToPanes(QSplitter* splitter, int id)
{
    bool handled = false;
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* pane = splitter->widget(i);
        if (auto* nested = qobject_cast<QSplitter*>(pane))
            handled = SendToPanes(nested, id) || handled;
        else if (auto* view = qobject_cast<CView*>(pane))
            handled = view->OnCommand(id) || handled;
    }
    return handled;
}

} // namespace

CRegressionSplitterFrame::CRegressionSplitterFrame(QWidget* parent) : CStackedSplitterFrame(parent)
{
}

bool CRegressionSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    return CreatePanes(doc, firstView, [](QWidget* parent) -> CView* { return new CRegressionGraphicView(parent); },
                       kTopRowHeight, ActivePane::Upper);
}

bool CRegressionSplitterFrame::OnCommand(int id)
{
    // A command no pane acts on goes on to the main frame (export, import, ...).
    if (IsForwarded(id))
        return SendToPanes(Splitter(), id);
    return CChildFrame::OnCommand(id);
}
