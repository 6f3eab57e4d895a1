// tqMath: the calculation server. Starts hidden with a tray icon and serves the system's requests
// until the shell's exit message, the tray menu's "Выход" or a confirmed close ends it.
#include "platform/bus/CQtTranslation.h"
#include "server/CServerPrompt.h"
#include "server/CTqMathApp.h"
#include "server/MessageBoxFlags.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tqMath"));
    // Only Exit ends the server: hiding or closing its last window does not.
    QApplication::setQuitOnLastWindowClosed(false);
    // The standard buttons and dialogs speak Russian as the system's own texts do.
    CQtTranslation::Install(qapp);
    // QApplication took the user's locale for the C library: numbers keep their decimal point.
    CQtTranslation::SetLocales();

    CTqMathApp app;
    // Headless end-to-end runs: every box is written to stdout and answered OK, as nobody can click it.
    if (qEnvironmentVariableIsSet("TQMATH_TEST_BOXES"))
        app.SetBoxShower([](const QString& text, const QString&, int) {
            std::printf("box: %s\n", text.toUtf8().constData());
            std::fflush(stdout);
            return MessageBoxResult::Ok;
        });
    // Questions and notices of the calculation core go through the server's box.
    CServerPrompt prompt;
    Prompt::Install(&prompt);
    switch (app.InitInstance()) {
    case CTqMathApp::StartResult::Running:
        break;
    case CTqMathApp::StartResult::SecondCopy:
        return 0;
    case CTqMathApp::StartResult::NoSessionBus:
        std::fprintf(stderr, "tqMath: no D-Bus session bus; no program could reach the server\n");
        return 1;
    case CTqMathApp::StartResult::NoDialog:
        std::fprintf(stderr, "tqMath: the main dialog could not be created\n");
        return 1;
    }
    // The dialog and its data are destroyed with app, after the loop has returned.
    const int nResult = QApplication::exec();
    Prompt::Install(nullptr);
    return nResult;
}
