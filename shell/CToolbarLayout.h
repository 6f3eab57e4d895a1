#pragma once

#include <span>

// What the main toolbar shows while a window is forward: the window's own view button checked, and
// which of the buttons that change with the window are shown. Whether a shown button is usable is
// not part of it: the command's handler says so, as for a menu item.
struct CToolbarLayout {
    struct Button {
        int id;
        bool shown;
    };
    int viewButton = 0; // 0: the window leaves the toolbar as it is
    std::span<const Button> buttons;
};
