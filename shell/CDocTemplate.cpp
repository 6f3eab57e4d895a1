#include "shell/CDocTemplate.h"

#include "shell/CChildFrame.h"
#include "shell/CTellarixDoc.h"

#include <QMdiArea>

CDocTemplate::CDocTemplate(int resourceId, QString docString, FrameFactory frame, ViewFactory firstView,
                           QObject* parent)
    : QObject(parent), m_resourceId(resourceId), m_docString(std::move(docString)), m_frame(std::move(frame)),
      m_firstView(std::move(firstView))
{
}

QString CDocTemplate::GetDocName() const
{
    return m_docString.section(QLatin1Char('\n'), 1, 1);
}

CTellarixDoc* CDocTemplate::OpenDocumentFile(QMdiArea* area)
{
    auto* doc = new CTellarixDoc(this, GetDocName() + QString::number(m_untitledCount + 1), this);
    CChildFrame* frame = m_frame();
    if (!frame || !frame->OnCreateClient(doc, m_firstView)) {
        delete frame;
        delete doc;
        return nullptr;
    }
    ++m_untitledCount;
    m_documents.append(doc);
    // The document ends with its (last) frame.
    connect(frame, &QObject::destroyed, doc, [this, doc] {
        m_documents.removeOne(doc);
        doc->deleteLater();
    });
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setWindowTitle(doc->GetTitle());
    area->addSubWindow(frame);
    frame->show();
    // A new window is shown at its contents' hint, which for a list with no rows yet is a title bar.
    if (!frame->isMaximized())
        frame->KeepUsableGeometry();
    return doc;
}

CTellarixDoc* CDocTemplate::GetFirstDoc() const
{
    return m_documents.isEmpty() ? nullptr : m_documents.front();
}
