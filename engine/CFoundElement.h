#pragma once

#include <string>

// One element found in a measured spectrum by the identification.
struct CFoundElement {
    int nZ = 0;
    std::string strSymbol;   // from the element table
    double dScore = 0.0;     // significance of its principal series in the identification's fit
    int nMode = 0;           // measurement mode; filled by the caller
};
