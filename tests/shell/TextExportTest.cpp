/*
 * Exercises the text import and export of spectra and element results. Spectra are formatted to
 * text and parsed back under three line-ending styles; damaged input must be refused whole, naming
 * its line and leaving the target untouched. Result text is parsed into keys and element lists
 * with a chosen decimal separator and checked for name width and code-page characters. It is
 * imported into both result archives, which must stay unchanged when a file is refused or the disk
 * fills. Tables and reports are formatted from lists and keys, and each test works in its own
 * temporary data folder.
 */
#include "shell/CTextExport.h"

#include "exchange/CFileArchive.h"
#include "platform/Cp1251.h"
#include "platform/IoCause.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

// Two spectra differing in tube, voltage and counts; every count is a whole number below 5000, so
// floats hold it exactly and the round trip compares counts with equality.
CFileArray<CSpectrumItem> TwoSpectra()
{
    CFileArray<CSpectrumItem> spectra;
    spectra.SetSize(2);
    for (int i = 0; i < 2; ++i) {
        CSpectrumItem& s = spectra[i];
        s.m_nTube = 1 + i;
        s.m_dVoltage = 40.0 + i;
        s.m_dCurrent = 120.5;
        s.m_nFilterZ = 13;
        s.m_dFilterThickness = 0.05;
        s.m_nAtmosphere = 2;
        s.m_dRealTime = 101.25;
        s.m_dLiveTime = 100.125;
        s.m_dDeadTime = 3.5;
        s.m_nCountRate = 2;
        s.m_dZero = -0.0125;
        s.m_dGain = 0.01003;
        for (int c = 0; c < 2048; ++c)
            s.m_fCounts[c] = static_cast<float>((c * 37 + i * 11) % 5000);
    }
    return spectra;
}

class TextExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep concurrent runs and tests from sharing files.
        m_folder = std::filesystem::temp_directory_path() / ("tx-text-" + std::to_string(::getpid()) + "-"
                                                             + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
    }
    // Removes the folder with every archive written into it.
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    // Writes bytes unchanged, line ends included, into the test folder and returns the path.
    std::filesystem::path Write(const std::string& name, const std::string& bytes)
    {
        const auto path = m_folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path m_folder;
};

} // namespace

TEST_F(TextExportTest, SpectraRoundTripToThePrecisionOfTheFormat)
{
    const auto spectra = TwoSpectra();
    const std::string text = CTextExport::FormatSpectra(spectra);
    EXPECT_EQ(text.find("\r\r\n"), std::string::npos);  // "\r\n" line ends, written as such
    // Voltage has one decimal; the first channel line shows the zero of -0.0125 as -0.013 beside
    // count 0, right-aligned.
    EXPECT_NE(text.find("Voltage:  40.0\r\n"), std::string::npos);
    EXPECT_NE(text.find(" -0.013\t      0\r\n"), std::string::npos);

    // Whatever line ends the file came with.
    for (const std::string& ending : {std::string("\r\n"), std::string("\r\r\n"), std::string("\n")}) {
        std::string variant;
        // Each \r\n pair becomes the chosen ending, the index skipping the pair's second byte.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "\r\n") == 0) {
                variant += ending;
                ++i;
            } else {
                variant += text[i];
            }
        }
        CFileArray<CSpectrumItem> read;
        // Five items beforehand: the parse must leave exactly the two it read.
        read.SetSize(5);
        read[0].m_nFlags = 3;  // nothing old survives an import
        // An empty optional means success; a value carries the failing line and text.
        ASSERT_FALSE(CTextExport::ParseSpectra(variant, read).has_value());
        ASSERT_EQ(read.GetSize(), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(read[i].m_nTube, 1 + i);
            // Tolerances allow one decimal for voltage and current, two for filter thickness,
            // three for times and 1e-6 for the gain.
            EXPECT_NEAR(read[i].m_dVoltage, 40.0 + i, 0.05);
            EXPECT_NEAR(read[i].m_dCurrent, 120.5, 0.05);
            EXPECT_EQ(read[i].m_nFilterZ, 13);
            // The source spectra never set this symbol, yet the read one carries Al for Z 13.
            EXPECT_STREQ(read[i].m_szFilterSymbol, "Al");
            EXPECT_NEAR(read[i].m_dFilterThickness, 0.05, 0.005);
            EXPECT_EQ(read[i].m_nAtmosphere, 2);
            EXPECT_NEAR(read[i].m_dLiveTime, 100.125, 0.0005);
            EXPECT_NEAR(read[i].m_dRealTime, 101.25, 0.0005);
            EXPECT_NEAR(read[i].m_dDeadTime, 3.5, 0.0005);
            EXPECT_EQ(read[i].m_nCountRate, 2);
            EXPECT_NEAR(read[i].m_dGain, 0.01003, 1e-6);
            // Every read item has 2048 channels and flags cleared.
            EXPECT_EQ(read[i].m_nChannels, 2048);
            EXPECT_EQ(read[i].m_nFlags, 0);
            for (int c = 0; c < 2048; ++c)
                ASSERT_EQ(read[i].m_fCounts[c], spectra[i].m_fCounts[c]) << c;
        }
    }
}

