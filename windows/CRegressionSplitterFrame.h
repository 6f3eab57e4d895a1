#pragma once

#include "shell/CChildFrame.h"

class QSplitter;

// The Regression window's frame: the coefficient view (the template's view) above the graphic view.
// It cannot be closed, and it hands the commands 32771 ... 32970 to both panes at once, upper first.
class CRegressionSplitterFrame : public CChildFrame {
    Q_OBJECT
public:
    static constexpr int kFirstForwarded = 32771;
    static constexpr int kLastForwarded = 32970;
    static constexpr int kTopRowHeight = 180;

    explicit CRegressionSplitterFrame(QWidget* parent = nullptr);

    bool OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView) override;
    bool OnCommand(int id) override;

    QSplitter* Splitter() const { return m_splitter; }

private:
    QSplitter* m_splitter = nullptr;
};
