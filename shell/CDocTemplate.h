#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class CChildFrame;
class CTellarixDoc;
class CView;
class QMdiArea;
class QWidget;

// A multi-document template: the template string, a frame kind and the frame's first view. Opening a
// document makes a new untitled document titled "<name><n>" with its frame and views.
class CDocTemplate : public QObject {
    Q_OBJECT
public:
    using ViewFactory = std::function<CView*(QWidget* parent)>;
    using FrameFactory = std::function<CChildFrame*()>;

    CDocTemplate(int resourceId, QString docString, FrameFactory frame, ViewFactory firstView,
                 QObject* parent = nullptr);

    int GetResourceId() const { return m_resourceId; }
    // The second field of the template string (what the application compares).
    QString GetDocName() const;
    // A new untitled document with its frame in the MDI area, made visible; nullptr when the frame
    // cannot build its views.
    CTellarixDoc* OpenDocumentFile(QMdiArea* area);
    CTellarixDoc* GetFirstDoc() const;
    const QList<CTellarixDoc*>& Documents() const { return m_documents; }

private:
    int m_resourceId;
    QString m_docString;
    FrameFactory m_frame;
    ViewFactory m_firstView;
    int m_untitledCount = 0;
    QList<CTellarixDoc*> m_documents;
};