TEST_F(TextExportTest, ABadSpectrumFileIsRefusedWholeWithItsLine)
{
    const std::string good = CTextExport::FormatSpectra(TwoSpectra());
    std::string badNumber = good;
    // The second spectrum's voltage made unreadable.
    badNumber.replace(badNumber.find("Voltage:  41.0"), 14, "Voltage:  4x.0");
    std::string tooMany = good;
    // The last channel count raised to 4096 here and cut to 0 below.
    tooMany.replace(tooMany.rfind("Channel Count: 2048"), 19, "Channel Count: 4096");
    std::string none = good;
    none.replace(none.rfind("Channel Count: 2048"), 19, "Channel Count: 0");
    // Where the parse stops in a truncated file is not fixed, only that a positive line is named.
    const std::string truncated = good.substr(0, good.size() - 100);
    // A count beyond a float's range, from another program, was stored as 3e38 without a word.
    const std::string lastChannel = good.substr(good.rfind('\t', good.size() - 3) + 1);
    const std::string huge = good.substr(0, good.size() - lastChannel.size()) + "1e300\r\n";
    // One plus the newlines before the first match.
    const auto lineOf = [](const std::string& text, const std::string& what) {
        return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(text.find(what)), '\n'));
    };
    struct Case { std::string text; int line; };
    const Case cases[] = {
        {badNumber, lineOf(badNumber, "Voltage:  4x")}, {tooMany, lineOf(tooMany, "Channel Count: 4096")},
        {none, lineOf(none, "Channel Count: 0")},
        {truncated, 0}, {"garbage", 1}, {"Spectrum Condition Count: 0\r\n", 1},
        {huge, lineOf(huge, "1e300")},
    };
    for (const Case& c : cases) {
        // A fresh target with a marker count: every refusal must keep the marker and the size of
        // 2, so nothing is parsed in partly.
        CFileArray<CSpectrumItem> target = TwoSpectra();
        target[0].m_fCounts[0] = 777.0f;
        const auto failure = CTextExport::ParseSpectra(c.text, target);
        ASSERT_TRUE(failure.has_value());
        if (c.line) {
            EXPECT_EQ(failure->nLine, c.line) << failure->strText;
        }
        EXPECT_GT(failure->nLine, 0);
        EXPECT_EQ(target[0].m_fCounts[0], 777.0f);
        EXPECT_EQ(target.GetSize(), 2);
    }
}

