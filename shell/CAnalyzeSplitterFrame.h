#pragma once

#include "shell/CStackedSplitterFrame.h"

// The Analysis window's frame: the template's first view (elements) above and the spectrum view below.
// Its panes get the forwarded commands after the current message; the rest go on to the main frame.
// Its menu bar lists the commands of both panes.
class CAnalyzeSplitterFrame : public CStackedSplitterFrame {
    Q_OBJECT
public:
    static constexpr int kTopRowHeight = 250;

    // lowerView makes the view of the lower row.
    explicit CAnalyzeSplitterFrame(CDocTemplate::ViewFactory lowerView, QWidget* parent = nullptr);

    bool OnCreateClient(CTellarixDoc* doc, const CDocTemplate::ViewFactory& firstView) override;
    std::span<const CMenuEntry> MenuBar() const override;
    CToolbarLayout Toolbar() const override;

private:
    CDocTemplate::ViewFactory m_lowerView;
};
