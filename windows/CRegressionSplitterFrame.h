#pragma once

#include "shell/CStackedSplitterFrame.h"

// The Regression window's frame: the coefficient view (the template's view) above the graphic view.
// Both panes have acted on a forwarded command when it returns. Its menu bar lists the calibration
// commands beside the frame's.
class CRegressionSplitterFrame : public CStackedSplitterFrame {
    Q_OBJECT
public:
    static constexpr int kTopRowHeight = 180;

    explicit CRegressionSplitterFrame(QWidget* parent = nullptr);

    bool OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView) override;
    std::span<const CMenuEntry> MenuBar() const override;
    CToolbarLayout Toolbar() const override;
};
