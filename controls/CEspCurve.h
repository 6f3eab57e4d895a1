#pragma once

#include "controls/ColorRef.h"

#include <QString>

#include <cstdint>
#include <vector>

// One curve of the spectrum display: a spectrum or the contour of one measurement mode.
struct CEspCurve {
    std::vector<double> values;  // counts per channel
    QString name = QStringLiteral("NoName");
    std::int32_t flag = 0;  // 1 for the first curve appended by AddSpectrum
    ColorRef colour = MakeColorRef(255, 255, 255);
};
