#include "platform/PromptContext.h"

#include "platform/Prompt.h"

#include <utility>

namespace {

// Each thread's innermost context: a question of a worker thread never takes another request's words.
thread_local PromptContext* t_innermost = nullptr;

} // namespace

PromptContext::PromptContext(std::string outcome) : m_outcome(std::move(outcome)), m_outer(t_innermost)
{
    t_innermost = this;
}

PromptContext::~PromptContext()
{
    t_innermost = m_outer;
}

std::string PromptContext::FileQuestion(std::string_view question)
{
    if (!t_innermost)
        return std::string(question);
    t_innermost->m_asked = true;
    return t_innermost->m_outcome + std::string(question);
}

bool PromptContext::InnermostAsked()
{
    return t_innermost && t_innermost->m_asked;
}

void PromptContext::Fail(std::string_view cause) const
{
    if (!m_asked)
        Prompt::Error(Sentence(m_outcome + std::string(cause)));
}

std::string PromptContext::Sentence(std::string text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (!text.empty() && text.back() != '.' && text.back() != '?' && text.back() != '!')
        text += '.';
    return text;
}
