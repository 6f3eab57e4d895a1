#pragma once

#include <cmath>

// A value that came out infinite or undefined (an empty fit, a damaged file) counts as none.
inline double Finite(double v) { return std::isfinite(v) ? v : 0.0; }
