#include "windows/CResultSplitterFrame.h"

#include "shell/CTellarixDoc.h"
#include "shell/CView.h"
#include "windows/CResultDataView.h"

#include <QSplitter>

CResultSplitterFrame::CResultSplitterFrame(QWidget* parent) : CChildFrame(parent)
{
    SetStanding(true);
}

bool CResultSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    SetDocument(doc);
    m_splitter = new QSplitter(Qt::Vertical, this);
    CView* upper = firstView ? firstView(m_splitter) : nullptr;
    if (!upper) {
        delete m_splitter;
        m_splitter = nullptr;
        return false;
    }
    CView* lower = new CResultDataView(m_splitter);
    for (CView* view : {upper, lower}) {
        m_splitter->addWidget(view);
        doc->AddView(view);
    }
    m_splitter->setChildrenCollapsible(true);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The upper row starts at height 1, below its minimum: it is not shown until the operator asks.
    m_splitter->setSizes({0, 1});
    setWidget(m_splitter);
    SetActiveView(upper);
    upper->OnInitialUpdate();
    lower->OnInitialUpdate();
    return true;
}

bool CResultSplitterFrame::OnCommand(int id)
{
    if (id < kFirstForwarded || id > kLastForwarded || !m_splitter)
        return CChildFrame::OnCommand(id);
    // Sent, not posted: every pane has acted when the command returns, the upper one first.
    for (int i = 0; i < m_splitter->count(); ++i)
        if (auto* view = qobject_cast<CView*>(m_splitter->widget(i)))
            view->OnCommand(id);
    return true;
}
