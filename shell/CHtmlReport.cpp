/*
 * Builds the analysis report as one CP1251 string and writes it beside its pictures.
 * CreateAnalysisReport clears old spectrum pictures, has the display write new ones, reads the
 * element list and the spectrum set, and hands them to Write. Write sets one picture name per
 * mode, drops the names whose files are absent, then BuildPage appends the Write helpers' output
 * in a fixed order before the file is written and opened. The names and the camera and logo flags
 * must be settled before BuildPage runs, and OperatorNotice turns the resulting Outcome into the
 * operator's message.
 */
#include "shell/CHtmlReport.h"

#include "controls/CEsp.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/SharedFileNames.h"
#include "physics/CElement.h"
#include "physics/CSpectrumItem.h"
#include "platform/Cp1251.h"
#include "shell/CElementResults.h"
#include "shell/CTextExport.h"

#include <QDesktopServices>
#include <QUrl>

#include <regex>
#include <system_error>

namespace {

// Every Russian literal passes through here before entering the page, so the page holds only the
// windows-1251 bytes its META line declares.
std::string Cp(std::string_view utf8)
{
    return Cp1251::FromUtf8(utf8);
}

// These strings serve both as the table-of-contents links in WriteHead and as the anchor names in
// WriteSectionTitle, so both must take them from this one array.
constexpr const char* kSections[4] = {"Таблица результатов", "Режимы измерения", "Изображение", "Спектр"};
constexpr const char* kResultHeaders[4] = {"Элемент", "Концентрация", "Интенсивность", "Ошибка"};
constexpr const char* kModeHeaders[4] = {"Напряжение (кВ)", "Ток (µA)", "Фильтр", "Время (сек)"};

// A spectrum picture of the report: "Spectrum0" and the mode number, as the display names them.
bool IsReportPicture(const std::string& name)
{
    // regex_match needs the whole name to fit, so "Spectrum010.jpg" (mode 10) matches as well as
    // "Spectrum01.jpg", while "Spectrum01.jpg.bak" does not.
    static const std::regex pattern("Spectrum0[0-9]+\\.jpg");
    return std::regex_match(name, pattern);
}

} // namespace

// Precision starts at 1 for intensity and 2 otherwise, and gains a digit for each bound the value
// lies below. Example: concentration 0.05 is below 1.0 and 0.1 but not 0.01, so it gets 4 digits.
// Zero keeps the start, and a negative value lies below every bound and gets four more.
std::string CHtmlReport::FormatValue(double v, int column)
{
    const int start = column == 2 ? 1 : 2;
    int precision = start;
    if (v != 0.0) {
        for (double bound : {1.0, 0.1, 0.01, 0.001})
            if (v < bound)
                ++precision;
    }
    return CTextExport::FormatFixed(v, 0, precision);
}

// Byte-wise replacement works on CP1251 because the four special characters are ASCII. The quote
// is replaced because the page writes attribute values in double quotes.
std::string CHtmlReport::Escape(std::string_view cp1251)
{
    std::string out;
    out.reserve(cp1251.size());
    for (char c : cp1251) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
    return out;
}

void CHtmlReport::SetSpectrumImageNames(int nCount)
{
    // Cleared first, so calling this again replaces the names instead of appending to them.
    m_imageNames.clear();
    for (int i = 0; i < nCount; ++i)
        m_imageNames.push_back("Spectrum0" + std::to_string(i + 1) + ".jpg");
}

void CHtmlReport::KeepExistingImages(const std::filesystem::path& folder)
{
    std::error_code ec;
    // The error_code overload keeps a failing check from throwing, and any failure counts as an
    // absent file. Removal keeps the order, and WriteSpectra numbers by position: if
    // Spectrum02.jpg is missing, Spectrum03.jpg is headed "Спектр 2".
    std::erase_if(m_imageNames, [&](const std::string& name) { return !std::filesystem::is_regular_file(folder / name, ec); });
    // These flags are set only here, so a report that never passes through this method shows
    // neither the camera picture nor the logo.
    m_bCameraPicture = std::filesystem::is_regular_file(folder / kCameraPicture, ec);
    m_bLogo = std::filesystem::is_regular_file(folder / kLogoPicture, ec);
}

