#include "ShellFixture.h"

#include "shell/CommandIds.h"

#include "controls/CEsp.h"
#include "shell/CAnalyzeSpectrumView.h"
#include "shell/CShellPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

const std::string kExitQuestion = "Вы действительно хотите выйти из программы?";

TEST_F(ShellFixture, ExitAnsweredNoKeepsTheShellRunning)
{
    Start();
    QSignalSpy exit(frame(), &CMainFrame::exitConfirmed);
    prompt.Answer(false);
    EXPECT_TRUE(frame()->runCommand(ShellCmd::AppExit));
    EXPECT_EQ(prompt.Questions(), std::vector<std::string>{kExitQuestion});
    EXPECT_FALSE(frame()->IsClosing());
    // Timers fire in the order they fall due: had the answer started the frame's half-second wait, it
    // would end before this longer one started after it, however late the loop gets to both.
    QTimer later;
    later.setSingleShot(true);
    QSignalSpy laterFired(&later, &QTimer::timeout);
    later.start(700);
    ASSERT_TRUE(laterFired.wait(60000));
    EXPECT_EQ(exit.count(), 0);
    EXPECT_TRUE(frame()->isVisible());
    for (const Received& r : Delivered())
        EXPECT_NE(std::get<0>(r), "tqExitFromShellMsg") << "No sends nothing";
}

TEST_F(ShellFixture, ExitAnsweredYesWaitsHalfASecondAndIgnoresASecondClose)
{
    Start();
    QSignalSpy exit(frame(), &CMainFrame::exitConfirmed);
    prompt.Answer(true);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(frame()->close()); // the close waits for the others to hear of it
    EXPECT_TRUE(frame()->IsClosing());
    EXPECT_TRUE(frame()->isVisible());
    frame()->close(); // ignored: no second question
    EXPECT_EQ(prompt.Questions().size(), 1u);
    // The others hear of it at once, before the wait is over.
    EXPECT_EQ(Delivered().back(), Received("tqExitFromShellMsg", 0, 0));
    ASSERT_TRUE(exit.wait(60000));
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_EQ(exit.count(), 1);
    EXPECT_FALSE(frame()->isVisible());
}

// What the windows keep at closing is written once the exit is answered, while the shell can still say
// what failed: links stand for the conditions and the marks files, and their targets stay as they were.
TEST_F(ShellFixture, WhatTheWindowsKeepAtExitIsSaidWhenItCannotBeWritten)
{
    Start();
    const std::filesystem::path data = dir.filePath(QStringLiteral("data")).toStdString();
    const std::filesystem::path outside = dir.filePath(QStringLiteral("outside")).toStdString();
    std::ofstream(outside, std::ios::binary) << "outside";
    for (const char* name : {"CMeasureConditionsFileArray.sav", "CKlmFileArray.sav"}) {
        std::filesystem::remove(data / name);
        std::filesystem::create_symlink(outside, data / name);
    }
    auto* view = frame()->findChild<CAnalyzeSpectrumView*>();
    ASSERT_NE(view, nullptr);
    view->Display()->ToggleKlmElement("Fe");
    QSignalSpy exit(frame(), &CMainFrame::exitConfirmed);
    prompt.Answer(true);
    frame()->close();
    const auto said = [this](const std::string& start) {
        int n = 0;
        for (const std::string& notice : prompt.Notices())
            n += notice.rfind(start, 0) == 0 ? 1 : 0;
        return n;
    };
    // Said before the others are told and the wait begins.
    EXPECT_EQ(said("Условия измерения не сохранены. CMeasureConditionsFileArray.sav: "), 1);
    EXPECT_EQ(said("Отметки линий элементов не сохранены: CKlmFileArray.sav: "), 1);
    ASSERT_TRUE(exit.wait(30000));
    app.reset();  // the windows' destructors say nothing more
    EXPECT_EQ(said("Условия измерения не сохранены."), 1);
    EXPECT_EQ(said("Отметки линий элементов не сохранены:"), 1);
    std::ifstream in(outside, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "outside");
}

TEST_F(ShellFixture, QuestionsHaveTheirDefaultAnswerWhenNothingIsScripted)
{
    Start();
    // The scripted prompt answers No once its script runs out, as the shell's boxes do on Escape.
    EXPECT_FALSE(CMainFrame::AskYesNo("Стереть?"));
    EXPECT_FALSE(CMainFrame::AskYesNoDefYes("Вычислить концентрации?"));
    prompt.Answer(true);
    EXPECT_TRUE(CMainFrame::AskYesNoDefYes("Вычислить концентрации?"));
    EXPECT_EQ(prompt.Questions().back(), "Вычислить концентрации?");
}

} // namespace

namespace {

// The shell's boxes as the user sees them: caption, icon and default button of each question.
TEST_F(ShellFixture, ShellBoxesCarryTheirIconAndDefaultButton)
{
    Start();
    CShellPrompt boxes; // in place of the scripted answers while it lives
    boxes.SetOwner(frame());
    struct Seen {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    };
    auto answerNextBox = [](Seen& seen) {
        QTimer::singleShot(0, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = {box->windowTitle(), box->text(), box->icon(), box->standardButton(box->defaultButton())};
            box->button(QMessageBox::Yes)->click();
        });
    };
    Seen seen;
    answerNextBox(seen);
    EXPECT_TRUE(CMainFrame::AskYesNo("Стереть?"));
    EXPECT_EQ(seen.caption, QStringLiteral("Tellarix"));
    EXPECT_EQ(seen.text, QStringLiteral("Стереть?"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.defaultButton, QMessageBox::No);

    answerNextBox(seen);
    EXPECT_TRUE(CMainFrame::AskYesNoDefYes("Вычислить концентрации?"));
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);

    // The exit question has no icon.
    QSignalSpy exit(frame(), &CMainFrame::exitConfirmed);
    answerNextBox(seen);
    frame()->close();
    EXPECT_EQ(seen.text, QString::fromStdString(kExitQuestion));
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_TRUE(exit.wait(60000));
}

} // namespace
