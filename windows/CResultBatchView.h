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
    static constexpr int kShowResults = 32809;
    static constexpr int kShowTasks = 32859;
    static constexpr int kStartSeries = 32889;
    static constexpr int kStartTasks = 32912;
    static constexpr int kStartSingle = 32911;
    static constexpr int kStop = 32891;
    static constexpr int kStopPopup = 32951;
    static constexpr int kTubeOn = 32950;
    static constexpr int kTubeOff = 32952;
    static constexpr int kHeliumOn = 32954;
    static constexpr int kHeliumOff = 32955;
    static constexpr int kMinRowHeight = 50;

    explicit CResultBatchView(QWidget* parent = nullptr);
    ~CResultBatchView() override;

    bool OnCommand(int id) override;
    bool OnUpdateCommand(int id, CCmdUI& ui) override;

    bool ResultsShown() const { return m_bResultsShown; }
    bool TasksShown() const { return m_bTasksShown; }
    // The height this pane asks of the splitter (before its minimum is applied).
    int IdealHeight(int clientHeight) const;
    // Gives this pane its row of the splitter it sits in.
    void RecalcLayout();

private:
    void PostToAll(unsigned msg, std::int32_t wParam) const;
    void SetCheck(int id, bool checked) const;

    bool m_bResultsShown = true;
    bool m_bTasksShown = false;
};
