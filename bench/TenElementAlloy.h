#pragma once

#include <vector>

// The alloy the fundamental-parameters benchmarks analyse: a steel with Ti, V, Co, Cu, Mo and W. Each
// analyte's window (Ka, W La) is measured under the condition that excites it best: mode 0 at 40 kV
// for Mo and the heavy lines, mode 1 at 25 kV for the iron group, mode 2 at 12 kV in vacuum for Ti and V.
struct TenElementAlloy {
    int z;
    double dFraction;      // mass fraction
    double dLow, dHigh;    // keV
    int nMode;

    static const std::vector<TenElementAlloy>& Analytes()
    {
        static const std::vector<TenElementAlloy> analytes{
            {22, 0.02, 4.36, 4.66, 2}, {23, 0.01, 4.80, 5.10, 2}, {24, 0.18, 5.26, 5.56, 1}, {25, 0.02, 5.75, 6.05, 1},
            {26, 0.60, 6.25, 6.55, 1}, {27, 0.01, 6.78, 7.08, 1}, {28, 0.10, 7.33, 7.63, 1}, {29, 0.02, 7.90, 8.20, 0},
            {42, 0.03, 17.3, 17.6, 0}, {74, 0.01, 8.25, 8.55, 0}};
        return analytes;
    }
};
