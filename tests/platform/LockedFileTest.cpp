/*
 * Exercises a file wrapper that opens under an exclusive lock. A missing file is reported at once
 * unless creation is asked for. A second holder retries a bounded number of times before giving up
 * as Busy. Reads, writes, truncation and identity all act on the opened file, and each test works
 * on a scratch path that is removed first.
 */
#include "platform/LockedFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

std::filesystem::path Scratch(const char* name)
{
    // The folder name carries the process id, so test processes running side by side do not share
    // scratch files.
    auto dir = std::filesystem::temp_directory_path() / ("tx-locked-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::filesystem::remove(path);
    return path;
}

} // namespace

TEST(LockedFile, MissingFileIsReportedAtOnceUnlessCreating)
{
    const auto path = Scratch("missing.sav");
    LockedFile file;
    EXPECT_EQ(file.Open(path, LockedFile::Mode::Existing), LockedFile::Status::Missing);
    EXPECT_EQ(file.Waits(), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(file.Open(path, LockedFile::Mode::CreateIfMissing), LockedFile::Status::Ok);
    EXPECT_EQ(file.Size(), 0);
}

// flock excludes a second open in the same process too (fcntl locks would not).
TEST(LockedFile, SecondHolderInTheSameProcessIsBusyUntilTheFirstCloses)
{
    const auto path = Scratch("held.sav");
    LockedFile first;
    ASSERT_EQ(first.Open(path, LockedFile::Mode::CreateIfMissing), LockedFile::Status::Ok);
    LockedFile second;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(second.Open(path, LockedFile::Mode::Existing), LockedFile::Status::Busy);
    const auto waited = std::chrono::steady_clock::now() - start;
    // With kTries attempts there are kTries - 1 waits between them, each at least kMinWaitMs, so
    // the refused open lasts no less than their product.
    EXPECT_EQ(second.Waits(), LockedFile::kTries - 1);
    EXPECT_GE(waited, std::chrono::milliseconds((LockedFile::kTries - 1) * LockedFile::kMinWaitMs));
    first.Close();
    EXPECT_EQ(second.Open(path, LockedFile::Mode::Existing), LockedFile::Status::Ok);
    EXPECT_EQ(second.Waits(), 0);
}

TEST(LockedFile, ReadsWritesAndIdentityFollowTheFile)
{
    const auto path = Scratch("rw.sav");
    LockedFile file;
    ASSERT_EQ(file.Open(path, LockedFile::Mode::CreateIfMissing), LockedFile::Status::Ok);
    ASSERT_TRUE(file.Write("abcdef", 6));
    ASSERT_TRUE(file.Seek(2));
    // Truncation cuts at the current offset: after six bytes are written and the offset is moved
    // to 2, the file holds "ab", so an 8-byte read returns 2.
    ASSERT_TRUE(file.Truncate());
    ASSERT_TRUE(file.Seek(0));
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, sizeof buf), 2u);
    EXPECT_EQ(std::string(buf), "ab");
    EXPECT_EQ(file.Identity(), LockedFile::IdentityOf(path));
    file.Close();
    EXPECT_FALSE(file.Read(buf, 1).has_value());
}
