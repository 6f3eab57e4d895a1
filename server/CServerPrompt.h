#pragma once

#include "platform/Prompt.h"

// The prompt tqMath installs for the calculation core: every question and notice of the engine
// and the shared files becomes a box of CTqMathApp::MessageBox, so it is shown on the GUI thread,
// system-modal, and answered Cancel (a question: No) once the program has no main window.
class CServerPrompt : public Prompt {
public:
    bool AskYesNo(std::string_view text) override;
    void ShowError(std::string_view text) override;
    void ShowInfo(std::string_view text) override;
};
