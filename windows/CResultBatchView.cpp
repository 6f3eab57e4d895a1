#include "windows/CResultBatchView.h"

#include "controls/CTextToolBar.h"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CCmdUI.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "shell/CTellarixApp.h"
#include "shell/CommandIds.h"

#include <QSplitter>

namespace {

CMeasureBar* MeasureBar()
{
    CTellarixApp* app = CTellarixApp::Instance();
    CMainFrame* frame = app ? app->MainFrame() : nullptr;
    return frame ? frame->MeasureBarBody() : nullptr;
}

} // namespace

CResultBatchView::CResultBatchView(QWidget* parent) : CView(parent)
{
    for (unsigned msg : {tqShellElementListChangedMsg, tqSaveDataMsg, tqLoadDataMsg, tqMethodSaveMsg})
        BusReceivers::Handle(this, msg, [](std::int32_t, std::int32_t) { return 0; });
    RegisterCommands();
}

CResultBatchView::~CResultBatchView() = default;

int CResultBatchView::IdealHeight(int clientHeight) const
{
    if (!m_bTasksShown)
        return 0;
    return m_bResultsShown ? 1 : clientHeight;
}

void CResultBatchView::RecalcLayout()
{
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    if (!splitter || splitter->count() < 2)
        return;
    const int client = splitter->height();
    const int ideal = IdealHeight(client);
    // A row asked to be smaller than its minimum is not shown, as the splitter lays out its rows.
    const int upper = ideal < kMinRowHeight ? 0 : ideal;
    splitter->setSizes({upper, std::max(0, client - upper)});
}

void CResultBatchView::SetCheck(int id, bool checked) const
{
    CTellarixApp* app = CTellarixApp::Instance();
    CMainFrame* frame = app ? app->MainFrame() : nullptr;
    if (CTextToolBar* toolbar = frame ? frame->ToolBar() : nullptr)
        toolbar->SetChecked(id, checked);
}

void CResultBatchView::PostToAll(unsigned msg, std::int32_t wParam) const
{
    CPostOffice().PostToAll(msg, wParam, 0, false, 15);
}

void CResultBatchView::RegisterCommands()
{
    using namespace ShellCmd;
    CCommandMap& c = Commands();
    c.Add(Results, [this] {
        m_bResultsShown = !m_bResultsShown;
        SetCheck(Results, m_bResultsShown);
        RecalcLayout();
    }, CCommandMap::CheckedWhile([this] { return m_bResultsShown; }));
    c.Add(Tasks, [this] {
        m_bTasksShown = !m_bTasksShown;
        SetCheck(Tasks, m_bTasksShown);
        RecalcLayout();
    }, CCommandMap::CheckedWhile([this] { return m_bTasksShown; }));
    // The window's measurement is the task series; a single measurement comes from the pop-up. As in
    // every window, a start is usable while the bar is idle, and a stop always (the device may measure
    // whatever the shell believes).
    const auto idle = [] {
        const CMeasureBar* bar = MeasureBar();
        return bar && !bar->IsBusy();
    };
    c.Add({Start, TaskRun}, [] {
        if (CMeasureBar* bar = MeasureBar())
            bar->StartTaskMeasure();
    }, CCommandMap::EnabledWhile(idle));
    c.Add(MeasureOnce, [] {
        if (CMeasureBar* bar = MeasureBar())
            bar->StartMeasure();
    }, CCommandMap::EnabledWhile(idle));
    // The stop asks first, as in the Analysis window: the device may be in the middle of a spectrum.
    c.Add({Stop, StopMeasure}, [] {
        if (CMainFrame::AskYesNoDefYes("Остановить измерение?"))
            if (CMeasureBar* bar = MeasureBar())
                bar->StopMeasure();
    });
    c.Add(TubeOn, [this] { PostToAll(tqSetTubePowerMsg, 1); });
    c.Add(TubeOff, [this] { PostToAll(tqSetTubePowerMsg, 0); });
    c.Add(HeliumOn, [this] {
        if (CMainFrame::AskYesNoDefYes("Включить гелий?"))
            PostToAll(tqSetHeliumValveMsg, 1);
    });
    c.Add(HeliumOff, [this] {
        if (CMainFrame::AskYesNoDefYes("Выключить гелий?"))
            PostToAll(tqSetHeliumValveMsg, 0);
    });
}