void CHtmlReport::RemoveOldPictures(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::vector<std::filesystem::path> old;
    // With the error_code form, an unreadable folder gives an empty range and nothing is removed.
    // Paths are collected first so that the directory is not changed while it is being iterated.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (IsReportPicture(entry.path().filename().string()))
            old.push_back(entry.path());
    for (const auto& path : old)
        std::filesystem::remove(path, ec);
}

bool CHtmlReport::OpenInExplorer(const std::filesystem::path& file)
{
    // The path is made absolute so the URL is a full local file URL. The result is false when the
    // desktop found nothing to open it with.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(file).string())));
}

void CHtmlReport::WriteBegin(std::string& page)
{
    page += "<HTML>";
}

void CHtmlReport::WriteHead(std::string& page, const std::string& title) const
{
    // The title arrives already converted and escaped by BuildPage, and it is used both in TITLE
    // and in the heading cell.
    page += "<HEAD><TITLE>" + title + "</TITLE>";
    page += "<META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">";
    page += "</HEAD><BODY><FONT  face=\"Arial\" color = \"#ff0000\">";
    page += "<TABLE border=\"0\" width=\"100%\" id=\"table1\"><tr>";
    page += "<td width=\"70%\"><b><FONT face=\"Arial Narrow\" color=#ff0000 size=\"5\">" + title;
    page += "<td><font size=\"5\" face=\"Arial Narrow\">";
    if (m_bLogo)
        page += "<img border=\"0\" src=\"" + std::string(kLogoPicture) + "\" width=\"69\" height=\"31\" align=\"right\">";
    page += "</font></td>";
    page += "</tr></TABLE><HR width=\"100%\" noShade><FONT  face=\"Arial\" color=#000000> <H4><OL>";
    // Cp is applied to the whole string, markup included; ASCII bytes stay the same in CP1251.
    for (const char* section : kSections)
        page += Cp(std::string("<LI><A href=\"#") + section + "\">" + section + "..</A>");
    page += "</OL></H4></FONT>";
}

void CHtmlReport::WriteAnalysis(std::string& page) const
{
    // A result of no method reads as the printout has it.
    const std::string method = m_analysis.method.empty() ? Cp("не задан") : Escape(m_analysis.method);
    // A time of 0 or less, or an empty formatted date, is shown as "не известна".
    const std::string date = m_analysis.time > 0 ? CTextExport::FormatDate(m_analysis.time) : std::string();
    page += "<FONT face=\"Arial\" color=#000000><P>" + Cp("Проба: ") + Escape(m_analysis.sample) + "<BR>"
        + Cp("Метод: ") + method + "<BR>" + Cp("Дата анализа: ") + (date.empty() ? Cp("не известна") : date)
        + "</P></FONT>";
}

void CHtmlReport::WriteSectionTitle(std::string& page, std::string_view utf8Name)
{
    // The name is used as the anchor and as the heading without escaping, because it comes only
    // from the fixed section constants.
    const std::string name = Cp(utf8Name);
    page += "<p>&nbsp;</p><FONT face=\"Arial\"  color=\"#00003f\"><H3><a name=\"" + name + "\">" + name
        + "</a></FONT></H3>";
}

void CHtmlReport::WriteTableStart(std::string& page, const char* const (&headers)[4])
{
    page += "<TABLE width = 80%  border = 1 color = #000000  bordercolor = white cellPadding = 0 cellSpacing = 0>";
    page += "<TBODY><TR bgColor=#dedede>";
    for (const char* header : headers)
        page += "<TH align=left><FONT face=\"Arial\"  color=\"#00003f\">" + Cp(header) + "</FONT></TH>";
}

void CHtmlReport::WriteRow(std::string& page, const std::string (&cells)[4])
{
    // Cells go in verbatim, so every caller passes text it has already escaped or converted, or
    // plain numbers.
    page += "<TR bgColor=#eeeeee>";
    for (const std::string& cell : cells)
        page += "<TD width = 10%><FONT face=\"Arial\" size=2 color=\"#00007f\">&nbsp;&nbsp;" + cell + "</FONT></TD>";
    page += "</TR>";
}

