#include "shell/CStoredName.h"

#include "platform/Cp1251.h"
#include "shell/CShellPrompt.h"

std::string CStoredName::Refusal(std::string_view what, std::string_view utf8)
{
    const std::string lacking = Cp1251::Lacking(utf8);
    if (lacking.empty())
        return {};
    return "в " + std::string(what) + " \"" + std::string(utf8) + "\" есть знак \"" + lacking
        + "\", которого нет в кодировке имён Windows-1251 (он был бы сохранён как \"?\")";
}

bool CStoredName::Refused(std::string_view undone, std::string_view what, std::string_view utf8)
{
    const std::string why = Refusal(what, utf8);
    if (!why.empty())
        CShellPrompt::ShowInstalled(std::string(undone) + ": " + why + ".", CShellPrompt::Icon::Error);
    return !why.empty();
}
