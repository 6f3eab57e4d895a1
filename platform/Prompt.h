#pragma once

#include "platform/LockedFile.h"

#include <filesystem>
#include <optional>
#include <string_view>

// The questions and notices that the core puts to the user (the bad-format question of the shared
// files, the replace question of the archives). Each program installs one implementation; texts are
// UTF-8. With none installed a question is answered No and a notice goes nowhere, so a headless
// caller never loses a file to an unasked question.
class Prompt {
public:
    virtual ~Prompt() = default;
    virtual bool AskYesNo(std::string_view text) = 0;  // true = Yes
    virtual void ShowError(std::string_view text) = 0;
    virtual void ShowInfo(std::string_view text) = 0;

    // The bad-format question of a shared file as it was judged. A prompt may remember the file the
    // user kept and not ask about it again while it is unchanged (SkipsKept); the plain one asks each time.
    virtual bool AskAboutFile(std::string_view text, const std::filesystem::path& path,
                              const std::optional<FileIdentity>& judged);
    virtual bool SkipsKept(const std::filesystem::path& path, const std::optional<FileIdentity>& judged) const;

    // Installs the program's prompt (nullptr removes it); returns the one installed before.
    static Prompt* Install(Prompt* prompt);
    static Prompt* Installed();

    // Through the installed prompt, if any.
    static bool Ask(std::string_view text);
    static void Error(std::string_view text);
    static void Info(std::string_view text);
    static bool AskFile(std::string_view text, const std::filesystem::path& path,
                        const std::optional<FileIdentity>& judged);
    static bool KeptUnchanged(const std::filesystem::path& path, const std::optional<FileIdentity>& judged);
};
