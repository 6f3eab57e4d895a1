#pragma once

#include "exchange/MessageTable.h"
#include "platform/InMemoryMessageBus.h"
#include "platform/ScriptedPrompt.h"
#include "shell/CMainFrame.h"
#include "shell/CTellarixApp.h"
#include "windows/CWindowTemplates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QThread>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// A started shell on a temporary data folder, with no companion programs beside it, scripted answers,
// no splash wait, and an in-memory bus on which a stand-in server records what the shell announces.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("TELLARIX_FILES", qPrintable(dir.filePath(QStringLiteral("data"))), 1);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        MessageBus::Install(&shellBus);
        for (std::string_view name : {"tqSetShellWndHandleMsg", "tqExitFromShellMsg", "tqSetSpinerEnableMsg"})
            server.Handle(std::string(name), [this, name](std::int32_t w, std::int32_t l) {
                received.emplace_back(std::string(name), w, l);
                return 0;
            });
        app = std::make_unique<CTellarixApp>();
        app->SetProgramFolder(dir.filePath(QStringLiteral("bin")));
        app->SetSplashSeconds(-1);
        CWindowTemplates::Register(*app);
    }

    void TearDown() override
    {
        app.reset();
        MessageBus::Install(nullptr);
        ::unsetenv("TELLARIX_FILES");
    }

    void Start()
    {
        QSignalSpy finished(app.get(), &CTellarixApp::startupFinished);
        ASSERT_EQ(app->InitInstance(), CTellarixApp::Start::Running);
        ASSERT_TRUE(finished.wait(60000));
    }

    CMainFrame* frame() const { return app->MainFrame(); }

    // Runs the event loop until the stand-in server has something; false when nothing came in time.
    bool WaitUntilDelivered(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (Delivered().empty() && t.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return !received.empty();
    }

    // What the stand-in server got so far: (name, wParam, lParam).
    using Received = std::tuple<std::string, std::int32_t, std::int32_t>;
    std::vector<Received> Delivered()
    {
        server.DeliverPosted();
        return received;
    }

    QTemporaryDir dir;
    InMemoryMessageBus shellBus{"Tellarix", 4242};
    InMemoryMessageBus server{shellBus, "tqMath", 4343};
    std::vector<Received> received;
    ScriptedPrompt prompt;
    std::unique_ptr<CTellarixApp> app;
};
