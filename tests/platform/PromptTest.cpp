/*
 * Checks the static prompt with none installed, where every question answers no, and with a
 * scripted prompt that answers from its list, then no, and records questions and notices.
 */
#include "platform/Prompt.h"
#include "platform/ScriptedPrompt.h"

#include <gtest/gtest.h>

TEST(Prompt, NoneInstalledAnswersNo)
{
    ASSERT_EQ(Prompt::Installed(), nullptr);
    EXPECT_FALSE(Prompt::Ask("Удалить файл?"));
    Prompt::Error("nowhere");  // goes nowhere, must not crash
}

TEST(Prompt, ScriptedAnswersInOrderThenNoAndUninstallsItself)
{
    {
        ScriptedPrompt prompt({true, false});
        EXPECT_TRUE(Prompt::Ask("q1"));
        EXPECT_FALSE(Prompt::Ask("q2"));
        EXPECT_FALSE(Prompt::Ask("q3"));
        Prompt::Info("done");
        EXPECT_EQ(prompt.Questions(), (std::vector<std::string>{"q1", "q2", "q3"}));
        EXPECT_EQ(prompt.Notices(), std::vector<std::string>{"done"});
    }
    // Once the scripted prompt leaves scope, no prompt is installed again.
    EXPECT_EQ(Prompt::Installed(), nullptr);
}
