#include "shell/CTextExport.h"

#include "exchange/CFileArchive.h"
#include "exchange/CFileArrayHeader.h"
#include "exchange/FileFailure.h"
#include "physics/ElementTables.h"
#include "platform/Cp1251.h"
#include "platform/IoCause.h"
#include "shell/CStoredName.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <system_error>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Why a file outside the data folder could not be written: a missing folder there is the one the
// operator named, not the data folder.
std::string ExportCause(int error)
{
    return error == ENOENT ? std::string("нет такой папки") : IoCause::Text(error);
}

// The widest sample or method name a result's header holds (CP1251 bytes, one ending zero).
constexpr std::size_t kMaxStoredName = sizeof(CFileArrayHeader::m_title) - 1;

// Fixed-point text with a point, right-aligned to width (printf's "%W.Pf" in the C locale).
std::string Fixed(double value, int width, int precision)
{
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    std::string text = ec == std::errc() ? std::string(buffer, end) : std::string("0");
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

// A result's concentration as the element table and the printout show it: an undetermined one is
// said, not shown as 0.
std::string Concentration(const CElementItem& item, int precision)
{
    return item.IsUnresolved() ? Cp1251::FromUtf8("не определена") : Fixed(item.m_dConcentration, 0, precision);
}

// The shortest text that reads back as the value ("1e+300"), in the C locale.
std::string Shortest(double value)
{
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

std::string Int(long long value)
{
    return std::to_string(value);
}

std::string Cp(std::string_view utf8)
{
    return Cp1251::FromUtf8(utf8);
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= text.size() + (extra == 0 ? 1 : 0))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) >> 6) != 2)
                return false;
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// A text beyond ASCII that is whole UTF-8 is read as UTF-8; any other as the code page's bytes.
bool IsUtf8Text(std::string_view text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return !ascii && IsValidUtf8(text);
}

// A cursor over a spectrum text. Whitespace in a pattern matches any run of whitespace (or none),
// as the format was always read.
class TextCursor {
public:
    explicit TextCursor(std::string_view text) : m_text(text) {}

    void SkipSpace()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    bool Expect(std::string_view pattern)
    {
        for (char c : pattern) {
            if (std::isspace(static_cast<unsigned char>(c))) {
                SkipSpace();
                continue;
            }
            if (m_pos >= m_text.size() || m_text[m_pos] != c)
                return false;
            ++m_pos;
        }
        return true;
    }
    bool Number(double& value)
    {
        SkipSpace();
        const char* first = m_text.data() + m_pos;
        const char* last = m_text.data() + m_text.size();
        if (first < last && *first == '+')
            ++first;
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || !std::isfinite(value))
            return false;
        m_pos = static_cast<std::size_t>(end - m_text.data());
        return true;
    }
    bool Integer(long& value)
    {
        double number = 0.0;
        if (!Number(number) || number != std::floor(number) || std::abs(number) > 2147483647.0)
            return false;
        value = static_cast<long>(number);
        return true;
    }
    int Line() const { return 1 + static_cast<int>(std::count(m_text.begin(), m_text.begin() + static_cast<long>(m_pos), '\n')); }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

std::string SymbolOf(long z)
{
    if (z < 1 || z > ElementTables::kElementCount)
        z = 1;
    return std::string(ElementTables::kElements[static_cast<std::size_t>(z - 1)].symbol);
}

// Lines ended by CR CR LF, CR LF, LF or CR; a last piece without a line end is not a line.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        // One line end: CR CR LF, CR LF, LF or a lone CR.
        if (text[i] == '\r' && i + 2 < text.size() + 0 && text[i + 1] == '\r' && text[i + 2] == '\n')
            i += 2;
        else if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            i += 1;
        start = i + 1;
    }
    return lines;
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool ParseDouble(std::string_view text, double& value)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// "dd/mm/yy hh:mm:ss", read by position around the first "/" and the first ":" after it: what stands
// before the date or between the date and the time is not looked at.
std::optional<std::int32_t> ParseDate(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash < 2 || slash + 5 >= text.size())
        return std::nullopt;
    const std::size_t colon = text.find(':', slash);
    if (colon == std::string_view::npos || colon < 2 || colon + 5 >= text.size())
        return std::nullopt;
    auto two = [&](std::size_t at, int& value) {
        const char a = text[at], b = text[at + 1];
        if (!std::isdigit(static_cast<unsigned char>(a)) || !std::isdigit(static_cast<unsigned char>(b)))
            return false;
        value = (a - '0') * 10 + (b - '0');
        return true;
    };
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!two(slash - 2, day) || !two(slash + 1, month) || !two(slash + 4, year) || !two(colon - 2, hour)
        || !two(colon + 1, minute) || !two(colon + 4, second))
        return std::nullopt;
    if (day < 1 || day > 31 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_mday = day;
    tm.tm_mon = month - 1;
    tm.tm_year = year + 2000 - 1900;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    const std::time_t time = std::mktime(&tm);
    if (time == static_cast<std::time_t>(-1))
        return std::nullopt;
    return static_cast<std::int32_t>(time);
}

