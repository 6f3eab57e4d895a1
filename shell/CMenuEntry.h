#pragma once

// One item of a window's menu bar: its path of menu texts joined by '/' ("&Файл/Новый/Спектр") and
// the command it runs. A path whose last text is "-" is a separator (id 0). A window kind lists its
// menu bar as an array of these beside its command handlers.
struct CMenuEntry {
    const char* path;
    int id;
};
