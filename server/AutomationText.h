#pragma once

#include "platform/Cp1251.h"

#include <QString>

#include <optional>
#include <string>

// Texts of automation calls arrive as Unicode and are used as CP1251 bytes; a text with a character
// the code page lacks names nothing that is stored, so the call refuses it.
inline std::optional<std::string> ToCp1251(const QString& text)
{
    const std::string utf8 = text.toStdString();
    std::string bytes = Cp1251::FromUtf8(utf8);
    if (Cp1251::ToUtf8(bytes) != utf8)
        return std::nullopt;
    return bytes;
}
