#pragma once

#include <string>
#include <string_view>

// What a request on this thread is doing, for the user's sake: a damaged file asked about while it
// runs is asked about with the request's outcome first ("Концентрации не вычислены. Неправильный
// формат файла ... Удалить файл?"), and the request's own failure is then not said a second time.
// Contexts nest; the innermost one of the thread speaks. Without one, texts pass unchanged.
class PromptContext {
public:
    explicit PromptContext(std::string outcome);
    ~PromptContext();
    PromptContext(const PromptContext&) = delete;
    PromptContext& operator=(const PromptContext&) = delete;

    // A shared file's bad-format question as the user is to read it, noted as asked.
    static std::string FileQuestion(std::string_view question);
    // The request's failure, its outcome first, as an error box ending as a sentence: said unless a
    // file question of the same request has said it.
    void Fail(std::string_view cause) const;
    bool Asked() const { return m_asked; }
    // Whether this thread's innermost context has asked a file question: for a failure said deeper down.
    static bool InnermostAsked();

    static std::string Sentence(std::string text);  // a closing full stop where none ends it

private:
    std::string m_outcome;
    bool m_asked = false;
    PromptContext* m_outer = nullptr;
};
