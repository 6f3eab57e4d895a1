// The analysis shell.
#include "platform/bus/CQtTranslation.h"
#include "platform/bus/DBusMessageBus.h"
#include "shell/CMainFrame.h"
#include "shell/CShellPrompt.h"
#include "shell/CTellarixApp.h"
#include "shell/CTestScript.h"
#include "windows/CWindowTemplates.h"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tellarix"));
    // Numbers are written and read with a decimal point whatever the user's locale; what the operator
    // reads is Russian.
    CQtTranslation::SetLocales();
    // The standard buttons and dialogs speak Russian as the system's own texts do.
    CQtTranslation::Install(application);
    // Only the confirmed exit ends the program (the splash or a dialog closing must not).
    QApplication::setQuitOnLastWindowClosed(false);

    // Tests drive the program and answer its questions through a script; otherwise real message boxes.
    std::unique_ptr<CTestScript> script = CTestScript::FromEnvironment();
    std::unique_ptr<CShellPrompt> prompt;
    if (!script)
        prompt = std::make_unique<CShellPrompt>();

    // Messages travel over the session bus; without one they stay inside the program.
    DBusMessageBus bus(QStringLiteral("Tellarix"));
    MessageBus::Install(&bus);

    CTellarixApp theApp;
    // The shell knows only its own windows; the calibration, result and device-setup windows join here.
    CWindowTemplates::Register(theApp);
    theApp.SetJoinBus([&bus] { bus.Join(); });
    switch (theApp.InitInstance()) {
    case CTellarixApp::Start::AnotherInstance:
        return 0;
    case CTellarixApp::Start::Failed:
        return 1;
    case CTellarixApp::Start::Running:
        break;
    }
    QObject::connect(theApp.MainFrame(), &CMainFrame::exitConfirmed, &application, &QApplication::quit);
    if (script)
        QObject::connect(&theApp, &CTellarixApp::startupFinished, script.get(),
                         [&] { script->Run(theApp.MainFrame()); });
    const int code = application.exec();
    MessageBus::Install(nullptr);
    return code;
}
