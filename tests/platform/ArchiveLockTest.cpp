#include "platform/ArchiveLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ArchiveLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path() / ("tx-archive-lock-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path m_folder;
};

} // namespace

// A holder in another program keeps everyone out (Busy after the wait, never a second holder); once
// it is killed, its lock is gone at once, though the file stays.
TEST_F(ArchiveLockTest, LiveHolderMakesOthersBusyAndAKilledOneLeavesNoStaleLock)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        ArchiveLock lock;
        const char taken = lock.Take() == LockedFile::Status::Ok ? 'y' : 'n';
        (void)::write(ready[1], &taken, 1);
        for (;;)
            ::pause();
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ASSERT_EQ(taken, 'y');

    ArchiveLock other(3);
    EXPECT_EQ(other.Take(), LockedFile::Status::Busy);
    EXPECT_FALSE(other.IsHeld());

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(std::filesystem::exists(ArchiveLock::Path()));
    ArchiveLock after(1);
    EXPECT_EQ(after.Take(), LockedFile::Status::Ok);
    EXPECT_TRUE(after.IsHeld());
}

// Readers hold it together; while any holds it, a change waits (Busy here), and a changer keeps
// readers out in turn.
TEST_F(ArchiveLockTest, SharedHoldersReadTogetherAndExcludeAChange)
{
    ArchiveLock first(1, ArchiveLock::Access::Shared), second(1, ArchiveLock::Access::Shared);
    ASSERT_EQ(first.Take(), LockedFile::Status::Ok);
    EXPECT_EQ(second.Take(), LockedFile::Status::Ok);
    EXPECT_FALSE(first.AllowsChanges());
    ArchiveLock change(3);
    EXPECT_EQ(change.Take(), LockedFile::Status::Busy);
    first.Release();
    EXPECT_EQ(change.Take(), LockedFile::Status::Busy);
    second.Release();
    ASSERT_EQ(change.Take(), LockedFile::Status::Ok);
    EXPECT_TRUE(change.AllowsChanges());
    ArchiveLock reader(3, ArchiveLock::Access::Shared);
    EXPECT_EQ(reader.Take(), LockedFile::Status::Busy);
}

TEST_F(ArchiveLockTest, NoDataFolderIsAnErrorNotAWait)
{
    std::filesystem::remove_all(m_folder);
    ArchiveLock lock;
    EXPECT_EQ(lock.Take(), LockedFile::Status::IoError);
    EXPECT_EQ(lock.Error(), ENOENT);
}
