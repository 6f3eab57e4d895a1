#include "controls/CGraphicSeries.h"

#include <algorithm>
#include <cmath>

void CGraphicSeries::RecomputeBounds()
{
    minX = minY = 1e10;
    maxX = maxY = -1e10;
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
