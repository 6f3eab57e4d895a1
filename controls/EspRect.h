#pragma once

#include <QRect>

// A rectangle with exclusive right and bottom edges, as the display's layout arithmetic counts
// them (QRect::right() is inclusive, so geometry is kept here and converted at the drawing edge).
struct EspRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
    static EspRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    bool operator==(const EspRect&) const = default;
};
