#pragma once

#include "platform/KeptBadFiles.h"
#include "platform/Prompt.h"

#include <QPointer>
#include <QWidget>

// The shell's message boxes: caption "Tellarix", owned by the main window when there is one, shown
// on the GUI thread whichever thread asks. Beside the plain questions of the core it keeps the icon
// and the default button that the shell's own questions choose.
class CShellPrompt : public Prompt {
public:
    enum class Icon { None, Question, Exclamation, Error, Information };

    CShellPrompt();
    ~CShellPrompt() override;
    CShellPrompt(const CShellPrompt&) = delete;
    CShellPrompt& operator=(const CShellPrompt&) = delete;

    void SetOwner(QWidget* owner) { m_owner = owner; }

    bool AskYesNo(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void ShowInfo(std::string_view text) override;
    // A damaged file the user kept is asked about once, not by every window that reads it.
    bool AskAboutFile(std::string_view text, const std::filesystem::path& path,
                      const std::optional<FileIdentity>& judged) override;
    bool SkipsKept(const std::filesystem::path& path, const std::optional<FileIdentity>& judged) const override;

    bool Ask(std::string_view text, Icon icon, bool defaultYes);
    void Show(std::string_view text, Icon icon);

    // Through the installed prompt: the shell's own when installed, else the plain interface (tests
    // install a scripted one; none installed answers No).
    static bool AskInstalled(std::string_view text, Icon icon, bool defaultYes);
    static void ShowInstalled(std::string_view text, Icon icon);

private:
    int Run(std::string_view text, Icon icon, bool question, bool defaultYes);

    QPointer<QWidget> m_owner;
    Prompt* m_previous = nullptr;
    KeptBadFiles m_kept;
};
