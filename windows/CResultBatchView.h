#pragma once

#include "shell/CView.h"

#include <cstdint>

class QSplitter;

// The upper pane of the Result window: the commands for a measurement series, the X-ray tube and the
// helium valve, and the division of the window between itself and the result list below. It holds no
// data: the measurement commands go to the measurement bar, the device commands to the device programs.
class CResultBatchView : public CView {
    Q_OBJECT
public:
    static constexpr int kMinRowHeight = 50;

    explicit CResultBatchView(QWidget* parent = nullptr);
    ~CResultBatchView() override;

    bool ResultsShown() const { return m_bResultsShown; }
    bool TasksShown() const { return m_bTasksShown; }
    // The height this pane asks of the splitter (before its minimum is applied).
    int IdealHeight(int clientHeight) const;
    // Gives this pane its row of the splitter it sits in.
    void RecalcLayout();

private:
    void RegisterCommands();
    void PostToAll(unsigned msg, std::int32_t wParam) const;
    void SetCheck(int id, bool checked) const;

    bool m_bResultsShown = true;
    bool m_bTasksShown = false;
};
