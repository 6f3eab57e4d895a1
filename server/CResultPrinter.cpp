#include "server/CResultPrinter.h"

#include "server/CTqMathApp.h"

#include <cstdio>
#include <cstdlib>

CResultPrinter::CResultPrinter(std::filesystem::path port, Clock clock)
    : m_port(std::move(port)), m_clock(std::move(clock))
{
}

std::filesystem::path CResultPrinter::DefaultPort()
{
    const char* port = std::getenv("TELLARIX_PRINTER_PORT");
    return port && *port ? std::filesystem::path(port) : std::filesystem::path("/dev/lp0");
}

std::tm CResultPrinter::LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

std::string CResultPrinter::FormatResult(const std::string& probe, const std::string& method,
                                         const std::vector<CElement>& elements, const std::tm& now)
{
    char line[512];
    char date[64];
    std::snprintf(date, sizeof date, "%d.%d.%d %d:%d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900, now.tm_hour,
                  now.tm_min);
    std::snprintf(line, sizeof line, "   Probe: %s, Method: %s.  %s\r\n", probe.c_str(), method.c_str(), date);
    std::string text = line;
    text += "   Element  Concentration\r\n";
    text += "   -------  -------------\r\n";
    for (const CElement& element : elements) {
        const std::string symbol(element.Symbol());
        const double percent = element.Concentration() * 100.0;
        if (percent > 0.01)
            std::snprintf(line, sizeof line, "     %2s:       %6.3f %%\r\n", symbol.c_str(), percent);
        else
            std::snprintf(line, sizeof line, "     %2s:       %6.0f ppm\r\n", symbol.c_str(), percent * 10000.0);
        // The program runs in the user's locale; the printout keeps the point of the format.
        for (char* c = line; *c; ++c)
            if (*c == ',')
                *c = '.';
        text += line;
    }
    text += "\r\n\r\n";
    return text;
}

bool CResultPrinter::PrintResult(std::string probe, std::string method, const std::vector<CElement>& elements) const
{
    const std::string text = FormatResult(probe, method, elements, m_clock());
    bool written = false;
    if (std::FILE* port = std::fopen(m_port.c_str(), "wb")) {
        written = std::fwrite(text.data(), 1, text.size(), port) == text.size();
        // A failed flush on close is a failed printout too.
        written = std::fclose(port) == 0 && written;
    }
    if (!written) {
        if (CTqMathApp* app = CTqMathApp::Instance())
            app->MessageBox(QString::fromUtf8("Ошибка принтера."));
        return false;
    }
    return true;
}