void CHtmlReport::WriteResultTable(std::string& page, const CFileArray<CElementItem>& elements)
{
    WriteTableStart(page, kResultHeaders);
    // A list not calculated for the spectrum shown has no numbers to report: its zeros are none.
    const bool calculated = CElementResults::AnyHeld(elements);
    for (int i = 0; i < elements.GetSize(); ++i) {
        const CElementItem& item = elements[i];
        CElement element;
        element.InitializeBySymbol(item.GetSymbol());
        const std::string name = Escape(Cp(element.NameRus()));
        if (!calculated) {
            // In an uncalculated list every row reads "не вычислена", and its intensity and error
            // cells stay empty.
            const std::string cells[4] = {name, Cp("не вычислена"), {}, {}};
            WriteRow(page, cells);
            continue;
        }
        // An element the server could not resolve has no concentration to show, only its stored 0.
        const std::string concentration =
            item.IsUnresolved() ? Cp("не определена") : FormatValue(item.m_dConcentration, 0);
        // The column argument chooses FormatValue's starting precision: 0 for concentration, 1 for
        // intensity, 2 for error.
        const std::string cells[4] = {name, concentration, FormatValue(item.m_dIntensity, 1),
                                      FormatValue(item.m_dError, 2)};
        WriteRow(page, cells);
    }
    page += "</TABLE><P>";
}

void CHtmlReport::WriteModeTable(std::string& page, const CFileArray<CMeasureConditionsItem>& modes)
{
    // A busy or missing filter list shows every filter as "Нет".
    CFileArray<CFiltersAndTargetsItem> filters;
    filters.SetName(SharedFileNames::kFiltersAndTargetsArray);
    // If the list cannot be loaded it is emptied, so filterCount is 0 and every mode shows "Нет".
    if (!IsLoaded(filters.Load()))
        filters.RemoveAll();
    const int filterCount = filters.GetSize();

    WriteTableStart(page, kModeHeaders);
    for (int i = 0; i < modes.GetSize(); ++i) {
        const CMeasureConditionsItem& mode = modes[i];
        // Filter number n is entry n - 2 of the list: 0 and 1 stand for no filter.
        const int n = mode.m_nFilter - 2;
        std::string filter = Cp("Нет");
        if (n >= 0 && n < filterCount)
            filter = Escape(filters[n].GetMaterial()) + " : " + CTextExport::FormatFixed(filters[n].m_dThickness, 5, 3)
                + " mm.";
        // Voltage, current and live time are written as whole numbers, unformatted.
        const std::string cells[4] = {std::to_string(mode.m_nVoltage), std::to_string(mode.m_nCurrent), filter,
                                      std::to_string(mode.m_nLiveTime)};
        WriteRow(page, cells);
    }
    page += "</TABLE><P>";
}

void CHtmlReport::WriteImage(std::string& page) const
{
    // Without a camera picture the section stays empty rather than showing a broken image.
    if (!m_bCameraPicture)
        return;
    page += "<P><TBODY><TR bgColor=#dedede><TH align=left bgcolor=\"#ffffff\"><FONT face=\"Arial\" color=\"#00003f\">";
    page += "</FONT></TH></TR><TR bgColor=#ffffff>";
    page += "<TABLE border=0 width=100%><TR><TD><IMG src=\"" + std::string(kCameraPicture)
        + "\"></TD></TR></TBODY></TABLE>";
}

void CHtmlReport::WriteSpectra(std::string& page) const
{
    // Headings count 1, 2, … by position among the pictures that were kept, not by mode number.
    for (std::size_t i = 0; i < m_imageNames.size(); ++i) {
        page += "<P><TBODY><TR bgColor=#dedede><TH align=left bgcolor=\"#ffffff\"><FONT face=\"Arial\" color=\"#00003f\">";
        page += Cp(" Спектр ") + std::to_string(i + 1) + "</FONT></TH></TR><TR bgColor=#ffffff>";
        page += "<TABLE border=0 width=100%><TR><TD><IMG src=\"" + Escape(m_imageNames[i])
            + "\"></TD></TR></TBODY></TABLE>";
    }
}

void CHtmlReport::WriteEnd(std::string& page)
{
    page += "</BODY></HTML>";
}

