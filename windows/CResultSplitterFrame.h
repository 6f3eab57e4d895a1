#pragma once

#include "shell/CStackedSplitterFrame.h"

// The Result window's frame: the batch view (the template's first view) above the result data view.
// Both panes have acted on a forwarded command when it returns. Its menu bar lists the data view's and
// the batch view's commands beside the frame's.
class CResultSplitterFrame : public CStackedSplitterFrame {
    Q_OBJECT
public:
    explicit CResultSplitterFrame(QWidget* parent = nullptr);

    bool OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView) override;
    std::span<const CMenuEntry> MenuBar() const override;
    CToolbarLayout Toolbar() const override;
};
