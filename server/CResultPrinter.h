#pragma once

#include "physics/CElement.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A short result report printed straight to the parallel printer as plain text: a date line with the
// probe and method names, a heading and one line per element in percent or ppm. The port is a device
// path ($TELLARIX_PRINTER_PORT, else /dev/lp0); the text is CP1251 with "\r\n" line ends.
class CResultPrinter {
public:
    using Clock = std::function<std::tm()>;

    explicit CResultPrinter(std::filesystem::path port = DefaultPort(), Clock clock = LocalNow);
    virtual ~CResultPrinter() = default;

    // Prints the report; a port that cannot be opened or written shows "Ошибка принтера." and
    // returns false. Names are CP1251 texts; concentrations are fractions (1.0 = 100 %).
    bool PrintResult(std::string probe, std::string method, const std::vector<CElement>& elements) const;

    static std::string FormatResult(const std::string& probe, const std::string& method,
                                    const std::vector<CElement>& elements, const std::tm& now);
    static std::filesystem::path DefaultPort();
    static std::tm LocalNow();

private:
    std::filesystem::path m_port;
    Clock m_clock;
};