// The first word of a trimmed line (up to a space or tab) and the trimmed rest after it.
std::string_view FirstWord(std::string_view line)
{
    return line.substr(0, line.find_first_of(" \t"));
}

std::string_view AfterFirstWord(std::string_view line)
{
    const std::size_t end = line.find_first_of(" \t");
    return end == std::string_view::npos ? std::string_view() : Trim(line.substr(end));
}

std::string ReplaceChar(std::string text, char from, char to)
{
    if (from != to)
        std::replace(text.begin(), text.end(), from, to);
    return text;
}

} // namespace

std::string CTextExport::ToCp1251(std::string_view text)
{
    return IsUtf8Text(text) ? Cp1251::FromUtf8(text) : std::string(text);
}

std::string CTextExport::FormatSpectra(const CFileArray<CSpectrumItem>& spectra)
{
    const int count = spectra.GetSize();
    std::string out = "Spectrum Condition Count: " + Int(count) + "\r\n";
    for (int i = 0; i < count; ++i) {
        const CSpectrumItem& s = spectra[i];
        out += "\r\nCondition Number: " + Int(i) + "\r\n\r\n";
        out += "Tube: " + Int(s.m_nTube) + "\r\n";
        out += "Voltage: " + Fixed(s.m_dVoltage, 5, 1) + "\r\n";
        out += "Current: " + Fixed(s.m_dCurrent, 5, 1) + "\r\n";
        out += "Filter: " + Int(s.m_nFilterZ) + ", " + Fixed(s.m_dFilterThickness, 0, 2) + "\r\n";
        out += "Environment: " + Int(s.m_nAtmosphere) + "\r\n";
        out += "Real Time: " + Fixed(s.m_dRealTime, 10, 3) + "\r\n";
        out += "Live Time: " + Fixed(s.m_dLiveTime, 10, 3) + "\r\n";
        out += "Death time: " + Fixed(s.m_dDeadTime, 10, 3) + "\r\n";
        out += "Count rate: " + Int(s.m_nCountRate) + "\r\n\r\n";
        out += "Spectrum Data: " + Int(i) + "\r\n";
        out += "Scale Zero: " + Fixed(s.m_dZero, 0, 6) + "\r\n";
        out += "Scale Gain: " + Fixed(s.m_dGain, 0, 6) + "\r\n";
        out += "Channel Count: " + Int(s.m_nChannels) + "\r\n\r\n";
        // Only the channels the record has: a count above 2048 writes 2048 lines.
        const int channels = std::clamp(s.m_nChannels, 0, CSpectrumItem::kChannels);
        for (int c = 0; c < channels; ++c)
            out += Fixed(s.Energy(c), 7, 3) + "\t" + Fixed(s.m_fCounts[c], 7, 0) + "\r\n";
    }
    return out;
}

