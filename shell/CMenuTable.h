#pragma once

#include "shell/CMenuEntry.h"

#include <initializer_list>
#include <span>
#include <vector>

// A window's menu bar built from its own sections and the menus every window shares. Items are
// merged into menus by their texts, so a section may add to a menu an earlier one opened; menus keep
// the order in which they first appear.
class CMenuTable {
public:
    static std::vector<CMenuEntry> Compose(std::initializer_list<std::span<const CMenuEntry>> sections);

    // "Файл" from "Экспорт..." to "Выход".
    static std::span<const CMenuEntry> FileTail();
    // "Вид": the three standing windows and the measurement bar.
    static std::span<const CMenuEntry> ViewHead();
    // "Справка".
    static std::span<const CMenuEntry> HelpMenu();
};
