#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CDocTemplate;
class CView;

// The one document class of all four templates. It holds no data: the windows keep their data in the
// shared files, so closing never asks to save a document.
class CTellarixDoc : public QObject {
    Q_OBJECT
public:
    CTellarixDoc(CDocTemplate* docTemplate, QString title, QObject* parent = nullptr);

    const QString& GetTitle() const { return m_title; }
    CDocTemplate* GetDocTemplate() const { return m_template; }

    void AddView(CView* view);
    // The first view that still exists, or nullptr.
    CView* GetFirstView() const;
    QList<CView*> Views() const;

private:
    CDocTemplate* m_template;
    QString m_title;
    QList<QPointer<CView>> m_views;
};
