#include "windows/CRegressionSplitterFrame.h"

#include "shell/CTellarixDoc.h"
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

CRegressionSplitterFrame::CRegressionSplitterFrame(QWidget* parent) : CChildFrame(parent)
{
    SetStanding(true);
}

bool CRegressionSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    SetDocument(doc);
    m_splitter = new QSplitter(Qt::Vertical, this);
    CView* upper = firstView ? firstView(m_splitter) : nullptr;
    if (!upper) {
        delete m_splitter;
        m_splitter = nullptr;
        return false;
    }
    CView* lower = new CRegressionGraphicView(m_splitter);
    for (CView* view : {upper, lower}) {
        m_splitter->addWidget(view);
        doc->AddView(view);
    }
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kTopRowHeight, 1});
    setWidget(m_splitter);
    SetActiveView(upper);
    upper->OnInitialUpdate();
    lower->OnInitialUpdate();
    return true;
}

bool CRegressionSplitterFrame::OnCommand(int id)
{
    // A command no pane acts on goes on to the main frame (export, import, ...).
    if (id >= kFirstForwarded && id <= kLastForwarded && m_splitter)
        return SendToPanes(m_splitter, id);
    return CChildFrame::OnCommand(id);
}
