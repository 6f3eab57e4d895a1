#pragma once

#include "shell/CChildFrame.h"

class QSplitter;

// The Result window's frame: the batch view (the template's first view) above the result data view.
// It cannot be closed, and it sends the commands 32771 ... 32970 to both panes, the upper one first.
class CResultSplitterFrame : public CChildFrame {
    Q_OBJECT
public:
    static constexpr int kFirstForwarded = 32771;
    static constexpr int kLastForwarded = 32970;

    explicit CResultSplitterFrame(QWidget* parent = nullptr);

    bool OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView) override;
    bool OnCommand(int id) override;

    QSplitter* Splitter() const { return m_splitter; }

private:
    QSplitter* m_splitter = nullptr;
};
