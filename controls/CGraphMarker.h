#pragma once

#include "controls/ColorRef.h"

#include <QString>

#include <cstdint>

class QPainter;
class QRect;

// A marker the spectrum display puts on its plot: a cross with a label above it. The owner keeps
// its data position, sets its pixel position before drawing and picks the marker nearest the
// mouse by Distance.
class CGraphMarker {
public:
    virtual ~CGraphMarker() = default;

    // Draws only when the pixel position lies inside the clip rectangle; black on a printer.
    void Draw(QPainter& painter, const QRect& clip) const;
    void Draw(QPainter& painter, const QRect& clip, bool printing) const;
    // Half the squared pixel distance; 64-bit, so a marker far outside a zoomed plot cannot wrap
    // around and look near.
    std::int64_t Distance(int x, int y) const;

    static bool IsPrinting(const QPainter& painter);

    QString m_sLabel;
    ColorRef m_nColor = 0x7F7F7F;
    ColorRef m_nSelColor = 0xFFFFFF;
    bool m_bSelected = false;
    double m_dX = 3000.0;
    double m_dY = 100.0;
    int m_nSize = 10;
    int m_nPixelX = 10;
    int m_nPixelY = 10;
};
