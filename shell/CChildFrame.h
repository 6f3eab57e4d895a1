#pragma once

#include "shell/CDocTemplate.h"
#include "shell/CMenuEntry.h"
#include "shell/CToolbarLayout.h"
#include "shell/CView.h"

#include <QMdiSubWindow>
#include <QPointer>

#include <span>

class CCmdUI;
class CTellarixDoc;

// An MDI child frame holding the views of one document. The plain frame holds the template's first
// view; the frames of the standing windows derive from it or are made with closing switched off.
class CChildFrame : public QMdiSubWindow {
    Q_OBJECT
public:
    explicit CChildFrame(QWidget* parent = nullptr);

    // Gives a window that would show no room to work in (no height, no width, its title bar outside the
    // area) a default place in the area; a usable geometry of its own is kept.
    void KeepUsableGeometry();

    // Builds the views; false when a view cannot be made.
    virtual bool OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView);
    // The frame's part of command routing: true when the command was handled here or by its views.
    virtual bool OnCommand(int id);
    // The view that OnCommand would hand the id to, with its state in ui; nullptr when none acts on it.
    virtual CView* UpdateCommand(int id, CCmdUI& ui);
    // The menu bar the main window shows while this window is active; empty: the main window's own.
    virtual std::span<const CMenuEntry> MenuBar() const { return {}; }
    // The toolbar buttons the main window shows while this window is active; none: it keeps them.
    virtual CToolbarLayout Toolbar() const { return {}; }

    CTellarixDoc* GetDocument() const { return m_document; }
    CView* GetActiveView() const { return m_activeView; }
    void SetActiveView(CView* view) { m_activeView = view; }

    // A standing window lives as long as the program: its frame ignores close.
    void SetStanding(bool standing) { m_standing = standing; }
    bool IsStanding() const { return m_standing; }

    // A window restored out of the maximised state keeps its old geometry only when that shows the
    // title bar and some of the view inside the area (room): a window first shown maximised has none,
    // and a bare title bar cannot be used. least is the smallest usable size.
    static bool IsUsableGeometry(const QRect& geometry, const QRect& room, const QSize& least);
    // Two thirds of the area (the neighbours stay reachable), at least least, centred in it.
    static QRect DefaultGeometry(const QRect& room, const QSize& least);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void SetDocument(CTellarixDoc* doc) { m_document = doc; }

private:

    CTellarixDoc* m_document = nullptr;
    QPointer<CView> m_activeView;
    bool m_standing = false;
};
