#include "shell/CStackedSplitterFrame.h"

#include "shell/CCmdUI.h"
#include "shell/CCommandEvent.h"
#include "shell/CTellarixDoc.h"
#include "shell/CView.h"
#include "shell/CommandIds.h"

#include <QCoreApplication>
#include <QSplitter>

#include <functional>

namespace {

// The views of a splitter, upper first, nested splitters included.
void ForEachPane(QSplitter* splitter, const std::function<void(CView*)>& visit)
{
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* pane = splitter->widget(i);
        if (auto* nested = qobject_cast<QSplitter*>(pane))
            ForEachPane(nested, visit);
        else if (auto* view = qobject_cast<CView*>(pane))
            visit(view);
    }
}

} // namespace

CStackedSplitterFrame::CStackedSplitterFrame(QWidget* parent, Delivery delivery)
    : CChildFrame(parent), m_delivery(delivery)
{
    SetStanding(true);
}

bool CStackedSplitterFrame::IsForwarded(int id) const
{
    return m_splitter && id >= ShellCmd::kFirstForwarded && id <= ShellCmd::kLastForwarded;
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

bool CStackedSplitterFrame::OnCommand(int id)
{
    if (!IsForwarded(id))
        return CChildFrame::OnCommand(id);
    CCmdUI ui;
    if (!UpdateCommand(id, ui))
        return false;
    ForEachPane(m_splitter, [this, id](CView* view) {
        if (m_delivery == Delivery::Posted)
            QCoreApplication::postEvent(view, new CCommandEvent(id));
        else
            view->OnCommand(id);
    });
    return true;
}

CView* CStackedSplitterFrame::UpdateCommand(int id, CCmdUI& ui)
{
    if (!IsForwarded(id))
        return CChildFrame::UpdateCommand(id, ui);
    CView* owner = nullptr;
    ForEachPane(m_splitter, [&owner, id, &ui](CView* view) {
        if (!owner && view->OnUpdateCommand(id, ui))
            owner = view;
    });
    return owner;
}
