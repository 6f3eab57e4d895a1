#pragma once

#include "shell/CChildFrame.h"

class QSplitter;

// The Analysis window's frame: two stacked views, the template's first view (elements) above and the
// spectrum view below. It cannot be closed, and it passes the commands 32771 ... 32970 to every pane.
class CAnalyzeSplitterFrame : public CChildFrame {
    Q_OBJECT
public:
    static constexpr int kFirstForwarded = 32771;
    static constexpr int kLastForwarded = 32970;
    static constexpr int kTopRowHeight = 250;

    // lowerView makes the view of the lower row.
    explicit CAnalyzeSplitterFrame(CDocTemplate::ViewFactory lowerView, QWidget* parent = nullptr);

    bool OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView) override;
    bool OnCommand(int id) override;

    QSplitter* Splitter() const { return m_splitter; }

private:
    CDocTemplate::ViewFactory m_lowerView;
    QSplitter* m_splitter = nullptr;
};
