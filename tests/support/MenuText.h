#pragma once

#include <QString>

// A menu's or a button's text as the user reads it: without the marks (&) of its keyboard mnemonic.
inline QString WithoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}
