#pragma once

#include "engine/CDevice.h"

#include <string>

// One request for the concentrations of the current spectrum by the fundamental parameters: its
// input read, its calculation and its results written into the current element list. The spectrum is
// stamped before it is read, and the results go into the list only while the spectrum file holds what
// was read: a spectrum that took its place meanwhile (a measurement started, a set opened or imported)
// would get the replaced one's concentrations beside it.
class CFpRequest {
public:
    enum class Stored { Written, Failed, Replaced };

    // Reads the device description, the current spectrum and the element list. The file that failed and
    // why; empty when all were read.
    std::string Read();
    // Calculates the concentrations of what Read took; what could not be determined and why.
    CDevice::FpResult Calculate();
    // Writes the results; failure gets the file and the cause when Failed.
    Stored Store(std::string& failure);

    CDevice& Device() { return m_device; }

private:
    CDevice m_device;
};
