/*
 * Tests how CResultPrinter turns element lists into text: a heading, a column header and one line
 * per element, written to a port path. The time comes from a supplied function, so the heading is
 * fixed. A failed write must yield false. A fixture then stores results through CFileArchive in a
 * temporary folder named by environment variables. It has CCalcControl print one result by probe
 * and method, and checks that the newest match is chosen and that a missing one raises a message
 * box instead of output.
 */
#include "server/CResultPrinter.h"

#include "exchange/CFileArchive.h"
#include "platform/Cp1251.h"
#include "server/CAutomationJobs.h"
#include "server/CCalcControl.h"
#include "server/ServerFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

// A result's element as the result archive stores it: concentration in percent.
CElementItem Entry(const char* symbol, double percent, bool bUnresolved = false)
{
    // Concentration is kept in percent; the printer chooses between a percent line and a ppm line
    // from this value.
    CElementItem element;
    element.SetSymbol(symbol);
    element.m_dConcentration = percent;
    element.m_bUnresolved = bUnresolved ? 1 : 0;
    return element;
}

std::tm March5th()
{
    // Zero-initialised so unset fields such as seconds are 0; tm_mon counts from 0, so a value of
    // 2 prints as month 3 in the heading.
    std::tm tm{};
    tm.tm_mday = 5;
    tm.tm_mon = 2;
    tm.tm_year = 101;
    tm.tm_hour = 9;
    tm.tm_min = 7;
    return tm;
}

std::string ReadAll(const std::filesystem::path& path)
{
    // Binary mode keeps the CR LF pairs exactly as written, so the expected strings can compare
    // them byte for byte.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(CResultPrinter, PrintsPercentAndPpmLinesToThePort)
{
    const auto port = std::filesystem::temp_directory_path() / ("tx-lpt-" + std::to_string(::getpid()));
    const CResultPrinter printer(port, March5th);
    // Worked values: 0.01 percent is 100 ppm (times 10 000) and 0.00012 percent is 1.2 ppm,
    // printed as 1. Ppm lines carry no decimals, while percent lines carry three.
    ASSERT_TRUE(printer.PrintResult("steel", "alloys", {Entry("Fe", 50.0), Entry("Cr", 0.01), Entry("Ni", 0.00012), Entry("Co", 0.0, true)}));
    EXPECT_EQ(ReadAll(port), "   Probe: steel, Method: alloys.  5.3.2001 9:7\r\n"
                             "   Element  Concentration\r\n"
                             "   -------  -------------\r\n"
                             "     Fe:       50.000 %\r\n"
                             "     Cr:          100 ppm\r\n"
                             "     Ni:            1 ppm\r\n"
                             "     Co:       " + Cp1251::FromUtf8("не определена") + "\r\n"
                             "\r\n\r\n");
    // An empty list still prints the heading, the column header and the trailing blank lines.
    // Reading back only this text shows that each print replaces the file's content instead of
    // adding to it.
    ASSERT_TRUE(printer.PrintResult("p", "m", {}));
    EXPECT_EQ(ReadAll(port), "   Probe: p, Method: m.  5.3.2001 9:7\r\n"
                             "   Element  Concentration\r\n"
                             "   -------  -------------\r\n"
                             "\r\n\r\n");
    std::filesystem::remove(port);
}

TEST(CResultPrinter, APortThatCannotBeWrittenIsAFailure)
{
    // A folder that does not exist, and a device that refuses every write.
    EXPECT_FALSE(CResultPrinter("/nonexistent-folder/lp0", March5th).PrintResult("p", "m", {Entry("Fe", 50.0)}));
    if (std::filesystem::exists("/dev/full")) {
        // Writes to /dev/full fail on Linux, so the port opens but the write must still be
        // reported as a failure; the check is skipped where the device is absent.
        EXPECT_FALSE(CResultPrinter("/dev/full", March5th).PrintResult("p", "m", {Entry("Fe", 50.0)}));
    }
}

// The automation's printout of a stored result: the newest result of the probe by the method, its
// elements as the Result window has them. Before, only the heading was printed.
class StoredResultPrintout : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        ASSERT_TRUE(m_folder.isValid());
        // The port sits inside the temporary folder. Both environment variables are set before any
        // result is stored or printed, so the archives and the printout stay in this folder.
        m_port = std::filesystem::path(m_folder.path().toStdString()) / "lp0";
        ::setenv("TELLARIX_FILES", m_folder.path().toUtf8().constData(), 1);
        ::setenv("TELLARIX_PRINTER_PORT", m_port.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("TELLARIX_PRINTER_PORT");
        ::unsetenv("TELLARIX_FILES");
    }

    // ASSERT_EQ inside this void helper only returns from the helper, so a failed save lets the
    // calling test go on.
    static void StoreResult(const std::string& probe, const std::string& method, std::int32_t time,
                            const std::vector<CElementItem>& elements, const char* archiveName = "CResultArchive")
    {
        CFileArray<CElementItem> result;
        result.SetTitle(probe);
        result.SetGroup(method);
        result.Header().m_time = time;
        for (const CElementItem& element : elements) {
            result.SetSize(result.GetSize() + 1);
            result[result.GetSize() - 1] = element;
        }
        CFileArchive<CElementItem> archive;
        archive.SetName(archiveName);
        ASSERT_EQ(archive.Save(result, false, false, false), ArchiveStatus::Ok);
    }

    QTemporaryDir m_folder;
    std::filesystem::path m_port;
    // The first argument receives each function handed to it and drops it, so nothing posted
    // through these jobs runs during the tests.
    CAutomationJobs m_jobs{[](std::function<void()>) {}, nullptr, nullptr};
};

