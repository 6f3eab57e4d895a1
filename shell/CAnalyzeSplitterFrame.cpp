#include "shell/CAnalyzeSplitterFrame.h"

#include "shell/CCommandEvent.h"
#include "shell/CTellarixDoc.h"
#include "shell/CView.h"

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
    : CChildFrame(parent), m_lowerView(std::move(lowerView))
{
    SetStanding(true);
}

bool CAnalyzeSplitterFrame::OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView)
{
    SetDocument(doc);
    m_splitter = new QSplitter(Qt::Vertical, this);
    CView* upper = firstView ? firstView(m_splitter) : nullptr;
    CView* lower = m_lowerView ? m_lowerView(m_splitter) : nullptr;
    if (!upper || !lower) {
        delete m_splitter;
        m_splitter = nullptr;
        return false;
    }
    for (CView* view : {upper, lower}) {
        m_splitter->addWidget(view);
        doc->AddView(view);
    }
    // The lower row takes the rest of the height.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kTopRowHeight, 1});
    setWidget(m_splitter);
    SetActiveView(lower);
    upper->OnInitialUpdate();
    lower->OnInitialUpdate();
    return true;
}

bool CAnalyzeSplitterFrame::OnCommand(int id)
{
    if (id >= kFirstForwarded && id <= kLastForwarded && m_splitter) {
        PostToPanes(m_splitter, id);
        return true;
    }
    return CChildFrame::OnCommand(id);
}
