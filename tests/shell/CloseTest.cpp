#include "ShellFixture.h"

#include "shell/CommandIds.h"

#include <QElapsedTimer>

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
    EXPECT_FALSE(exit.wait(700));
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
    ASSERT_TRUE(exit.wait(2000));
    EXPECT_GE(clock.elapsed(), 450);
    EXPECT_EQ(exit.count(), 1);
    EXPECT_FALSE(frame()->isVisible());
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
