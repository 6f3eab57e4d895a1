#pragma once

#include <string>

// One element found in a measured spectrum by the identification.
struct CFoundElement {
    int nZ = 0;
    std::string strSymbol;   // from the element table
    double dScore = 0.0;     // element score of the candidate that survived the cleaning
    int nMode = 0;           // measurement mode; filled by the caller
};