TEST_F(StoredResultPrintout, PrintsTheNewestResultOfTheProbeByTheMethod)
{
    // Only the time-3000 entry matches both probe and method and is newer than time 1000; the
    // entries at 5000 and 6000 differ in method or probe.
    StoreResult("steel", "alloys", 1000, {Entry("Fe", 10.0)});
    StoreResult("steel", "alloys", 3000, {Entry("Fe", 60.0), Entry("W", 0.0, true)});
    StoreResult("steel", "other", 5000, {Entry("Cu", 1.0)});
    StoreResult("brass", "alloys", 6000, {Entry("Zn", 1.0)});
    CCalcControl(m_jobs).PrintResult("steel", "alloys");
    const std::string text = ReadAll(m_port);
    EXPECT_NE(text.find("Probe: steel, Method: alloys."), std::string::npos) << text;
    EXPECT_NE(text.find("     Fe:       60.000 %\r\n      W:       " + Cp1251::FromUtf8("не определена") + "\r\n\r\n"),
              std::string::npos) << text;
    EXPECT_EQ(text.find("Fe:       10.000"), std::string::npos) << text;
    EXPECT_EQ(text.find("Cu:"), std::string::npos) << text;
    EXPECT_EQ(text.find("Zn:"), std::string::npos) << text;
    EXPECT_TRUE(box.ShownBoxes().empty());
}

TEST_F(StoredResultPrintout, AResultThatIsNotStoredIsSaidAndNothingPrinted)
{
    StoreResult("steel", "alloys", 1000, {Entry("Fe", 10.0)});
    CCalcControl(m_jobs).PrintResult("steel", "brass");
    EXPECT_FALSE(std::filesystem::exists(m_port));
    ASSERT_EQ(box.ShownBoxes().size(), 1u);
    EXPECT_EQ(box.ShownBoxes()[0].text, "Результат не напечатан: нет результата пробы steel по методу brass.");
}

// A result the shell put only into the Result window's selection, of no method (stored under "none").
TEST_F(StoredResultPrintout, AResultOnlyInTheSelectionAndOfNoMethodIsPrinted)
{
    StoreResult("steel", "", 1000, {Entry("Cr", 18.0)}, "CSelectResultArchive");
    CCalcControl(m_jobs).PrintResult("steel", "");
    EXPECT_NE(ReadAll(m_port).find("     Cr:       18.000 %\r\n"), std::string::npos) << ReadAll(m_port);
    EXPECT_TRUE(box.ShownBoxes().empty());
}
