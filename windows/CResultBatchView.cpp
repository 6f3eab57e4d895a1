#include "windows/CResultBatchView.h"

#include "controls/CTextToolBar.h"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CCmdUI.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "shell/CTellarixApp.h"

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

bool CResultBatchView::OnCommand(int id)
{
    switch (id) {
    case kShowResults:
        m_bResultsShown = !m_bResultsShown;
        SetCheck(id, m_bResultsShown);
        RecalcLayout();
        return true;
    case kShowTasks:
        m_bTasksShown = !m_bTasksShown;
        SetCheck(id, m_bTasksShown);
        RecalcLayout();
        return true;
    case kStartSeries:
    case kStartTasks:
        if (CMeasureBar* bar = MeasureBar())
            bar->StartTaskMeasure();
        return true;
    case kStartSingle:
        if (CMeasureBar* bar = MeasureBar())
            bar->StartMeasure();
        return true;
    case kStop:
    case kStopPopup:
        if (CMeasureBar* bar = MeasureBar())
            bar->StopMeasure();
        return true;
    case kTubeOn:
    case kTubeOff:
        PostToAll(tqSetTubePowerMsg, id == kTubeOn ? 1 : 0);
        return true;
    case kHeliumOn:
        if (CMainFrame::AskYesNoDefYes("Включить гелий?"))
            PostToAll(tqSetHeliumValveMsg, 1);
        return true;
    case kHeliumOff:
        if (CMainFrame::AskYesNoDefYes("Выключить гелий?"))
            PostToAll(tqSetHeliumValveMsg, 0);
        return true;
    default:
        return false;
    }
}

bool CResultBatchView::OnUpdateCommand(int id, CCmdUI& ui)
{
    switch (id) {
    case kShowResults:
        ui.SetCheck(m_bResultsShown);
        return true;
    case kShowTasks:
        ui.SetCheck(m_bTasksShown);
        return true;
    case kStartSeries:
    case kStartTasks:
    case kStartSingle:
    case kStop:
    case kStopPopup:
    case kTubeOn:
    case kTubeOff:
    case kHeliumOn:
    case kHeliumOff:
        ui.Enable();
        return true;
    default:
        return false;
    }
}
