#include "server/CResultPrinter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace {

CElement Entry(int z, double concentration)
{
    CElement element;
    element.Initialize(z);
    element.Concentration() = concentration;
    return element;
}

std::tm March5th()
{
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
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(CResultPrinter, PrintsPercentAndPpmLinesToThePort)
{
    const auto port = std::filesystem::temp_directory_path() / ("tx-lpt-" + std::to_string(::getpid()));
    const CResultPrinter printer(port, March5th);
    ASSERT_TRUE(printer.PrintResult("steel", "alloys", {Entry(26, 0.5), Entry(24, 0.0001), Entry(28, 0.0000012)}));
    EXPECT_EQ(ReadAll(port), "   Probe: steel, Method: alloys.  5.3.2001 9:7\r\n"
                             "   Element  Concentration\r\n"
                             "   -------  -------------\r\n"
                             "     Fe:       50.000 %\r\n"
                             "     Cr:          100 ppm\r\n"
                             "     Ni:            1 ppm\r\n"
                             "\r\n\r\n");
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
    EXPECT_FALSE(CResultPrinter("/nonexistent-folder/lp0", March5th).PrintResult("p", "m", {Entry(26, 0.5)}));
    if (std::filesystem::exists("/dev/full")) {
        EXPECT_FALSE(CResultPrinter("/dev/full", March5th).PrintResult("p", "m", {Entry(26, 0.5)}));
    }
}
