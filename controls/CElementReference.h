#pragma once

#include "controls/ColorRef.h"

#include <string_view>

// Constant data of the element table: category colour, atomic weight, density and the recommended
// measurement conditions of each series, indexed by atomic number 1..99.
class CElementReference {
public:
    // Category 1..5 of a symbol (case-insensitive), 0 for a symbol that is not among the 99.
    static int Category(std::string_view symbol);
    // The cell colour of the symbol's category; grey without one.
    static ColorRef CategoryColor(std::string_view symbol);
    // g/mol; 0 outside 1..99.
    static double AtomicWeight(int nZ);
    // g/cm3, gases at normal conditions; 0 outside 1..99.
    static double Density(int nZ);
    // Series 0 (K), 1 (L), 2 (M); empty when none is recommended or the arguments are out of range.
    static std::string_view Conditions(int nZ, int nSeries);
};
