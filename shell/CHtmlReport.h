#pragma once

#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CMeasureConditionsItem.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CEsp;

// The HTML page of an analysis, "Report.html": the result table of the element list, the table of the
// measurement modes, the camera picture and one picture per measured spectrum. The page is one line of
// CP1251 text; every text it shows is escaped, and it names only the spectrum pictures that exist.
class CHtmlReport {
public:
    static constexpr std::string_view kFileName = "Report.html";
    static constexpr std::string_view kCameraPicture = "Video.jpg";
    static constexpr std::string_view kLogoPicture = "Logo.jpg";
    static constexpr std::string_view kTitle = "РЕЗУЛЬТАТЫ РЕНТГЕНОСПЕКТРАЛЬНОГО АНАЛИЗА.";

    // What the report is of, as the printed result heads it: the sample, its method (empty: none) and
    // the time of its measurement (0: not known). Texts in CP1251.
    struct Analysis {
        std::string sample;
        std::string method;
        std::int64_t time = 0;  // seconds since 1970
    };

    // What became of a report: written or not (with the reason), and opened in a viewer or not;
    // calculated: its element list holds a calculation's results (or has no element to hold any).
    struct Outcome {
        bool written = false;
        bool opened = false;
        std::string error;
        bool calculated = true;
    };

    // The analysis report in folder: old spectrum pictures are removed, the display (when there is one)
    // writes its pictures, the element list is read from "CElementArray", the sample and the time of
    // its measurement from the current spectrum set, and the page is written and opened. Not written,
    // with the reason, when a picture or the page could not be written.
    static Outcome CreateAnalysisReport(const std::filesystem::path& folder, CEsp* display,
                                        const CFileArray<CMeasureConditionsItem>& modes, std::string_view method);

    // Writes the page atomically and opens it; title in UTF-8. Nothing is opened when the file could not
    // be written.
    Outcome Write(const std::filesystem::path& file, std::string_view title, const CFileArray<CElementItem>& elements,
                  const CFileArray<CMeasureConditionsItem>& modes);
    // What the operator is told of an outcome: the failure; else that the page shows no concentrations,
    // and where it lies when no program opened it; empty when a page with results was opened.
    static std::string OperatorNotice(const Outcome& outcome, const std::filesystem::path& file);
    // The page's bytes; the picture names must be set before.
    std::string BuildPage(std::string_view title, const CFileArray<CElementItem>& elements,
                          const CFileArray<CMeasureConditionsItem>& modes) const;

    void SetAnalysis(Analysis analysis) { m_analysis = std::move(analysis); }

    // "Spectrum0%d.jpg" for 1 ... nCount.
    void SetSpectrumImageNames(int nCount);
    // Keeps the names of the pictures that lie in folder (the spectra's and the camera's).
    void KeepExistingImages(const std::filesystem::path& folder);
    const std::vector<std::string>& ImageNames() const { return m_imageNames; }

    // Removes the spectrum pictures of an earlier report from folder.
    static void RemoveOldPictures(const std::filesystem::path& folder);
    static bool OpenInExplorer(const std::filesystem::path& file);

    // Result cell texts: column 0 concentration, 1 intensity, 2 error.
    static std::string FormatValue(double v, int column);
    // CP1251 text made safe for the page.
    static std::string Escape(std::string_view cp1251);

private:
    static void WriteBegin(std::string& page);
    void WriteHead(std::string& page, const std::string& title) const;
    void WriteAnalysis(std::string& page) const;
    static void WriteSectionTitle(std::string& page, std::string_view utf8Name);
    static void WriteTableStart(std::string& page, const char* const (&headers)[4]);
    static void WriteRow(std::string& page, const std::string (&cells)[4]);
    static void WriteResultTable(std::string& page, const CFileArray<CElementItem>& elements);
    static void WriteModeTable(std::string& page, const CFileArray<CMeasureConditionsItem>& modes);
    void WriteImage(std::string& page) const;
    void WriteSpectra(std::string& page) const;
    static void WriteEnd(std::string& page);

    Analysis m_analysis;
    std::vector<std::string> m_imageNames;
    bool m_bCameraPicture = false;  // "Video.jpg" lies beside the page
    bool m_bLogo = false;           // "Logo.jpg" lies beside the page
};
