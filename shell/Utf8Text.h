#pragma once

#include <QString>

// The programs' Russian texts are written in the sources as UTF-8.
inline QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}
