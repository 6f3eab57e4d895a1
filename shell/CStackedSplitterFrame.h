#pragma once

#include "shell/CChildFrame.h"

class QSplitter;

// A standing window of two views stacked in one splitter: the template's view above, another below.
// The window cannot be closed; how each frame hands the commands 32771 ... 32970 to its panes is its own.
class CStackedSplitterFrame : public CChildFrame {
    Q_OBJECT
public:
    static constexpr int kFirstForwarded = 32771;
    static constexpr int kLastForwarded = 32970;

    QSplitter* Splitter() const { return m_splitter; }
    // A command of the forwarded range belongs to the first pane, upper first, that acts on it.
    CView* UpdateCommand(int id, CCmdUI& ui) override;

protected:
    enum class ActivePane { Upper, Lower };

    explicit CStackedSplitterFrame(QWidget* parent);

    // The upper row starts topHeight pixels high and the lower one takes the rest. False, and no
    // splitter, when either view cannot be made.
    bool CreatePanes(CTellarixDoc* doc, const CDocTemplate::ViewFactory& upperView,
                     const CDocTemplate::ViewFactory& lowerView, int topHeight, ActivePane active);
    bool IsForwarded(int id) const { return m_splitter && id >= kFirstForwarded && id <= kLastForwarded; }

private:
    QSplitter* m_splitter = nullptr;
};
