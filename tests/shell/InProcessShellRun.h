#pragma once

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "platform/ScriptedPrompt.h"
#include "platform/bus/DBusMessageBus.h"
#include "shell/CServerWatch.h"
#include "shell/CTellarixApp.h"
#include "support/ShellRun.h"
#include "windows/CWindowTemplates.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

// The shell's classes in this test process on the session bus, with the real companions it starts
// (tqMath and the simulated device copied into the temporary bin). The device reads TQDEVICE_* as set
// before StartShell.
class InProcessShellRun : public ShellRun {
protected:
    void StartShell()
    {
        bus = std::make_unique<DBusMessageBus>(QStringLiteral("Tellarix"));
        MessageBus::Install(bus.get());
        app = std::make_unique<CTellarixApp>();
        app->SetProgramFolder(bin);
        app->SetSplashSeconds(-1);
        CWindowTemplates::Register(*app);
        app->SetJoinBus([this] { bus->Join(); });
        QSignalSpy finished(app.get(), &CTellarixApp::startupFinished);
        ASSERT_EQ(app->InitInstance(), CTellarixApp::Start::Running);
        ASSERT_TRUE(finished.wait(60000));
        ASSERT_TRUE(WaitFor([this] { return HasPeer("tqMath") && HasPeer("tqDevice"); }, 60000));
    }

    void TearDown() override
    {
        // The companions end with the shell's exit message; a straggler is ended by its own id.
        if (bus) {
            if (app && app->ServerWatch())
                app->ServerWatch()->Stop();  // the companions end as the shell's exit ends them
            CPostOffice().PostToAll(tqExitFromShellMsg, 0, 0, false, 6);
            WaitFor([this] { return !HasPeer("tqMath") && !HasPeer("tqDevice"); }, 5000);
            for (const BusPeer& peer : bus->Peers())
                if (!peer.self && (peer.program == "tqMath" || peer.program == "tqDevice") && peer.pid > 0)
                    ::kill(static_cast<pid_t>(peer.pid), SIGKILL);
        }
        app.reset();
        MessageBus::Install(nullptr);
        bus.reset();
        ShellRun::TearDown();
        for (const char* name : {"TQDEVICE_SPEED", "TQDEVICE_SEED", "TQDEVICE_LOG", "TQDEVICE_SAMPLE", "TQDEVICE_SAMPLE_FILE",
                                 "TQMATH_TEST_BOXES"})
            ::unsetenv(name);
    }

    bool HasPeer(const std::string& program) const
    {
        for (const BusPeer& peer : bus->Peers())
            if (peer.program == program)
                return true;
        return false;
    }

    ScriptedPrompt prompt;
    std::unique_ptr<DBusMessageBus> bus;
    std::unique_ptr<CTellarixApp> app;
};
