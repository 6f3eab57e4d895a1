#pragma once

#include <QString>

// A region of interest of the spectrum display: a channel range of one measurement mode.
struct CSpectrumRoi {
    QString name;
    double lowerEnergy = 0.0;  // keV; 0 when the region was given by energies (the display works on channels)
    int lowerChannel = 0;      // inclusive
    int lowerPixel = -1;
    double upperEnergy = 0.0;  // keV
    int upperChannel = 0;      // inclusive for colouring
    int upperPixel = -1;
    int mode = 0;              // measurement mode (tab) the region belongs to
};
