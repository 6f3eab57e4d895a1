/*
 * Turns each prompt of the calculation core into a box of CTqMathApp::MessageBox: the UTF-8 text
 * becomes a QString with an empty caption, and each method picks buttons and icon.
 */
#include "server/CServerPrompt.h"

#include "server/CTqMathApp.h"
#include "server/MessageBoxFlags.h"

namespace {
int Box(std::string_view text, int type)
{
    CTqMathApp* app = CTqMathApp::Instance();
    // With no application object every box counts as Cancel, so AskYesNo returns false.
    if (!app)
        return MessageBoxResult::Cancel;
    return app->MessageBox(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QString(), type);
}
}

bool CServerPrompt::AskYesNo(std::string_view text)
{
    return Box(text, MessageBoxType::YesNo | MessageBoxType::IconQuestion) == MessageBoxResult::Yes;
}

void CServerPrompt::ShowError(std::string_view text)
{
    Box(text, MessageBoxType::Ok | MessageBoxType::IconError);
}

void CServerPrompt::ShowInfo(std::string_view text)
{
    Box(text, MessageBoxType::Ok | MessageBoxType::IconInformation);
}