std::string CHtmlReport::BuildPage(std::string_view title, const CFileArray<CElementItem>& elements,
                                   const CFileArray<CMeasureConditionsItem>& modes) const
{
    // The title is converted and escaped once here, so WriteHead inserts it as it is.
    const std::string safeTitle = Escape(Cp(title));
    std::string page;
    WriteBegin(page);
    WriteHead(page, safeTitle);
    WriteAnalysis(page);
    // Each section title comes directly before its content, in the same order as the links written
    // by WriteHead.
    WriteSectionTitle(page, kSections[0]);
    WriteResultTable(page, elements);
    WriteSectionTitle(page, kSections[1]);
    WriteModeTable(page, modes);
    WriteSectionTitle(page, kSections[2]);
    WriteImage(page);
    WriteSectionTitle(page, kSections[3]);
    WriteSpectra(page);
    WriteEnd(page);
    return page;
}

CHtmlReport::Outcome CHtmlReport::Write(const std::filesystem::path& file, std::string_view title,
                                        const CFileArray<CElementItem>& elements,
                                        const CFileArray<CMeasureConditionsItem>& modes)
{
    // One name per mode, so mode i corresponds to "Spectrum0" followed by i + 1.
    SetSpectrumImageNames(modes.GetSize());
    // Only pictures that lie beside the page are named: a mode without a written picture gets no
    // section rather than a broken image.
    KeepExistingImages(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
    Outcome outcome;
    // An empty list counts as calculated, so that OperatorNotice does not warn about missing
    // concentrations when there is no element to hold any.
    outcome.calculated = elements.GetSize() == 0 || CElementResults::AnyHeld(elements);
    outcome.written = CTextExport::WriteFile(file, BuildPage(title, elements, modes), outcome.error);
    // opened stays false whenever writing failed, so no viewer is asked to open a page that was
    // never written.
    if (outcome.written)
        outcome.opened = OpenInExplorer(file);
    return outcome;
}

std::string CHtmlReport::OperatorNotice(const Outcome& outcome, const std::filesystem::path& file)
{
    // A write failure overrides everything else; the notice is then only the reason for the
    // failure.
    if (!outcome.written)
        return outcome.error;
    std::string notice;
    if (!outcome.calculated)
        notice = "В отчете нет концентраций: для текущего спектра они не вычислены (\"Анализ/Вычислить/Вычислить "
                 "концентрацию\").";
    if (outcome.opened)
        return notice;
    // Without a program for web pages the desktop opens nothing and says so on stderr only.
    return notice + (notice.empty() ? "" : " ") + "Отчет записан в " + std::filesystem::absolute(file).string()
        + ". Программа для его просмотра не найдена: откройте файл в обозревателе.";
}

CHtmlReport::Outcome CHtmlReport::CreateAnalysisReport(const std::filesystem::path& folder, CEsp* display,
                                                       const CFileArray<CMeasureConditionsItem>& modes,
                                                       std::string_view method)
{
    // Pictures of an earlier report with more modes would otherwise stand beside this page.
    RemoveOldPictures(folder);
    if (display) {
        const CJpegWriter::Status status =
            display->SaveJpeg(QString::fromStdString(folder.string()), false);
        if (status != CJpegWriter::Status::Ok)
            return {false, false, "Не удалось записать изображения спектров."};
    }
    // A busy element list leaves the result table with its header row only.
    CFileArray<CElementItem> elements;
    elements.SetName(SharedFileNames::kElementArray);
    // If the list cannot be loaded, the result table has only its header row and the Outcome still
    // counts as calculated.
    if (!IsLoaded(elements.Load()))
        elements.RemoveAll();
    // The measured set is titled after its sample and stamped when its last mode came in; a set that
    // cannot be read leaves both unknown.
    CFileArray<CSpectrumItem> spectra;
    spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
    const bool measured = IsLoaded(spectra.Load());
    CHtmlReport report;
    // The sample title and time come from the spectrum set only when it loaded; otherwise they are
    // empty and 0, which the page shows as unknown.
    report.SetAnalysis({measured ? spectra.GetTitle() : std::string(), std::string(method), measured ? spectra.GetTime() : 0});
    return report.Write(folder / kFileName, kTitle, elements, modes);
}
