#pragma once

// One point of a graph series, in the owner's data units.
struct CGraphicPoint {
    double x = 0.0;
    double y = 0.0;
};
