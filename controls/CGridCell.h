#pragma once

#include "controls/ColorRef.h"

#include <QString>
#include <QStringList>

// One cell of the grid: a list of texts of which one is shown (a plain cell has one line,
// a drop-down cell one line per choice), an optional number with its print format, the
// kind of in-place editor and the colours.
struct CGridCell {
    enum EditKind : int { kNoEditor = 0, kEditBox = 2, kDropDown = 3 };

    QStringList lines{QString()};
    int selectedLine = 0;
    bool numeric = false;
    QString format;
    double value = 0.01;
    int editKind = kEditBox;
    ColorRef textColor = 0x000000;
    ColorRef bkColor = 0xFFFFFF;

    QString Text() const { return selectedLine >= 0 && selectedLine < lines.size() ? lines[selectedLine] : QString(); }
};
