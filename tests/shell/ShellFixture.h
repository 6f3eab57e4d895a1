#pragma once

#include "platform/ScriptedPrompt.h"
#include "shell/CMainFrame.h"
#include "shell/CTellarixApp.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// A started shell on a temporary data folder, with no companion programs beside it, scripted answers
// and no splash wait.
class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("TELLARIX_FILES", qPrintable(dir.filePath(QStringLiteral("data"))), 1);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
        app = std::make_unique<CTellarixApp>();
        app->SetProgramFolder(dir.filePath(QStringLiteral("bin")));
        app->SetSplashSeconds(-1);
    }

    void TearDown() override
    {
        app.reset();
        ::unsetenv("TELLARIX_FILES");
    }

    void Start()
    {
        QSignalSpy finished(app.get(), &CTellarixApp::startupFinished);
        ASSERT_EQ(app->InitInstance(), CTellarixApp::Start::Running);
        ASSERT_TRUE(finished.wait(3000));
    }

    CMainFrame* frame() const { return app->MainFrame(); }

    QTemporaryDir dir;
    ScriptedPrompt prompt;
    std::unique_ptr<CTellarixApp> app;
};