std::optional<CTextExport::Failure> CTextExport::ParseSpectra(std::string_view text,
                                                               CFileArray<CSpectrumItem>& spectra)
{
    TextCursor cursor(text);
    auto fail = [&](const std::string& what) {
        return Failure{cursor.Line(), what};
    };
    long count = 0;
    if (!cursor.Expect(" Spectrum Condition Count:") || !cursor.Integer(count))
        return fail("нет строки \"Spectrum Condition Count\"");
    if (count < 1 || count > CFileArray<CSpectrumItem>::kMaxCount)
        return fail("неверное число спектров " + Int(count));

    CFileArray<CSpectrumItem> parsed;
    parsed.SetSize(static_cast<int>(count));  // every record starts from its defaults
    for (int i = 0; i < count; ++i) {
        CSpectrumItem& s = parsed[i];
        long number = 0, tube = 0, filterZ = 0, environment = 0, countRate = 0, data = 0, channels = 0;
        double voltage = 0, current = 0, thickness = 0, realTime = 0, liveTime = 0, deadTime = 0, zero = 0, gain = 0;
        const bool ok = cursor.Expect(" Condition Number:") && cursor.Integer(number) && cursor.Expect(" Tube:")
            && cursor.Integer(tube) && cursor.Expect(" Voltage:") && cursor.Number(voltage)
            && cursor.Expect(" Current:") && cursor.Number(current) && cursor.Expect(" Filter:")
            && cursor.Integer(filterZ) && cursor.Expect(" ,") && cursor.Number(thickness)
            && cursor.Expect(" Environment:") && cursor.Integer(environment) && cursor.Expect(" Real Time:")
            && cursor.Number(realTime) && cursor.Expect(" Live Time:") && cursor.Number(liveTime)
            && cursor.Expect(" Death time:") && cursor.Number(deadTime) && cursor.Expect(" Count rate:")
            && cursor.Integer(countRate) && cursor.Expect(" Spectrum Data:") && cursor.Integer(data)
            && cursor.Expect(" Scale Zero:") && cursor.Number(zero) && cursor.Expect(" Scale Gain:")
            && cursor.Number(gain) && cursor.Expect(" Channel Count:") && cursor.Integer(channels);
        if (!ok)
            return fail("неверный заголовок спектра " + Int(i));
        // A record of no channel is refused by every calculation: imported, it would stand in place of the
        // current spectrum and measure nothing.
        if (channels < 1 || channels > CSpectrumItem::kChannels)
            return fail("число каналов " + Int(channels) + ", допустимо от 1 до 2048");
        s.m_nTube = static_cast<std::int32_t>(tube);
        s.m_dVoltage = voltage;
        s.m_dCurrent = current;
        s.m_nFilterZ = static_cast<std::int32_t>(filterZ);
        const std::string symbol = SymbolOf(filterZ);
        std::fill(std::begin(s.m_szFilterSymbol), std::end(s.m_szFilterSymbol), '\0');
        std::copy_n(symbol.begin(), std::min<std::size_t>(symbol.size(), 3), s.m_szFilterSymbol);
        s.m_dFilterThickness = thickness;
        s.m_nAtmosphere = static_cast<std::int32_t>(environment);
        s.m_dRealTime = realTime;
        s.m_dLiveTime = liveTime;
        s.m_dDeadTime = deadTime;
        s.m_nCountRate = static_cast<std::int32_t>(countRate);
        s.m_dZero = zero;
        s.m_dGain = gain;
        s.m_nChannels = static_cast<std::int32_t>(channels);
        for (long c = 0; c < channels; ++c) {
            double energy = 0.0, value = 0.0;
            if (!cursor.Number(energy) || !cursor.Number(value))
                return fail("неверная строка канала " + Int(c) + " спектра " + Int(i));
            // A channel's count is stored as a float: one beyond its range would be stored as another
            // number.
            if (std::abs(value) > static_cast<double>(std::numeric_limits<float>::max()))
                return fail("счёт канала " + Int(c) + " спектра " + Int(i) + " не помещается в запись спектра: "
                            + Shortest(value));
            s.m_fCounts[c] = static_cast<float>(value);
        }
    }
    parsed.SetTitle(spectra.GetTitle());
    parsed.SetGroup(spectra.GetGroup());
    parsed.Header().m_time = spectra.GetTime();
    spectra = parsed;
    return std::nullopt;
}

bool CTextExport::WriteFile(const std::filesystem::path& path, std::string_view bytes, std::string& error)
{
    const std::string temporary = path.string() + ".tmp";
    bool created = false;
    // The operator chose the place: the file and the system's cause say what to change there.
    const auto fail = [&](int cause) {
        error = "Не удалось записать файл " + path.string() + ": " + ExportCause(cause) + ".";
        if (created)
            ::unlink(temporary.c_str());
        return false;
    };
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return fail(errno);
    created = true;
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int cause = n < 0 ? errno : EIO;
            ::close(fd);
            return fail(cause);
        }
        done += static_cast<std::size_t>(n);
    }
    // A full disk may refuse the data only at the flush or the close.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int cause = errno;
        ::close(fd);
        return fail(cause);
    }
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0)
        return fail(errno);
    return true;
}

std::optional<std::string> CTextExport::ReadFile(const std::filesystem::path& path, std::int64_t maxBytes,
                                                 Failure& failure)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        failure = Failure{0, "Can't open file " + path.string()};
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::int64_t length = in.tellg();
    if (length < 1 || length > maxBytes) {
        failure = Failure{0, "File length Error. Length = " + std::to_string(length)};
        return std::nullopt;
    }
    in.seekg(0);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    in.read(bytes.data(), length);
    if (in.gcount() < length) {
        failure = Failure{0, "File read Error. Read = " + std::to_string(in.gcount())};
        return std::nullopt;
    }
    return bytes;
}