TEST_F(TextExportTest, ResultFileLinesDatesAndSeparators)
{
    // Converted to the code page like a stored file; the ',' argument makes commas the decimal
    // mark.
    const std::string text = Cp1251::FromUtf8(
        "Fe\t10,5\t12,25\r\n"            // before any sample: one unnamed result
        "Sample: steel 1\r\n"
        "Method: alloys\r\n"
        "Date: 12/05/08 10:30:00\r\n"
        "Element\tIntensity\tConcentration\r\n"
        "CR\t100,5\t200,5\t18,75\r\n"
        "\r\n"
        "Sample: проба\r\n"
        "Ni\t1\t8\r\n"
        "Cu\t1\t99");                     // no line end: not read
    CTextExport::ParsedResults results;
    ASSERT_FALSE(CTextExport::ParseResults(text, ',', results).has_value());
    ASSERT_EQ(results.lists.size(), 3u);
    // Lines before any Sample line form the first result, with an empty title.
    EXPECT_EQ(results.keys[0].m_strTitle, "");
    EXPECT_EQ(results.lists[0][0].m_dConcentration, 12.25);
    EXPECT_EQ(results.lists[1].GetTitle(), "steel 1");
    EXPECT_EQ(results.lists[1].GetGroup(), "alloys");
    // Dates read day/month/year: 12/05/08 is 12 May 2008, and tm_mon counts from 0, giving 4.
    const std::time_t time = results.lists[1].GetTime();
    std::tm tm{};
    localtime_r(&time, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2008);
    EXPECT_EQ(tm.tm_mon, 4);
    EXPECT_EQ(tm.tm_mday, 12);
    EXPECT_EQ(tm.tm_hour, 10);
    EXPECT_EQ(tm.tm_min, 30);
    ASSERT_EQ(results.lists[1].GetSize(), 1);
    // Each element is its symbol's element, reported as itself.
    const CElementItem& chromium = results.lists[1][0];
    // "CR" normalises to symbol Cr with Z 24, and its name is the symbol.
    EXPECT_EQ(chromium.GetSymbol(), "Cr");
    EXPECT_EQ(chromium.m_nZ, 24);
    EXPECT_EQ(chromium.GetName(), "Cr");
    EXPECT_EQ(chromium.m_dIntensity, 200.5);  // the last number ended by a tab
    // The final field is the concentration; the leading 100.5 lands in neither field.
    EXPECT_EQ(chromium.m_dConcentration, 18.75);
    EXPECT_EQ(results.lists[0][0].m_nZ, 26);
    // The Cyrillic title stays in the code page.
    EXPECT_EQ(results.lists[2].GetTitle(), Cp1251::FromUtf8("проба"));
    ASSERT_EQ(results.lists[2].GetSize(), 1);
    EXPECT_EQ(results.lists[2][0].m_nZ, 28);

    // A UTF-8 file and a point file give the same.
    CTextExport::ParsedResults utf8;
    // UTF-8 input with \n ends and a point separator yields the title converted into the code
    // page, as the code-page file does.
    ASSERT_FALSE(CTextExport::ParseResults("Sample: проба\nNi\t1.5\t8.25\n", '.', utf8).has_value());
    ASSERT_EQ(utf8.lists.size(), 1u);
    EXPECT_EQ(utf8.lists[0].GetTitle(), Cp1251::FromUtf8("проба"));
    EXPECT_EQ(utf8.lists[0][0].m_dConcentration, 8.25);

    // A name as wide as the header's field is kept whole.
    const std::string widest = "Нержавеющая сталь, плавка 44711";
    // 31 code-page bytes, one per letter: the widest accepted, as the refusal cases show.
    ASSERT_EQ(Cp1251::FromUtf8(widest).size(), 31u);
    CTextExport::ParsedResults wide;
    ASSERT_FALSE(CTextExport::ParseResults("Sample: " + widest + "\nNi\t1.5\t8.25\n", '.', wide).has_value());
    ASSERT_EQ(wide.keys.size(), 1u);
    EXPECT_EQ(wide.keys[0].m_strTitle, Cp1251::FromUtf8(widest));
    EXPECT_EQ(wide.lists[0].GetTitle(), Cp1251::FromUtf8(widest));

    // A decimal comma is the numbers' alone: a comma in a name stays one.
    CTextExport::ParsedResults comma;
    // With ',' as the separator, the comma inside the method name is not read as a decimal mark.
    ASSERT_FALSE(CTextExport::ParseResults("Sample: " + widest + "\nMethod: Сталь, 2 режима\nNi\t1,5\t8,25\n", ',',
                                           comma)
                     .has_value());
    ASSERT_EQ(comma.lists.size(), 1u);
    EXPECT_EQ(comma.lists[0].GetTitle(), Cp1251::FromUtf8(widest));
    EXPECT_EQ(comma.lists[0].GetGroup(), Cp1251::FromUtf8("Сталь, 2 режима"));
    ASSERT_EQ(comma.lists[0].GetSize(), 1);
    // 1,5 and 8,25 read as 1.5 and 8.25.
    EXPECT_EQ(comma.lists[0][0].m_dIntensity, 1.5);
    EXPECT_EQ(comma.lists[0][0].m_dConcentration, 8.25);
}

