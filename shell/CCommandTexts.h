#pragma once

// The texts of the commands as their menu items read: a command shown in a window's menu bar and in a
// toolbar button's drop-down menu reads alike in both, from this one table.
class CCommandTexts {
public:
    // The command's item text (UTF-8); nullptr for a command that no menu shows.
    static const char* Text(int id);
};
