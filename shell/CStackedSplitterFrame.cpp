#include "shell/CStackedSplitterFrame.h"

#include "shell/CTellarixDoc.h"
#include "shell/CView.h"

#include <QSplitter>

namespace {

CView* PaneUpdate(QSplitter* splitter, int id, CCmdUI& ui)
{
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* pane = splitter->widget(i);
        if (auto* nested = qobject_cast<QSplitter*>(pane)) {
            if (CView* view = PaneUpdate(nested, id, ui))
                return view;
        } else if (auto* view = qobject_cast<CView*>(pane); view && view->OnUpdateCommand(id, ui)) {
            return view;
        }
    }
    return nullptr;
}

} // namespace

CStackedSplitterFrame::CStackedSplitterFrame(QWidget* parent) : CChildFrame(parent)
{
    SetStanding(true);
}

bool CStackedSplitterFrame::CreatePanes(CTellarixDoc* doc, const CDocTemplate::ViewFactory& upperView,
                                        const CDocTemplate::ViewFactory& lowerView, int topHeight,
                                        ActivePane active)
{
    SetDocument(doc);
    m_splitter = new QSplitter(Qt::Vertical, this);
    CView* upper = upperView ? upperView(m_splitter) : nullptr;
    CView* lower = upper && lowerView ? lowerView(m_splitter) : nullptr;
    if (!upper || !lower) {
        delete m_splitter;
        m_splitter = nullptr;
        return false;
    }
    for (CView* view : {upper, lower}) {
        m_splitter->addWidget(view);
        doc->AddView(view);
    }
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({topHeight, 1});
    setWidget(m_splitter);
    SetActiveView(active == ActivePane::Upper ? upper : lower);
    upper->OnInitialUpdate();
    lower->OnInitialUpdate();
    return true;
}

CView* CStackedSplitterFrame::UpdateCommand(int id, CCmdUI& ui)
{
    if (IsForwarded(id))
        return PaneUpdate(m_splitter, id, ui);
    return CChildFrame::UpdateCommand(id, ui);
}
