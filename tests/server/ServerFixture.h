#pragma once

#include "server/CTqMathApp.h"
#include "server/CTqMathDlg.h"
#include "server/ScriptedBox.h"

#include <gtest/gtest.h>

#include <atomic>

// An application object with a scripted box and a recorded quit, and its main dialog created
// (hidden) as start-up creates it, without the bus.
class ServerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.SetBoxShower(box.Shower());
        app.SetQuitFunction([this] { ++nQuits; });
        ASSERT_TRUE(dlg.Create());
    }

    ScriptedBox box;
    std::atomic<int> nQuits{0};
    CTqMathApp app;
    CTqMathDlg dlg;
};
