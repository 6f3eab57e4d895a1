#pragma once

#include "controls/CGraphicPoint.h"
#include "controls/ColorRef.h"

#include <QString>

#include <limits>
#include <vector>

// One series of a graph: its points, drawn as a polyline (style 0) or as crosses (style 1), and
// the bounds of its finite points (inverted, +inf / -inf, while it has none).
struct CGraphicSeries {
    enum Style : int { kPolyline = 0, kMarkedPoints = 1 };

    std::vector<CGraphicPoint> points;
    ColorRef colour = 0;
    int style = kPolyline;
    QString name;
    double minX = std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity();
    double maxX = -std::numeric_limits<double>::infinity();
    double maxY = -std::numeric_limits<double>::infinity();

    void RecomputeBounds();
    bool HasBounds() const { return minX <= maxX && minY <= maxY; }
};
