#pragma once

#include <QColor>

#include <cstdint>

// A colour as the shared files and the old drawing code keep it: 0x00BBGGRR.
// Converted to QColor only where something is drawn.
using ColorRef = std::uint32_t;

constexpr ColorRef MakeColorRef(int red, int green, int blue)
{
    return static_cast<ColorRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}

inline QColor ToQColor(ColorRef colour)
{
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

inline ColorRef FromQColor(const QColor& colour)
{
    return MakeColorRef(colour.red(), colour.green(), colour.blue());
}
