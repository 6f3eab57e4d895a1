#pragma once

#include "shell/CStackedSplitterFrame.h"

// The Regression window's frame: the coefficient view (the template's view) above the graphic view.
// It hands the commands 32771 ... 32970 to both panes at once, upper first; a command neither acts on
// goes on to the main frame. Its menu bar lists the calibration commands beside the frame's.
class CRegressionSplitterFrame : public CStackedSplitterFrame {
    Q_OBJECT
public:
    static constexpr int kTopRowHeight = 180;

    explicit CRegressionSplitterFrame(QWidget* parent = nullptr);

    bool OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView) override;
    bool OnCommand(int id) override;
    std::span<const CMenuEntry> MenuBar() const override;
};
