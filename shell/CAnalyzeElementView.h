#pragma once

#include "shell/CMainFrame.h"
#include "shell/CView.h"

#include <QPointer>

#include <cstdint>
#include <string>

class CElementGrid;
class CElementTableCtrl;
class CEsp;
class CTaskGrid;
class QTabBar;

// The upper pane of the Analysis window: the element table, the element list and the task list under
// one tab row. It is the message hub of the element list and carries the commands that ask the server
// for peak search, spectrum models and optimal conditions.
class CAnalyzeElementView : public CView {
    Q_OBJECT
public:
    static constexpr int kTabHeight = 30;
    static constexpr int kTopRowHeight = 250;
    static constexpr int kTopRowMinimum = 50;

    enum Tab { kTabTable = 0, kTabList = 1, kTabTasks = 2 };

    explicit CAnalyzeElementView(QWidget* parent = nullptr);

    void OnInitialUpdate() override;

    CElementGrid* ElementGrid() const { return m_pGrid; }
    CElementTableCtrl* ElementTable() const { return m_pTable; }
    CTaskGrid* TaskList() const { return m_pTasks; }
    QTabBar* Tabs() const { return m_pTabs; }
    CMainFrame* MainWindow() const { return m_pMainWindow.data(); }
    void SelectTab(int tab);
    // The tab row as high as the style draws a tab, never lower than kTabHeight.
    int TabHeight() const;
    // The upper row: kTopRowHeight, or what the tabs and the table's nine rows need.
    int TopRowHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void RegisterMessages();
    void RegisterCommands();
    // The spectrum display of the lower pane, when that pane has one.
    CEsp* FindDisplay() const;
    void AttachDisplay();
    void AskModel(const char* question, bool defaultNo, const char* request, const char* changed);
    void RequestOptimalConditions();
    void OnOptimalConditionsDone(std::int32_t answer);
    // Why the server's answer brought no modes (a failed job, or a method left without modes); empty
    // when the method holds the proposed modes.
    static std::string OptimalConditionsMissing(std::int32_t answer);
    void PeriodicTableSelection();
    void OpenTaskList();
    void SaveTaskList();
    void WriteHtmlReport();
    void LayOutChildren(int cx, int cy);
    // Gives the upper row of the splitter TopRowHeight(); onlyShrink leaves a lower row as it is.
    void FitTopRow(bool onlyShrink);

    QTabBar* m_pTabs = nullptr;
    CElementTableCtrl* m_pTable = nullptr;
    CElementGrid* m_pGrid = nullptr;
    CTaskGrid* m_pTasks = nullptr;
    QPointer<CMainFrame> m_pMainWindow;
};