std::optional<CTextExport::Failure> CTextExport::ParseResults(std::string_view text, char decimalSeparator,
                                                                ParsedResults& results)
{
    ParsedResults parsed;
    const bool utf8 = IsUtf8Text(text);
    auto startResult = [&parsed](std::string_view name) {
        CArchiveKey key;
        key.m_strTitle = std::string(name.substr(0, 31));
        parsed.keys.push_back(key);
        CFileArray<CElementItem> list;
        list.SetTitle(name);
        parsed.lists.push_back(list);
    };
    int lineNumber = 0;
    for (const std::string_view source : SplitLines(text)) {
        ++lineNumber;
        const auto refuse = [lineNumber](std::string what) { return Failure{lineNumber, std::move(what)}; };
        const std::string bytes = utf8 ? Cp1251::FromUtf8(source) : std::string(source);
        const std::string_view line = Trim(bytes);
        if (line.empty())
            continue;
        const std::string_view word = FirstWord(line);
        const std::string_view rest = AfterFirstWord(line);
        if (word == "Element")
            continue;
        // A name with a character the code page lacks would be stored with '?' in its place.
        if (utf8 && (word == "Sample:" || word == "Method:"))
            if (std::string why = CStoredName::Refusal(word == "Sample:" ? "имени пробы" : "имени метода",
                                                       AfterFirstWord(Trim(source)));
                !why.empty())
                return refuse(std::move(why));
        // A name wider than the record's field would be cut to one that may name another entry, which
        // the import would then replace.
        if ((word == "Sample:" || word == "Method:") && rest.size() > kMaxStoredName)
            return refuse(std::string(word == "Sample:" ? "имя пробы" : "имя метода") + " длиннее "
                          + std::to_string(kMaxStoredName) + " знака: \"" + Cp1251::ToUtf8(rest) + "\"");
        if (word == "Sample:") {
            startResult(rest);
            continue;
        }
        // A method or date before any sample starts an unnamed result, as element lines do.
        if (parsed.lists.empty())
            startResult("");
        CFileArray<CElementItem>& list = parsed.lists.back();
        if (word == "Method:") {
            list.SetGroup(rest);
            parsed.keys.back().m_strGroup = list.GetGroup();
            continue;
        }
        if (word == "Date:") {
            const auto time = ParseDate(rest);
            if (!time)
                return refuse("неверная дата \"" + Cp1251::ToUtf8(rest) + "\"");
            list.Header().m_time = *time;
            parsed.keys.back().m_nTime = *time;
            continue;
        }
        // An element line: the symbol, then its numbers; the last number ended by a tab is the
        // intensity, the one that ends the line the concentration.
        const std::size_t tab = line.find('\t');
        const std::string_view symbol = Trim(line.substr(0, tab));
        const int z = ElementTables::FindSymbol(symbol);
        if (z == 0)
            return refuse("\"" + Cp1251::ToUtf8(symbol) + "\" не символ элемента");
        if (tab == std::string_view::npos)
            return refuse("нет концентрации элемента " + std::string(symbol));
        CElementItem item;
        // The element's own symbol and atomic number; it is reported as the element itself.
        const std::string proper(ElementTables::kElements[static_cast<std::size_t>(z - 1)].symbol);
        item.SetSymbol(proper);
        item.SetName(proper);
        item.m_nZ = z;
        // Only the numbers take the decimal separator: a comma in a name stays a comma.
        const std::string pointed = ReplaceChar(std::string(line.substr(tab + 1)), decimalSeparator, '.');
        std::string_view numbers = pointed;
        for (;;) {
            const std::size_t next = numbers.find('\t');
            const std::string_view field = numbers.substr(0, next);
            double value = 0.0;
            if (!ParseDouble(field, value))
                return refuse("неверное число \"" + Cp1251::ToUtf8(Trim(field)) + "\"");
            if (next == std::string_view::npos) {
                item.m_dConcentration = value;
                break;
            }
            item.m_dIntensity = value;
            numbers.remove_prefix(next + 1);
        }
        const int size = list.GetSize();
        list.SetSize(size + 1);
        list[size] = item;
    }
    results = std::move(parsed);
    return std::nullopt;
}

