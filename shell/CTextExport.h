#pragma once

#include "exchange/CArchiveKey.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "physics/CSpectrumItem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Text files of the shell: spectra (one record per measurement mode) written and read back, results
// read into the result archives, and the tab-separated result texts of the result window.
// Texts are CP1251 bytes; files are written with "\r\n" line ends and read with any of CR CR LF,
// CR LF and LF; an imported file may also be UTF-8. Numbers are written and read with a point whatever
// the locale; result texts use the caller's decimal separator.
class CTextExport {
public:
    // A refused import: what went wrong, and on which line (1-based; 0 for the file as a whole).
    struct Failure {
        int nLine = 0;
        std::string strText;  // UTF-8, for the operator
    };
    struct ParsedResults {
        std::vector<CArchiveKey> keys;
        std::vector<CFileArray<CElementItem>> lists;
    };
    static constexpr int kMaxStoredResults = 100;
    static constexpr std::int64_t kMaxResultFileBytes = 1 << 20;

    static std::string FormatSpectra(const CFileArray<CSpectrumItem>& spectra);
    // Parses a spectrum text into spectra as a whole: on failure spectra is unchanged.
    static std::optional<Failure> ParseSpectra(std::string_view text, CFileArray<CSpectrumItem>& spectra);

    // Written to a temporary beside the file and renamed over it; false with the reason on failure.
    static bool WriteFile(const std::filesystem::path& path, std::string_view bytes, std::string& error);
    static std::optional<std::string> ReadFile(const std::filesystem::path& path, std::int64_t maxBytes,
                                               Failure& failure);

    // The result text file: "Sample:", "Method:", "Date:" lines and element lines, parsed as a whole:
    // a line whose symbol names no element, whose number does not parse or whose date is malformed
    // refuses the file and leaves results unchanged. Each element takes its symbol's atomic number
    // and is reported as itself (formula = symbol).
    static std::optional<Failure> ParseResults(std::string_view text, char decimalSeparator, ParsedResults& results);
    // Reads a result file and, when it parses whole, stores the first 100 results into
    // "CResultArchive" and "CSelectResultArchive", each replacing an entry of the same title and group and keeping the
    // imported time. The failure texts are the system's own ("Can't open file %s", ...).
    static std::optional<Failure> ImportResultFile(const std::filesystem::path& path, char decimalSeparator,
                                                   ParsedResults* pParsed = nullptr);

    // kind 1: concentrations, kind 2: intensities.
    static std::string FormatResultTable(const std::vector<CFileArray<CElementItem>>& elementLists,
                                         const std::vector<CArchiveKey>& keys, int kind, char decimalSeparator);
    // The result window's list text; a result without a method reads "Метод: не задан".
    static std::string FormatResultReport(const std::vector<CFileArray<CElementItem>>& elementLists,
                                          const std::vector<CArchiveKey>& keys,
                                          std::vector<std::pair<int, int>>& ranges, char decimalSeparator);
    // The date and time of an analysis as every result text shows it ("%d/%m/%y %H:%M:%S", local time);
    // empty when the time cannot be told.
    static std::string FormatDate(std::int64_t secondsSince1970);
    // Fixed-point text with a point whatever the locale, right-aligned to width ("%W.Pf").
    static std::string FormatFixed(double value, int width, int precision);
    // The decimal separator of the process's default locale (the user's unless the program set another).
    static char DecimalSeparator();

    // Text as CP1251: a valid UTF-8 text with non-ASCII characters is converted, anything else is
    // taken as CP1251 already.
    static std::string ToCp1251(std::string_view text);
};
