#pragma once

#include <array>
#include <cmath>
#include <cstddef>

// Photoelectric cross section of silicon (cm²/g) against photon energy (keV), from the XCOM tables of
// NIST, on both sides of the K edge (1.8389 keV). A detector crystal records a photon at its full
// energy when it is photoabsorbed; scatter moves a photon but mostly lets it leave the thin crystal.
namespace SiliconPhotoabsorption {

inline constexpr double kKEdgeKeV = 1.8389;

struct Point {
    double energyKeV;
    double crossSection;   // cm²/g
};

inline constexpr std::array<Point, 6> kBelowEdge{{
    {1.000, 1567.4}, {1.200, 965.25}, {1.400, 640.65}, {1.600, 447.73}, {1.800, 325.41}, {1.8389, 307.51},
}};

inline constexpr std::array<Point, 19> kAboveEdge{{
    {1.8389, 3187.9}, {2.000, 2774.6}, {2.500, 1633.9}, {3.000, 976.7}, {4.000, 451.36}, {5.000, 243.8},
    {6.000, 145.85}, {8.000, 63.791}, {10.000, 33.15}, {12.000, 19.28}, {15.000, 9.8485}, {20.000, 4.0891},
    {25.000, 2.0507}, {30.000, 1.1608}, {40.000, 0.46867}, {50.000, 0.23073}, {60.000, 0.12885},
    {80.000, 0.051207}, {100.000, 0.024978},
}};

// Log-log interpolation in the table of the side of the K edge the energy lies on; the power law of
// photoabsorption continues beyond the table's ends.
template <std::size_t N>
double LogLog(const std::array<Point, N>& table, double e)
{
    std::size_t i = 1;
    while (i + 1 < N && table[i].energyKeV < e)
        ++i;
    const Point& a = table[i - 1];
    const Point& b = table[i];
    const double slope = std::log(b.crossSection / a.crossSection) / std::log(b.energyKeV / a.energyKeV);
    return a.crossSection * std::exp(slope * std::log(e / a.energyKeV));
}

// cm²/g at e keV; an energy at the edge counts as below it; 0 for an energy not above 0.
inline double CrossSection(double e)
{
    if (!(e > 0.0))
        return 0.0;
    return e <= kKEdgeKeV ? LogLog(kBelowEdge, e) : LogLog(kAboveEdge, e);
}

}  // namespace SiliconPhotoabsorption
