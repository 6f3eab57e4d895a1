#pragma once

// One item of a window's menu bar: its path of menu texts joined by '/' ("&Файл/Новый/Спектр"), the
// command it runs and, where it has one, its key in portable text ("Ctrl+P"). A path whose last text
// is "-" is a separator (id 0). A window kind lists its menu bar as an array of these beside its
// command handlers.
struct CMenuEntry {
    const char* path;
    int id;
    const char* shortcut = nullptr;
};
