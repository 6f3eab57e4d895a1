#include "windows/CWindowTemplates.h"

#include "shell/CMainFrame.h"
#include "shell/CTellarixApp.h"
#include "shell/CommandIds.h"
#include "windows/CDeviceParametersDlg.h"
#include "windows/CRegressionCoeffView.h"
#include "windows/CRegressionSplitterFrame.h"
#include "windows/CResultBatchView.h"
#include "windows/CResultSplitterFrame.h"
#include "windows/CSpectrumColorDlg.h"

void CWindowTemplates::Register(CTellarixApp& app)
{
    app.AddDocTemplate(ShellTemplate::Result, QStringLiteral("\nРезультат\nРезультат\n\n\nTellarix.Document\nTellar Document"),
                       [] { return new CResultSplitterFrame; },
                       [](QWidget* parent) -> CView* { return new CResultBatchView(parent); });
    app.AddDocTemplate(ShellTemplate::Regression, QStringLiteral("\nРегрессия\nРегрессия\n\n\nTellarix.Document\nTellar Document"),
                       [] { return new CRegressionSplitterFrame; },
                       [](QWidget* parent) -> CView* { return new CRegressionCoeffView(parent); });
    // The sheet tells the other programs itself, once every page is saved.
    app.SetFrameCommand(ShellCmd::DeviceParameters,
                        [](CMainFrame* frame) { CDeviceParametersDlg::Open(frame, &CMainFrame::AskYesNo); });
    // The spectrum colours are one set for every window: the frame opens their dialog.
    app.SetFrameCommand(ShellCmd::SpectrumColor, [](CMainFrame* frame) {
        CSpectrumColorDlg dlg(frame);
        dlg.exec();
    });
}
