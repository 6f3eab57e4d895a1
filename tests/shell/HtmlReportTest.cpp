/*
 * Tests the HTML analysis report: how values are formatted, how spectrum pictures are named, and
 * what whole pages look like once written into a temporary folder. The fixture points
 * TELLARIX_FILES at a data subfolder and sends file URLs to a catcher, so opening the page is only
 * recorded. Each test stores the file arrays the report reads, writes a page, reads its
 * Windows-1251 bytes back and parses them as a browser would. The checks cover headings, rows,
 * mode filters, pictures, the write result and the operator notice.
 */
#include "controls/CEsp.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "physics/CSpectrumItem.h"
#include "shell/CHtmlReport.h"
#include "shell/CTextExport.h"

#include <QDesktopServices>
#include <QImage>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

// Takes the pages the report opens, so that no browser starts.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to Open, in order; the tests check both the count and the local path.
    QList<QUrl> urls;
public slots:
    // setUrlHandler finds this method by the name "Open", and Qt requires it to be a slot, so
    // renaming it or moving it out of the slots section stops the routing.
    void Open(const QUrl& url) { urls.append(url); }
};

namespace {

// text is the markup-free text with entities decoded, so a "<b>" found here was escaped in the
// bytes; images lists image names in page order.
struct ParsedPage {
    QString text;
    QStringList images;
};

// The page as a browser reads it: its text and the pictures it shows.
ParsedPage Parse(const std::string& cp1251)
{
    QTextDocument document;
    // The page is stored in Windows-1251 and QString::fromStdString expects UTF-8, so the bytes
    // are converted first.
    document.setHtml(QString::fromStdString(Cp1251::ToUtf8(cp1251)));
    ParsedPage page{document.toPlainText(), {}};
    // Walks each fragment of each block so images come out in document order; the picture test
    // compares that order joined by spaces.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                page.images.append(it.fragment().charFormat().toImageFormat().name());
    return page;
}

std::string ReadAll(const std::filesystem::path& path)
{
    // Binary mode keeps any "\r" intact for the one-line check; a missing file yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

CElementItem Element(const char* symbol, double conc, double intensity, double error)
{
    CElementItem item;
    item.SetSymbol(symbol);
    item.m_dConcentration = conc;
    item.m_dIntensity = intensity;
    item.m_dError = error;
    return item;
}

// Fields not set here, such as the tube and real time, keep what the default constructor gives.
CMeasureConditionsItem Mode(int kV, int uA, int filter, int seconds)
{
    CMeasureConditionsItem mode;
    mode.m_nVoltage = kV;
    mode.m_nCurrent = uA;
    mode.m_nFilter = filter;
    mode.m_nLiveTime = seconds;
    return mode;
}

// A display with a flat-topped peak per mode, enough to draw a picture.
void LoadSpectra(CEsp& esp, int modes)
{
    // A 10-count floor under a Gaussian of width 5 channels centred on channel 640: channel 640
    // holds 1010 counts, channel 645 holds about 378.
    std::vector<double> counts(2048);
    for (int i = 0; i < 2048; ++i)
        counts[i] = 10.0 + 1000.0 * std::exp(-std::pow((i - 640) / 5.0, 2));
    esp.SetSpectrumCount(modes);
    for (int m = 0; m < modes; ++m)
        esp.SetSpectrum(m, 2048, counts.data(), 0.0, 0.01, 0.0, QStringLiteral("Проба %1").arg(m + 1));
}

class HtmlReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every later path lives under this directory, so a failed temporary folder stops the test
        // here.
        ASSERT_TRUE(dir.isValid());
        ::setenv("TELLARIX_FILES", qPrintable(dir.filePath(QStringLiteral("data"))), 1);
        // The folder TELLARIX_FILES names is created before anything is saved.
        std::filesystem::create_directories(Data());
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "Open");
    }
    void TearDown() override
    {
        // Undoes both SetUp changes so later tests in the same process start without the catcher
        // or the variable.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ::unsetenv("TELLARIX_FILES");
    }
    std::filesystem::path Folder() const { return dir.path().toStdString(); }
    std::filesystem::path Data() const { return Folder() / "data"; }

    // Stores a one-entry filter list. As these tests use it, mode filter number 2 shows that
    // entry, while 0, 1 and 3 show "Нет".
    void SaveFilters(std::string_view material, double thicknessMm)
    {
        CFileArray<CFiltersAndTargetsItem> filters;
        filters.SetName(SharedFileNames::kFiltersAndTargetsArray);
        filters.SetSize(1);
        filters[0].SetMaterial(material);
        filters[0].m_dThickness = thicknessMm;
        ASSERT_EQ(filters.Save(), IoStatus::Ok);
    }

    QTemporaryDir dir;
    UrlCatcher catcher;
};

} // namespace

