#pragma once

#include "controls/CGraphicPoint.h"
#include "controls/ColorRef.h"

#include <QString>

#include <vector>

// One series of a graph: its points, drawn as a polyline (style 0) or as crosses (style 1), and
// the bounds of its finite points (inverted, 1e10 / -1e10, while it has none).
struct CGraphicSeries {
    enum Style : int { kPolyline = 0, kMarkedPoints = 1 };

    std::vector<CGraphicPoint> points;
    ColorRef colour = 0;
    int style = kPolyline;
    QString name;
    double minX = 1e10;
    double minY = 1e10;
    double maxX = -1e10;
    double maxY = -1e10;

    void RecomputeBounds();
    bool HasBounds() const { return minX <= maxX && minY <= maxY; }
};