TEST_F(TextExportTest, AResultFileWithABadLineIsRefusedWholeWithItsLine)
{
    struct Case {
        const char* text;
        int line;
        const char* named;  // what the message quotes
    };
    const Case cases[] = {
        {"Sample: A\r\nFe\t1\t2\r\nNi\tabc\txyz\r\n", 3, "abc"},   // intensity does not parse
        {"Sample: A\r\nNi\t1\t2x\r\n", 2, "2x"},                      // nor the concentration
        {"Sample: A\r\nNi\t\t2\r\n", 2, "неверное число"},          // an empty field
        {"Sample: A\r\nXx\t1\t2\r\n", 2, "Xx"},                       // no such element
        {"Sample: A\r\nIron\t1\t2\r\n", 2, "Iron"},
        {"Ni\r\n", 1, "Ni"},                                            // no concentration
        {"Sample: A\r\nDate: 1x/05/08 10:30:00\r\nNi\t1\t2\r\n", 2, "1x/05/08"},
        // Names wider than the header's 31 bytes would be cut to one another entry may have; Cyrillic
        // counts one byte a letter, as it is stored.
        {"Sample: Сталь 12Х18Н10Т, плавка 4471, проба A\r\nNi\t1\t2\r\n", 1, "имя пробы длиннее 31 знака"},
        {"Sample: A\r\nMethod: Legierte Staehle, Spektrometer 2\r\nNi\t1\t2\r\n", 2, "имя метода длиннее"},
        // A character the code page lacks would be stored as '?': "Сплав 中" and "Сплав 日" would be one.
        {"Sample: Сплав 中\r\nNi\t1\t2\r\n", 1, "в имени пробы \"Сплав 中\" есть знак \"中\""},
        {"Sample: A\r\nMethod: α-латунь\r\nNi\t1\t2\r\n", 2, "в имени метода \"α-латунь\" есть знак \"α\""},
    };
    for (const Case& c : cases) {
        CTextExport::ParsedResults results;
        // One key beforehand, so any partial write would change the count.
        results.keys.resize(1);
        const auto failure = CTextExport::ParseResults(c.text, '.', results);
        ASSERT_TRUE(failure.has_value()) << c.text;
        EXPECT_EQ(failure->nLine, c.line) << c.text;
        // Each message quotes the offending text or names the rule broken.
        EXPECT_NE(failure->strText.find(c.named), std::string::npos) << failure->strText;
        EXPECT_EQ(results.keys.size(), 1u) << "left as it was";
    }

    // The import stores nothing of a refused file, not even its good results before the bad line.
    const auto path = Write("bad-results.txt", "Sample: Good\r\nFe\t1\t2\r\nSample: Bad\r\nNi\tabc\txyz\r\n");
    const auto failure = CTextExport::ImportResultFile(path, '.');
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->nLine, 4);
    for (const char* name : {"CResultArchive", "CSelectResultArchive"}) {
        CFileArchive<CElementItem> archive;
        archive.SetName(name);
        std::vector<CArchiveKey> keys;
        // Neither archive holds any entry, Good's included.
        archive.GetEntries(keys, 0, 0, "", "");
        EXPECT_TRUE(keys.empty()) << name;
    }
}