TEST(HtmlReportFormat, ValuesGainDecimalsAsTheyShrink)
{
    struct Case {
        double v;
        int column;
        const char* text;
    };
    const Case cases[] = {
        {12.345, 0, "12.35"},     {0.5, 0, "0.500"},   {0.00042, 0, "0.000420"}, {0.0, 0, "0.00"},
        {1.0, 0, "1.00"},         {0.1, 0, "0.100"},   {0.05, 1, "0.0500"},      {0.0, 2, "0.0"},
        {0.5, 2, "0.50"},         {-2.0, 0, "-2.000000"}, {-1.0, 2, "-1.00000"}, {1234.5, 1, "1234.50"},
    };
    // Small values get more decimals, e.g. 0.00042 in column 0 gives "0.000420", and 12.345 gives
    // "12.35"; negative values take the widest form, so -2.0 gives "-2.000000".
    for (const Case& c : cases)
        EXPECT_EQ(CHtmlReport::FormatValue(c.v, c.column), c.text) << c.v << " column " << c.column;
}

TEST(HtmlReportFormat, PictureNamesKeepTheLiteralZero)
{
    CHtmlReport report;
    // The tenth name is "Spectrum010.jpg", not "Spectrum10.jpg": a literal 0 comes before the
    // number, not zero padding.
    report.SetSpectrumImageNames(10);
    ASSERT_EQ(report.ImageNames().size(), 10u);
    EXPECT_EQ(report.ImageNames()[0], "Spectrum01.jpg");
    EXPECT_EQ(report.ImageNames()[9], "Spectrum010.jpg");
}

