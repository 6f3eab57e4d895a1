#pragma once

#include "shell/CChildFrame.h"

class QSplitter;

// A standing window of two views stacked in one splitter: the template's view above, another below.
// The window cannot be closed. It hands the commands ShellCmd::kFirstForwarded ... kLastForwarded to
// every pane, upper first, when one of them acts on the command; a command no pane acts on goes on
// to the main frame.
class CStackedSplitterFrame : public CChildFrame {
    Q_OBJECT
public:
    QSplitter* Splitter() const { return m_splitter; }
    bool OnCommand(int id) override;
    // A command of the forwarded range belongs to the first pane, upper first, that acts on it.
    CView* UpdateCommand(int id, CCmdUI& ui) override;

protected:
    enum class ActivePane { Upper, Lower };
    // Posted: the panes act after the current message, as the Analysis window's panes always have.
    // Sent: every pane has acted when the command returns.
    enum class Delivery { Posted, Sent };

    CStackedSplitterFrame(QWidget* parent, Delivery delivery);

    // The upper row starts topHeight pixels high and the lower one takes the rest. False, and no
    // splitter, when either view cannot be made.
    bool CreatePanes(CTellarixDoc* doc, const CDocTemplate::ViewFactory& upperView,
                     const CDocTemplate::ViewFactory& lowerView, int topHeight, ActivePane active);

private:
    bool IsForwarded(int id) const;

    QSplitter* m_splitter = nullptr;
    Delivery m_delivery;
};
