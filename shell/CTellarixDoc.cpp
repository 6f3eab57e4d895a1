/*
 * Keeps a document's views as guarded pointers, so a view that has been deleted drops out of
 * GetFirstView and Views by itself instead of leaving a dangling entry.
 */
#include "shell/CTellarixDoc.h"

#include "shell/CView.h"

CTellarixDoc::CTellarixDoc(CDocTemplate* docTemplate, QString title, QObject* parent)
    : QObject(parent), m_template(docTemplate), m_title(std::move(title))
{
}

void CTellarixDoc::AddView(CView* view)
{
    view->SetDocument(this);
    m_views.append(view);
}

CView* CTellarixDoc::GetFirstView() const
{
    for (const QPointer<CView>& v : m_views)
        if (v)
            return v;
    return nullptr;
}

QList<CView*> CTellarixDoc::Views() const
{
    QList<CView*> views;
    for (const QPointer<CView>& v : m_views)
        if (v)
            views.append(v);
    return views;
}
