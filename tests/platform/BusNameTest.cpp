#include "platform/BusName.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

TEST(BusName, CarriesFolderHashProgramAndPid)
{
    const auto name = BusName::For("/tmp", "tqMath", 4242);
    ASSERT_TRUE(name);
    const std::string prefix = BusName::FolderPrefix("/tmp");
    ASSERT_EQ(prefix.size(), std::string("org.tellarix.F12345678.").size());
    EXPECT_TRUE(prefix.starts_with("org.tellarix.F"));
    EXPECT_EQ(*name, prefix + "tqMath.P4242");
    const auto parts = BusName::Parse(*name, prefix);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->program, "tqMath");
    EXPECT_EQ(parts->pid, 4242u);
}

TEST(BusName, OneFolderOneHashHoweverItIsWritten)
{
    // A folder of this process's own: the same test may run in another build's run at the same time.
    const fs::path dir = fs::temp_directory_path() / ("tx_busname_test-" + std::to_string(::getpid()));
    fs::create_directories(dir / "sub");
    fs::remove(dir / "link");
    fs::create_directory_symlink(dir / "sub", dir / "link");
    const std::string canonical = BusName::FolderPrefix(dir / "sub");
    EXPECT_EQ(BusName::FolderPrefix(dir / "sub" / ""), canonical);
    EXPECT_EQ(BusName::FolderPrefix(dir / "x" / ".." / "sub"), canonical);
    EXPECT_EQ(BusName::FolderPrefix(dir / "link"), canonical);
    EXPECT_NE(BusName::FolderPrefix(dir), canonical);
    fs::remove_all(dir);
}

TEST(BusName, RefusesProgramsThatCannotBeANameElement)
{
    for (const char* program : {"", "9lives", "tq.Math", "tq-Math", "tq Math", "\xd0\xb0"})
        EXPECT_FALSE(BusName::For("/tmp", program, 1)) << program;
    EXPECT_FALSE(BusName::For("/tmp", std::string(65, 'a'), 1));
    EXPECT_TRUE(BusName::For("/tmp", "tx_bus_peer", 1));
}

TEST(BusName, ParseRejectsNamesOfOtherFoldersAndMalformedTails)
{
    const std::string prefix = BusName::FolderPrefix("/tmp");
    for (const std::string& name : {BusName::FolderPrefix("/var") + "tqMath.P1", prefix + "tqMath", prefix + "tqMath.P",
                                   prefix + "tqMath.Px1", prefix + "tqMath.P1.P2", prefix + "9x.P1",
                                   prefix + "tqMath.P99999999999", prefix + "tqMath.P042",
                                   prefix + "tqMath.P+42", std::string("org.freedesktop.DBus"),
                                   std::string(":1.42")})
        EXPECT_FALSE(BusName::Parse(name, prefix)) << name;
    EXPECT_FALSE(BusName::Parse(prefix + "tqMath.P1", ""));
}