TEST_F(TextExportTest, ImportingTwiceKeepsOneEntryPerTitleAndGroup)
{
    // Two results under method M, A dated and B not.
    const auto path = Write("results.txt", "Sample: A\r\nMethod: M\r\nDate: 01/02/10 11:12:13\r\nFe\t1\t2\r\n"
                                           "Sample: B\r\nMethod: M\r\nCu\t3\t4\r\n");
    ASSERT_FALSE(CTextExport::ImportResultFile(path, '.').has_value());
    // Importing the same titles and group again replaces entries rather than adding them.
    ASSERT_FALSE(CTextExport::ImportResultFile(path, '.').has_value());
    for (const char* name : {"CResultArchive", "CSelectResultArchive"}) {
        CFileArchive<CElementItem> archive;
        archive.SetName(name);
        std::vector<CArchiveKey> keys;
        ASSERT_EQ(archive.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::Ok);
        ASSERT_EQ(keys.size(), 2u) << name;
        EXPECT_NE(keys[0].m_nTime, 0);  // the imported time is kept
    }
    const auto empty = Write("empty.txt", "");
    // Empty and missing files are refused with these exact messages.
    const auto failure = CTextExport::ImportResultFile(empty, '.');
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->strText, "File length Error. Length = 0");
    EXPECT_EQ(CTextExport::ImportResultFile(m_folder / "absent.txt", '.')->strText,
              "Can't open file " + (m_folder / "absent.txt").string());
}

TEST_F(TextExportTest, ResultTablesAndReports)
{
    std::vector<CFileArray<CElementItem>> lists(2);
    std::vector<CArchiveKey> keys(2);
    // Row 0 holds Fe and Cr, row 1 Ni and Fe, so the table columns are Fe, Cr and Ni, in order of
    // first appearance.
    const char* symbols[2][2] = {{"Fe", "Cr"}, {"Ni", "Fe"}};
    for (int r = 0; r < 2; ++r) {
        keys[r].m_strTitle = "s" + std::to_string(r);
        lists[r].SetGroup("m");
        lists[r].SetSize(2);
        for (int e = 0; e < 2; ++e) {
            lists[r][e].SetSymbol(symbols[r][e]);
            lists[r][e].SetName(symbols[r][e]);
            // Concentration 10r + e + 0.5 gives s1 Ni 10.5 and Fe 11.5; intensity 100r + e gives
            // Ni 100.
            lists[r][e].m_dConcentration = 10.0 * r + e + 0.5;
            lists[r][e].m_dIntensity = 100.0 * r + e;
            lists[r][e].m_dError = 0.25;
        }
    }
    // Mode 1 tabulates concentrations at four decimals with the comma; an element a result lacks
    // leaves its cell empty, like Cr in s1.
    EXPECT_EQ(CTextExport::FormatResultTable(lists, keys, 1, ','),
              Cp1251::FromUtf8("\r\nКонцентрация, %\r\n\r\nElement\tFe\tCr\tNi\r\ns0\t0,5000\t1,5000\t\r\ns1\t11,5000\t\t10,5000\r\n"));
    // Mode 2 tabulates intensities under their own heading.
    EXPECT_EQ(CTextExport::FormatResultTable(lists, keys, 2, '.').find(Cp1251::FromUtf8("\r\n\r\nИнтенсивность, cps\r\n\r\nElement")), 0u);
    // No keys produce empty text.
    EXPECT_EQ(CTextExport::FormatResultTable(lists, {}, 1, '.'), "");

    // A stale entry beforehand; the report replaces the ranges with one span per result.
    std::vector<std::pair<int, int>> ranges{{9, 9}};
    const std::string report = CTextExport::FormatResultReport(lists, keys, ranges, '.');
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].first, 0);
    // The spans are contiguous and together cover the whole report.
    EXPECT_EQ(ranges[0].second, ranges[1].first);
    EXPECT_EQ(ranges[1].second, static_cast<int>(report.size()));
    EXPECT_NE(report.find(Cp1251::FromUtf8("Проба: s1\r\nМетод: m\r\n")), std::string::npos);
    // Element lines give symbol, name, intensity to two decimals, then concentration and error to
    // three.
    EXPECT_NE(report.find("Ni\tNi\t100.00\t10.500\t0.250\r\n"), std::string::npos);

    // An undetermined concentration reads as the element table and the printout have it, not as 0.
    lists[1][0].m_dConcentration = 0.0;
    lists[1][0].m_bUnresolved = 1;
    const std::string undetermined = Cp1251::FromUtf8("не определена");
    // The report prints the marker text in place of the concentration.
    EXPECT_NE(CTextExport::FormatResultReport(lists, keys, ranges, '.').find("Ni\tNi\t100.00\t" + undetermined + "\t"),
              std::string::npos);
    // The table puts the same text in s1's Ni column.
    EXPECT_NE(CTextExport::FormatResultTable(lists, keys, 1, '.').find("s1\t11.5000\t\t" + undetermined + "\r\n"),
              std::string::npos);
}

