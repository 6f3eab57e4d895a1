#pragma once

#include "shell/CCommandMap.h"

#include <QWidget>

class CCmdUI;
class CTellarixDoc;

// Base of every view of the shell's child frames: it belongs to one document and acts on the commands
// of its map, each declared once with its handler and its update rule (OnCommand returns true for an
// id it holds).
class CView : public QWidget {
    Q_OBJECT
public:
    explicit CView(QWidget* parent = nullptr) : QWidget(parent) {}

    CTellarixDoc* GetDocument() const { return m_document; }
    void SetDocument(CTellarixDoc* document) { m_document = document; }

    virtual bool OnCommand(int id);
    // True when OnCommand acts on the id; then ui says whether it is usable and checked now.
    virtual bool OnUpdateCommand(int id, CCmdUI& ui);
    // Runs once the view sits in its frame, as the framework's initial update does.
    virtual void OnInitialUpdate() {}
    // Writes what the view holds and its files do not yet (an edit not yet saved) as the shell ends,
    // while a failure can still be said.
    virtual void KeepAtExit() {}
    // Whether the view holds edits its files do not (a value still in its box taken first): another
    // method put into the current files would let them go.
    virtual bool HoldsUnsavedEdits() { return false; }

protected:
    bool event(QEvent* e) override;
    CCommandMap& Commands() { return m_commands; }

private:
    CTellarixDoc* m_document = nullptr;
    CCommandMap m_commands;
};
