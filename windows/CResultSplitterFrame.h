#pragma once

#include "shell/CStackedSplitterFrame.h"

// The Result window's frame: the batch view (the template's first view) above the result data view.
// It sends the commands 32771 ... 32970 to both panes, the upper one first; a command neither acts on
// goes on to the main frame. Its menu bar lists the data view's commands beside the frame's.
class CResultSplitterFrame : public CStackedSplitterFrame {
    Q_OBJECT
public:
    explicit CResultSplitterFrame(QWidget* parent = nullptr);

    bool OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView) override;
    bool OnCommand(int id) override;
    std::span<const CMenuEntry> MenuBar() const override;
};