namespace {

// Whole file as bytes for exact comparison; an unopenable file gives an empty vector.
std::vector<unsigned char> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Results already stored, and a file of 100 new ones to import.
std::string SeedAndResultFile(const std::filesystem::path& folder, int stored)
{
    // Also points the data folder here, so the caller's later archive work lands in this folder.
    std::filesystem::create_directories(folder);
    ::setenv("TELLARIX_FILES", folder.c_str(), 1);
    for (const char* name : {"CResultArchive", "CSelectResultArchive"}) {
        CFileArchive<CElementItem> archive;
        archive.SetName(name);
        // Each seeded entry is a 20-element list titled "old" plus its index, under method M.
        for (int i = 0; i < stored; ++i) {
            CFileArray<CElementItem> list;
            list.SetTitle("old" + std::to_string(i));
            list.SetGroup("M");
            list.SetSize(20);
            EXPECT_EQ(archive.Save(list, false, false, false), ArchiveStatus::Ok);
        }
        stored /= 8;  // the selection holds fewer
    }
    std::string text;
    // Text to import: samples new0 to new99, each with Fe and Ni.
    for (int i = 0; i < 100; ++i)
        text += "Sample: new" + std::to_string(i) + "\r\nMethod: M\r\nFe\t1\t2\r\nNi\t3\t4\r\n";
    return text;
}

} // namespace

// On a full disk an import lands in neither result archive, and the message names the archive and
// the cause; with room it lands in both.
TEST_F(TextExportTest, AnImportOnAFullDiskLeavesBothResultArchivesAsTheyWere)
{
    // The sizes the archives take after the import, measured on an ordinary folder.
    const std::string text = SeedAndResultFile(m_folder / "measured", 160);
    const auto file = Write("results.txt", text);
    ASSERT_FALSE(CTextExport::ImportResultFile(file, '.').has_value());
    // Sizes after a successful import give the room each grown archive needs.
    const auto grownSelection = static_cast<std::int64_t>(std::filesystem::file_size(m_folder / "measured" / "CSelectResultArchive.sav"));
    const auto grownResults = static_cast<std::int64_t>(std::filesystem::file_size(m_folder / "measured" / "CResultArchive.sav"));

    SmallDisk disk(4 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    // The data folder now points at the disk; the file to import stays in the test folder.
    SeedAndResultFile(disk.Path(), 160);
    // Snapshots of both archives, compared after the refused import.
    const auto results = FileBytes(disk.Path() / "CResultArchive.sav");
    const auto selection = FileBytes(disk.Path() / "CSelectResultArchive.sav");
    // Room for the first archive's new image, not for the second's beside it.
    disk.FillLeaving(grownResults + grownSelection / 2);

    const auto failure = CTextExport::ImportResultFile(file, '.');
    ASSERT_TRUE(failure.has_value());
    // The failure names the selection archive, the one left without room, and the cause.
    EXPECT_NE(failure->strText.find("CSelectResultArchive.sav"), std::string::npos) << failure->strText;
    EXPECT_NE(failure->strText.find("нет места на диске"), std::string::npos) << failure->strText;
    // The room asked for holds both archives' copies, which stand on the disk together.
    const std::string room = "нужно " + IoCause::Size(static_cast<std::int64_t>(results.size() + selection.size()));
    EXPECT_NE(failure->strText.find(room), std::string::npos) << failure->strText;
    EXPECT_EQ(FileBytes(disk.Path() / "CResultArchive.sav"), results) << "the first archive took part of the import";
    EXPECT_EQ(FileBytes(disk.Path() / "CSelectResultArchive.sav"), selection);
    // No temporary copy of either archive is left behind.
    for (const char* left : {"CResultArchive.sav.tmp", "CSelectResultArchive.sav.tmp"})
        EXPECT_FALSE(std::filesystem::exists(disk.Path() / left)) << left;
}
