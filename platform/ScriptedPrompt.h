#pragma once

#include "platform/Prompt.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

// A prompt for tests: answers questions from a script (No once the script runs out), records every
// text it was given, and is installed for as long as it lives.
class ScriptedPrompt : public Prompt {
public:
    explicit ScriptedPrompt(std::deque<bool> answers = {});
    ~ScriptedPrompt() override;
    ScriptedPrompt(const ScriptedPrompt&) = delete;
    ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;

    bool AskYesNo(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void ShowInfo(std::string_view text) override;

    void Answer(bool yes);  // appends one answer to the script
    std::vector<std::string> Questions() const;
    std::vector<std::string> Notices() const;

private:
    mutable std::mutex m_mutex;
    std::deque<bool> m_answers;
    std::vector<std::string> m_questions;
    std::vector<std::string> m_notices;
    Prompt* m_previous = nullptr;
};
