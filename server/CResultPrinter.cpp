#include "server/CResultPrinter.h"

#include "exchange/CFileArchive.h"
#include "exchange/FileFailure.h"
#include "platform/Cp1251.h"
#include "server/CTqMathApp.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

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
                                         const std::vector<CElementItem>& elements, const std::tm& now)
{
    char line[512];
    char date[64];
    std::snprintf(date, sizeof date, "%d.%d.%d %d:%d", now.tm_mday, now.tm_mon + 1, now.tm_year + 1900, now.tm_hour,
                  now.tm_min);
    std::snprintf(line, sizeof line, "   Probe: %s, Method: %s.  %s\r\n", probe.c_str(), method.c_str(), date);
    std::string text = line;
    text += "   Element  Concentration\r\n";
    text += "   -------  -------------\r\n";
    for (const CElementItem& element : elements) {
        const std::string symbol = element.GetSymbol();
        const double percent = element.m_dConcentration;
        if (element.IsUnresolved())
            std::snprintf(line, sizeof line, "     %2s:       %s\r\n", symbol.c_str(),
                          Cp1251::FromUtf8("не определена").c_str());
        else if (percent > 0.01)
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

bool CResultPrinter::PrintResult(std::string probe, std::string method, const std::vector<CElementItem>& elements) const
{
    const std::string text = FormatResult(probe, method, elements, m_clock());
    bool written = false;
    if (std::FILE* port = std::fopen(m_port.c_str(), "wb")) {
        written = std::fwrite(text.data(), 1, text.size(), port) == text.size();
        // A failed flush on close is a failed printout too.
        written = std::fclose(port) == 0 && written;
    }
    if (!written) {
        Say("Ошибка принтера.");
        return false;
    }
    return true;
}

namespace {

// The newest result of the probe by the method in one archive: Ok with the result, NotFound when the
// archive holds none, or the archive's failure.
ArchiveStatus FindNewest(const CFileArchive<CElementItem>& archive, const std::string& probe, const std::string& method,
                         CFileArray<CElementItem>& result)
{
    std::vector<CArchiveKey> keys;
    if (const ArchiveStatus status = archive.GetEntries(keys, 0, 0, {}, {}); status != ArchiveStatus::Ok)
        return status;
    // Results are appended as they are made: of several of one probe and method the newest is printed.
    const CArchiveKey* newest = nullptr;
    for (const CArchiveKey& key : keys)
        if (CFileArchive<CElementItem>::IsSameName(key.m_strTitle, probe)
            && CFileArchive<CElementItem>::IsSameName(key.m_strGroup, method) && (!newest || key.m_nTime >= newest->m_nTime))
            newest = &key;
    return newest ? archive.Find(*newest, result, true, true) : ArchiveStatus::NotFound;
}

} // namespace

bool CResultPrinter::PrintStoredResult(const std::string& probe, const std::string& method) const
{
    // A result of no method is stored under the archive's "none". The store first; a result the shell
    // only put into the Result window's selection ("Печатать результат") is found there.
    const std::string group = method.empty() ? std::string("none") : method;
    CFileArray<CElementItem> result;
    CFileArchive<CElementItem> archive;
    ArchiveStatus status = ArchiveStatus::NotFound;
    for (const char* name : {"CResultArchive", "CSelectResultArchive"}) {
        archive.SetName(name);
        status = FindNewest(archive, probe, group, result);
        if (status != ArchiveStatus::NotFound || archive.Damaged())
            break;
    }
    if (status != ArchiveStatus::Ok) {
        const bool absent = status == ArchiveStatus::NotFound && !archive.Damaged();
        Say(absent ? "Результат не напечатан: нет результата пробы " + Cp1251::ToUtf8(probe) + " по методу "
                         + Cp1251::ToUtf8(group) + "."
                   : "Результат не напечатан. " + FileFailure::Of(archive, status));
        return false;
    }
    std::vector<CElementItem> elements;
    for (int i = 0; i < result.GetSize(); ++i)
        elements.push_back(std::as_const(result)[i]);
    return PrintResult(probe, method, elements);
}

void CResultPrinter::Say(const std::string& utf8)
{
    if (CTqMathApp* app = CTqMathApp::Instance())
        app->MessageBox(QString::fromStdString(utf8));
}