TEST_F(HtmlReportTest, AnalysisReportShowsResultsModesAndFreshPictures)
{
    // A material that looks like markup checks that it is escaped in the page.
    SaveFilters("<b>", 0.1);
    CFileArray<CElementItem> elements;
    elements.SetName(SharedFileNames::kElementArray);
    elements.SetSize(3);
    elements[0] = Element("Fe", 12.345, 1520.25, 0.5);
    elements[1] = Element("Cu", 0.00042, 3.5, 2.26);
    elements[2] = Element("W", 0.0, 7.75, 0.0);
    // An unresolved element is expected to read "не определена" instead of its zero concentration.
    elements[2].m_bUnresolved = 1;  // the server could not tell it from its neighbours
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    CFileArray<CMeasureConditionsItem> modes;
    modes.SetSize(2);
    modes[0] = Mode(40, 100, 2, 60);
    modes[1] = Mode(15, 300, 1, 30);
    // A picture of an earlier report with three modes.
    std::ofstream(Folder() / "Spectrum03.jpg") << "stale";
    // The measured set names its sample and the time of its measurement.
    constexpr std::int32_t kMeasured = 1700000000;
    CFileArray<CSpectrumItem> measured;
    measured.SetName(SharedFileNames::kMultiSpectrumFileArray);
    // The "<2>" in the title must also survive as text in the heading.
    measured.SetTitle(Cp1251::FromUtf8("Сталь <2>"));
    measured.Header().m_time = kMeasured;
    measured.SetSize(2);
    ASSERT_EQ(measured.Save(), IoStatus::Ok);

    CEsp esp;
    // The display is 800x400, yet the pictures are expected at 1280x640, so their size does not
    // follow the widget.
    esp.resize(800, 400);
    LoadSpectra(esp, 2);
    const CHtmlReport::Outcome outcome = CHtmlReport::CreateAnalysisReport(Folder(), &esp, modes, Cp1251::FromUtf8("Нерж"));
    ASSERT_TRUE(outcome.written) << outcome.error;
    EXPECT_TRUE(outcome.opened);
    // A page that was both written and opened produces an empty notice.
    EXPECT_EQ(CHtmlReport::OperatorNotice(outcome, Folder() / "Report.html"), "");

    const std::string bytes = ReadAll(Folder() / "Report.html");
    EXPECT_EQ(bytes.find_first_of("\r\n"), std::string::npos) << "the page is one line";
    EXPECT_NE(bytes.find("charset=windows-1251"), std::string::npos);
    const ParsedPage page = Parse(bytes);
    // The error column is rounded more coarsely: 2.26 is expected as "2.3" and 0.5 as "0.50".
    for (const char* text : {"Железо", "12.35", "1520.25", "0.50", "Медь", "0.000420", "3.50", "2.3",
                             "Вольфрам", "не определена", "7.75",
                             "<b> : 0.100 mm.", "Нет", "Таблица результатов", "Режимы измерения", "Спектр"})
        EXPECT_TRUE(page.text.contains(QString::fromUtf8(text))) << text;
    EXPECT_EQ(bytes.find("<b> :"), std::string::npos) << "a filter material is shown as text, not markup";
    // Headed as the printed result is.
    const QString heading = QStringLiteral("Проба: Сталь <2>\nМетод: Нерж\nДата анализа: ")
        + QString::fromStdString(CTextExport::FormatDate(kMeasured));
    EXPECT_TRUE(page.text.contains(heading)) << page.text.toStdString();

    QStringList spectra;
    for (const QString& name : page.images)
        if (name.startsWith(QStringLiteral("Spectrum")))
            spectra.append(name);
    // Two modes give exactly two spectrum pictures, so the earlier Spectrum03.jpg must not be
    // named in the page.
    EXPECT_EQ(spectra, (QStringList{QStringLiteral("Spectrum01.jpg"), QStringLiteral("Spectrum02.jpg")}));
    for (const QString& name : spectra) {
        const QImage picture(QString::fromStdString((Folder() / name.toStdString()).string()));
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        EXPECT_EQ(picture.size(), QSize(1280, 640)) << name.toStdString();
    }
    EXPECT_FALSE(std::filesystem::exists(Folder() / "Spectrum03.jpg")) << "stale picture removed";
    // The one open request must point at the written Report.html.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), (Folder() / "Report.html").string());
}

TEST_F(HtmlReportTest, EmptyListsKeepTheHeadersAndTheContents)
{
    CFileArray<CElementItem> elements;
    CFileArray<CMeasureConditionsItem> modes;
    CHtmlReport report;
    const CHtmlReport::Outcome outcome = report.Write(Folder() / "Report.html", "Отчёт <1>", elements, modes);
    ASSERT_TRUE(outcome.written) << outcome.error;
    const std::string bytes = ReadAll(Folder() / "Report.html");
    const ParsedPage page = Parse(bytes);
    EXPECT_TRUE(page.text.contains(QStringLiteral("Отчёт <1>")));
    // Missing data still yields a heading: an empty sample, "не задан" for the method and "не
    // известна" for the date.
    EXPECT_TRUE(page.text.contains(QStringLiteral("Проба: \nМетод: не задан\nДата анализа: не известна")))
        << page.text.toStdString();
    EXPECT_TRUE(page.text.contains(QStringLiteral("Концентрация")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("Время (сек)")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("Спектр..")));
    EXPECT_FALSE(page.text.contains(QStringLiteral(" Spectrum ")));
    // This row marker is expected only on data rows, so its absence shows that the empty lists
    // gave no rows.
    EXPECT_EQ(bytes.find("<TR bgColor=#eeeeee>"), std::string::npos) << "no data rows";
}

