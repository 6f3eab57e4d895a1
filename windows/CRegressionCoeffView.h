#pragma once

#include "shell/CView.h"

#include <cstdint>

class CMeasureBar;
class CRegressionGrid;
class QTabBar;

// The upper pane of the Regression window: the standards and coefficient tables of the calibration
// under five tabs, and the commands that clear the calibration or ask tqMath for the standards'
// intensities and the regression coefficients. It computes nothing itself.
class CRegressionCoeffView : public CView {
    Q_OBJECT
public:
    static constexpr int kTabHeight = 30;
    static constexpr int kBothShownHeight = 180;
    static constexpr int kMinRowHeight = 50;

    explicit CRegressionCoeffView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    // The table's edits are saved at each save broadcast (a measurement's start), which the end of the
    // shell does not send: one still waiting would be lost.
    void KeepAtExit() override;
    // Edits wait in the table for the next save broadcast.
    bool HoldsUnsavedEdits() override;

    CRegressionGrid* Grid() const { return m_grid; }
    QTabBar* Tabs() const { return m_tabs; }
    bool IsTableShown() const { return m_bTableShown; }
    bool IsGraphsShown() const { return m_bGraphsShown; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RegisterMessages();
    void RegisterCommands();
    void OnTabChanged(int tab);
    void OnComboBoxSelChanged(std::int32_t wParam, std::int32_t lParam);
    void RelayoutSplitter();
    void RequestIntensities();
    void RequestCoefficients();
    // An old coefficient file with fewer equations than elements: completed when the operator agrees.
    bool CompleteCoefficients();
    void Request(const char* message, const char* done) const;
    void SelectStandardsAndCompareModes();
    CMeasureBar* MeasureBar() const;

    CRegressionGrid* m_grid = nullptr;
    QTabBar* m_tabs = nullptr;
    bool m_bTableShown = true;
    bool m_bGraphsShown = true;
};
