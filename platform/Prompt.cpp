#include "platform/Prompt.h"

#include <atomic>

namespace {

// The one process-wide hook: questions may come from worker threads.
std::atomic<Prompt*>& Slot()
{
    static std::atomic<Prompt*> slot{nullptr};
    return slot;
}

} // namespace

Prompt* Prompt::Install(Prompt* prompt) { return Slot().exchange(prompt); }

Prompt* Prompt::Installed() { return Slot().load(); }

bool Prompt::Ask(std::string_view text)
{
    Prompt* prompt = Installed();
    return prompt != nullptr && prompt->AskYesNo(text);
}

void Prompt::Error(std::string_view text)
{
    if (Prompt* prompt = Installed())
        prompt->ShowError(text);
}

void Prompt::Info(std::string_view text)
{
    if (Prompt* prompt = Installed())
        prompt->ShowInfo(text);
}

bool Prompt::AskAboutFile(std::string_view text, const std::filesystem::path&, const std::optional<FileIdentity>&)
{
    return AskYesNo(text);
}

bool Prompt::SkipsKept(const std::filesystem::path&, const std::optional<FileIdentity>&) const
{
    return false;
}

bool Prompt::AskFile(std::string_view text, const std::filesystem::path& path, const std::optional<FileIdentity>& judged)
{
    Prompt* prompt = Installed();
    return prompt != nullptr && prompt->AskAboutFile(text, path, judged);
}

bool Prompt::KeptUnchanged(const std::filesystem::path& path, const std::optional<FileIdentity>& judged)
{
    const Prompt* prompt = Installed();
    return prompt != nullptr && prompt->SkipsKept(path, judged);
}
