#pragma once

// One item of a window's menu bar: the path of menu texts it sits in, joined by '/' ("&Файл/Новый"),
// the command it runs (its text is the command's, CCommandTexts) and, where it has one, its key in
// portable text ("Ctrl+P"). Id 0 is a separator. text names the item where a window calls the command
// otherwise than the other menus do. A window kind lists its menu bar as an array of these beside its
// command handlers.
struct CMenuEntry {
    const char* menu;
    int id;
    const char* shortcut = nullptr;
    const char* text = nullptr;
};