TEST_F(HtmlReportTest, FilterNumbersOutsideTheListShowNone)
{
    SaveFilters("Al", 0.1);
    CFileArray<CElementItem> elements;
    CFileArray<CMeasureConditionsItem> modes;
    modes.SetSize(3);
    modes[0] = Mode(10, 10, 0, 1);
    // Filter 3 lies past the single stored entry, and filter 0 has none, which gives the two "Нет"
    // counted below.
    modes[1] = Mode(20, 20, 3, 2);  // past the one filter
    modes[2] = Mode(30, 30, 2, 3);
    CHtmlReport report;
    const QString text = Parse(report.BuildPage("T", elements, modes)).text;
    EXPECT_EQ(text.count(QStringLiteral("Нет")), 2);
    EXPECT_TRUE(text.contains(QStringLiteral("Al : 0.100 mm.")));
}

TEST_F(HtmlReportTest, UnwritablePageIsReportedAndNotOpened)
{
    CFileArray<CElementItem> elements;
    CFileArray<CMeasureConditionsItem> modes;
    CHtmlReport report;
    // The "missing" subfolder is never created, so the write fails and nothing is sent to the
    // catcher.
    const CHtmlReport::Outcome outcome = report.Write(Folder() / "missing" / "Report.html", "T", elements, modes);
    EXPECT_FALSE(outcome.written);
    EXPECT_FALSE(outcome.opened);
    EXPECT_FALSE(outcome.error.empty());
    // For a failed write, the operator notice is exactly the error text.
    EXPECT_EQ(CHtmlReport::OperatorNotice(outcome, Folder() / "missing" / "Report.html"), outcome.error);
    EXPECT_TRUE(catcher.urls.isEmpty());
}

// The camera picture is named only where it lies beside the page (a broken image otherwise), and a
// page no program opens is announced with its place.
TEST_F(HtmlReportTest, PageNamesOnlyPicturesThatExistAndSaysWhereItLiesWhenNotOpened)
{
    CFileArray<CElementItem> elements;
    CFileArray<CMeasureConditionsItem> modes;
    modes.SetSize(2);
    modes[0] = Mode(10, 10, 1, 1);
    modes[1] = Mode(20, 20, 1, 1);
    std::ofstream(Folder() / "Spectrum02.jpg") << "picture";
    // Each step lays one more picture beside the page.
    const std::pair<const char*, QStringList> steps[] = {
        {nullptr, {"Spectrum02.jpg"}},
        {"Video.jpg", {"Video.jpg", "Spectrum02.jpg"}},
        {"Logo.jpg", {"Logo.jpg", "Video.jpg", "Spectrum02.jpg"}},
    };
    // The writes share one folder, so each step also keeps the earlier files; the expected order
    // is logo, camera, then spectrum.
    for (const auto& [added, expected] : steps) {
        if (added)
            std::ofstream(Folder() / added) << "picture";
        CHtmlReport report;
        ASSERT_TRUE(report.Write(Folder() / "Report.html", "T", elements, modes).written);
        EXPECT_EQ(Parse(ReadAll(Folder() / "Report.html")).images.join(' ').toStdString(), expected.join(' ').toStdString());
    }
    // Without a handler the open fails, so the notice must name the page's full path.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));  // as a desktop without a viewer
    const CHtmlReport::Outcome outcome = CHtmlReport().Write(Folder() / "Report.html", "T", elements, modes);
    EXPECT_TRUE(outcome.written);
    EXPECT_FALSE(outcome.opened);
    const std::string notice = CHtmlReport::OperatorNotice(outcome, Folder() / "Report.html");
    EXPECT_NE(notice.find((Folder() / "Report.html").string()), std::string::npos) << notice;
}

#include "HtmlReportTest.moc"
