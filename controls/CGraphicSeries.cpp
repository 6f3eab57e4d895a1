#include "controls/CGraphicSeries.h"

#include <algorithm>
#include <cmath>
#include <limits>

void CGraphicSeries::RecomputeBounds()
{
    // Not a large number: data beyond it would be bounded by the sentinel.
    minX = minY = std::numeric_limits<double>::infinity();
    maxX = maxY = -minX;
    for (const CGraphicPoint& p : points) {
        // A point with no finite position cannot be placed; it must not stretch the window.
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
}
