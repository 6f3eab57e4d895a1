#pragma once

#include <memory>

class QPrinter;

// The system's default printer, asked without a dialog, as the shell's printouts use it.
class CDefaultPrinter {
public:
    // nullptr when the system has no default printer (no print service, or no queue).
    static std::unique_ptr<QPrinter> Make();
};
