// Several processes on one file: the guarantees that hold between programs.
#include "exchange/CFileArray.h"

#include "DataFolderFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A record that tells which save it came from: every record of one image carries the same stamp,
// and the count is a function of the stamp, so a torn or mixed image cannot pass for a whole one.
struct StampItem {
    std::int32_t writer = 0;
    std::int32_t generation = 0;
    std::int32_t index = 0;
    std::int32_t check = 0;
    char payload[48] = {};
};

int CountFor(int generation) { return 1 + generation % 97; }

void Fill(CFileArray<StampItem>& array, int writer, int generation)
{
    array.SetSize(CountFor(generation));
    for (int i = 0; i < array.GetSize(); ++i) {
        StampItem& r = array[i];
        r.writer = writer;
        r.generation = generation;
        r.index = i;
        r.check = writer * 7919 + generation * 31 + i;
        std::memset(r.payload, 'a' + (generation % 26), sizeof r.payload);
    }
}

// Empty when whole, else what is wrong with the image.
std::string Verify(CFileArray<StampItem>& array)
{
    if (array.GetSize() == 0)
        return "no records";
    const int writer = array[0].writer;
    const int generation = array[0].generation;
    if (array.GetSize() != CountFor(generation))
        return "count " + std::to_string(array.GetSize()) + " for generation " + std::to_string(generation);
    for (int i = 0; i < array.GetSize(); ++i) {
        const StampItem& r = array[i];
        if (r.writer != writer || r.generation != generation || r.index != i
            || r.check != writer * 7919 + generation * 31 + i || r.payload[47] != 'a' + (generation % 26))
            return "record " + std::to_string(i) + " mixed";
    }
    return {};
}

using CFileArrayProcessTest = DataFolderFixture;

// Two processes each load and save the same file 1000 times: every load is ok or busy and gives a
// whole image of one save; every save that follows a good load succeeds or is busy.
TEST_F(CFileArrayProcessTest, TwoProcessesNeverSeeATornImage)
{
    constexpr int kRounds = 1000;
    {
        CFileArray<StampItem> first;
        first.SetName("CStampArray");
        Fill(first, 0, 0);
        ASSERT_EQ(first.Save(), IoStatus::Ok);
    }
    // Each side reports its first fault through its exit status (0: none), and counts the images
    // it loaded from the other side's saves.
    auto run = [](int writer, int& fromOther) -> int {
        CFileArray<StampItem> array;
        array.SetName("CStampArray");
        for (int round = 1; round <= kRounds; ++round) {
            const IoStatus loaded = array.Load();
            if (loaded == IoStatus::Busy)
                continue;
            if (loaded != IoStatus::Ok)
                return 10;
            if (!Verify(array).empty())
                return 11;
            if (array[0].writer != writer && array[0].generation != 0)
                ++fromOther;
            Fill(array, writer, round);
            const IoStatus saved = array.Save();
            if (saved != IoStatus::Ok && saved != IoStatus::Busy)
                return 12;
        }
        return 0;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int unused = 0;
        ::_exit(run(2, unused));
    }
    int fromOther = 0;
    const int mine = run(1, fromOther);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(mine, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(fromOther, 0) << "the two processes never overlapped";

    CFileArray<StampItem> last;
    last.SetName("CStampArray");
    ASSERT_EQ(last.Load(), IoStatus::Ok);
    EXPECT_EQ(Verify(last), "");
    EXPECT_FALSE(std::filesystem::exists(last.TemporaryPath()));
}

// A writer killed at random moments while it saves two large images in turn: the file that survives
// always loads as one of the two, byte for byte.
TEST_F(CFileArrayProcessTest, KilledSaverLeavesTheOldOrTheNewImage)
{
    constexpr int kKills = 60;
    CFileArray<StampItem> imageA;
    CFileArray<StampItem> imageB;
    imageA.SetName("CStampArray");
    imageB.SetName("CStampArray");
    Fill(imageA, 1, 96);   // 97 records
    Fill(imageB, 2, 193);  // 97 records of other content
    imageB.SetSize(4000);  // make the save long enough to be hit in the middle
    for (int i = 97; i < 4000; ++i)
        imageB[i] = imageB[0];
    ASSERT_EQ(imageB.Save(), IoStatus::Ok);
    const auto bytesB = ReadBytes(File("CStampArray"));
    ASSERT_EQ(imageA.Save(), IoStatus::Ok);
    const auto bytesA = ReadBytes(File("CStampArray"));

    std::minstd_rand random(12345);
    int sawA = 0;
    int sawB = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const char tick = 1;
            for (;;) {
                (void)imageB.Save();
                (void)!::write(saved[1], &tick, 1);
                (void)imageA.Save();
                (void)!::write(saved[1], &tick, 1);
            }
        }
        // Let 0 to 2 saves complete, whatever the disk's pace, then strike at a random moment.
        char tick = 0;
        for (int done = static_cast<int>(random() % 3); done > 0; --done)
            ASSERT_EQ(::read(saved[0], &tick, 1), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(saved[0]);
        ::close(saved[1]);
        const auto bytes = ReadBytes(File("CStampArray"));
        if (bytes == bytesA) {
            ++sawA;
        } else if (bytes == bytesB) {
            ++sawB;
        } else {
            ADD_FAILURE() << "kill " << kill << ": a file of " << bytes.size() << " bytes is neither image";
            break;
        }
        CFileArray<StampItem> check;
        check.SetName("CStampArray");
        ASSERT_EQ(check.Load(), IoStatus::Ok);
    }
    // Both images were caught: the kills hit a writer that was really saving.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}

} // namespace
