#include "platform/ScriptedPrompt.h"

ScriptedPrompt::ScriptedPrompt(std::deque<bool> answers)
    : m_answers(std::move(answers))
{
    m_previous = Prompt::Install(this);
}

ScriptedPrompt::~ScriptedPrompt() { Prompt::Install(m_previous); }

bool ScriptedPrompt::AskYesNo(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    m_questions.emplace_back(text);
    if (m_answers.empty())
        return false;
    const bool yes = m_answers.front();
    m_answers.pop_front();
    return yes;
}

void ScriptedPrompt::ShowError(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    m_notices.emplace_back(text);
}

void ScriptedPrompt::ShowInfo(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    m_notices.emplace_back(text);
}

void ScriptedPrompt::Answer(bool yes)
{
    std::lock_guard lock(m_mutex);
    m_answers.push_back(yes);
}

std::vector<std::string> ScriptedPrompt::Questions() const
{
    std::lock_guard lock(m_mutex);
    return m_questions;
}

std::vector<std::string> ScriptedPrompt::Notices() const
{
    std::lock_guard lock(m_mutex);
    return m_notices;
}
