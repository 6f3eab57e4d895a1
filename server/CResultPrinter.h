#pragma once

#include "exchange/CElementItem.h"

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A short result report printed straight to the parallel printer as plain text: a date line with the
// probe and method names, a heading and one line per element in percent or ppm ("не определена" for a
// concentration the server could not determine, as the Result window says it). The port is a device
// path ($TELLARIX_PRINTER_PORT, else /dev/lp0); the text is CP1251 with "\r\n" line ends.
class CResultPrinter {
public:
    using Clock = std::function<std::tm()>;

    explicit CResultPrinter(std::filesystem::path port = DefaultPort(), Clock clock = LocalNow);
    virtual ~CResultPrinter() = default;

    // Prints the report; a port that cannot be opened or written shows "Ошибка принтера." and
    // returns false. Names are CP1251 texts; concentrations are in percent, as results store them.
    bool PrintResult(std::string probe, std::string method, const std::vector<CElementItem>& elements) const;
    // Prints the newest result of the probe by the method from the result archive, else from the Result
    // window's selection; a result that is in neither, or an archive that cannot be read, is said and
    // prints nothing.
    bool PrintStoredResult(const std::string& probe, const std::string& method) const;

    static std::string FormatResult(const std::string& probe, const std::string& method,
                                    const std::vector<CElementItem>& elements, const std::tm& now);
    static std::filesystem::path DefaultPort();
    static std::tm LocalNow();

private:
    static void Say(const std::string& utf8);

    std::filesystem::path m_port;
    Clock m_clock;
};