std::optional<CTextExport::Failure> CTextExport::ImportResultFile(const std::filesystem::path& path,
                                                                   char decimalSeparator, ParsedResults* pParsed)
{
    Failure failure;
    const auto bytes = ReadFile(path, kMaxResultFileBytes, failure);
    if (!bytes)
        return failure;
    ParsedResults parsed;
    if (auto refused = ParseResults(*bytes, decimalSeparator, parsed))
        return refused;
    // Both result archives take the import or neither does: a full disk or a refused file in the
    // second leaves the first as it was.
    const std::size_t stored = std::min<std::size_t>(parsed.lists.size(), kMaxStoredResults);
    const std::vector<CFileArray<CElementItem>> lists(parsed.lists.begin(),
                                                      parsed.lists.begin() + static_cast<std::ptrdiff_t>(stored));
    CFileArchive<CElementItem> results, selected;
    results.SetName("CResultArchive");
    selected.SetName("CSelectResultArchive");
    const auto outcome = CFileArchive<CElementItem>::StoreInAll({&results, &selected}, lists);
    if (outcome.status != ArchiveStatus::Ok)
        return Failure{0, "Результаты не импортированы, архивы не изменены. "
                              + FileFailure::Of(*outcome.failed, outcome.status)};
    if (pParsed)
        *pParsed = std::move(parsed);
    return std::nullopt;
}

std::string CTextExport::FormatResultTable(const std::vector<CFileArray<CElementItem>>& elementLists,
                                           const std::vector<CArchiveKey>& keys, int kind, char decimalSeparator)
{
    if (keys.empty())
        return {};
    std::string text = kind == 1 ? Cp("\r\nКонцентрация, %\r\n") : Cp("\r\n\r\nИнтенсивность, cps\r\n");
    text += "\r\nElement";
    std::vector<std::string> columns;
    for (const auto& list : elementLists)
        for (int e = 0; e < list.GetSize(); ++e)
            if (std::find(columns.begin(), columns.end(), list[e].GetSymbol()) == columns.end())
                columns.push_back(list[e].GetSymbol());
    for (const auto& symbol : columns)
        text += "\t" + symbol;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        text += "\r\n" + keys[i].m_strTitle;
        for (const auto& symbol : columns) {
            text += "\t";
            if (i >= elementLists.size())
                continue;
            const auto& list = elementLists[i];
            for (int e = 0; e < list.GetSize(); ++e) {
                if (list[e].GetSymbol() != symbol)
                    continue;
                text += kind == 1 ? Concentration(list[e], 4) : Fixed(list[e].m_dIntensity, 0, 2);
                break;
            }
        }
    }
    text += "\r\n";
    return ReplaceChar(text, '.', decimalSeparator);
}

std::string CTextExport::FormatResultReport(const std::vector<CFileArray<CElementItem>>& elementLists,
                                            const std::vector<CArchiveKey>& keys,
                                            std::vector<std::pair<int, int>>& ranges, char decimalSeparator)
{
    ranges.clear();
    std::string text;
    for (std::size_t i = 0; i < elementLists.size() && i < keys.size(); ++i) {
        const int start = static_cast<int>(text.size());
        const auto& list = elementLists[i];
        const std::string date = FormatDate(list.GetTime());
        text += Cp("Проба: ") + keys[i].m_strTitle + "\r\n";
        // A result of no method is stored under the archive's "none": the operator reads it as the
        // printout has it.
        const std::string group = list.GetGroup();
        const bool noMethod = group.empty() || CFileArchive<CElementItem>::IsSameName(group, "none");
        text += Cp("Метод: ") + (noMethod ? Cp("не задан") : group) + "\r\n" + Cp("Дата анализа: ") + date + "\r\n";
        text += Cp("Элемент\tФормула\tИнтенсивность\tКонцентрация\tПогрешность\r\n");
        for (int e = 0; e < list.GetSize(); ++e) {
            const CElementItem& item = list[e];
            text += item.GetSymbol() + "\t" + item.GetName() + "\t" + Fixed(item.m_dIntensity, 0, 2) + "\t"
                + Concentration(item, 3) + "\t" + Fixed(item.m_dError, 0, 3) + "\r\n";
        }
        text += "\r\n";
        ranges.emplace_back(start, static_cast<int>(text.size()));
    }
    return ReplaceChar(text, '.', decimalSeparator);
}

std::string CTextExport::FormatDate(std::int64_t secondsSince1970)
{
    char date[64] = {};
    const auto time = static_cast<std::time_t>(secondsSince1970);
    std::tm tm{};
    if (localtime_r(&time, &tm))
        std::strftime(date, sizeof date, "%d/%m/%y %H:%M:%S", &tm);
    return date;
}

std::string CTextExport::FormatFixed(double value, int width, int precision)
{
    return Fixed(value, width, precision);
}

char CTextExport::DecimalSeparator()
{
    // The process's default locale: the user's, unless the program chose another.
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() || point.at(0).unicode() > 0x7f ? '.' : static_cast<char>(point.at(0).unicode());
}
