// Several processes on one archive: no image ever lost, duplicated or torn.
#include "exchange/CFileArchive.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CKlmItem.h"
#include "platform/DataFolder.h"

#include "DataFolderFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Image = CFileArray<CKlmItem>;
using Archive = CFileArchive<CKlmItem>;

Image MakeImage(const std::string& title, const std::string& group, int records)
{
    Image image;
    image.SetTitle(title);
    image.SetGroup(group);
    image.SetSize(records);
    for (int i = 0; i < records; ++i)
        image[i].m_z = i;
    return image;
}

template <typename ArchiveT>
std::vector<CArchiveKey> List(const ArchiveT& archive)
{
    std::vector<CArchiveKey> keys;
    EXPECT_EQ(archive.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::Ok);
    return keys;
}

class CFileArchiveProcessTest : public DataFolderFixture {
protected:
    void SetUp() override
    {
        DataFolderFixture::SetUp();
        m_archive.SetName("CSpectrumArchive");
    }
    // Runs body in a child process that reports its lines into a file of its own.
    pid_t Spawn(const std::string& report, const std::function<void(std::ofstream&)>& body)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            std::ofstream out(m_folder / report);
            body(out);
            out.flush();
            ::_exit(0);
        }
        return child;
    }
    std::vector<std::string> Lines(const std::string& report) const
    {
        std::ifstream in(m_folder / report);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    Archive m_archive;
};

} // namespace

// Eight savers of distinct titles (title-only mode, as spectra are stored) while one lister and one
// deleter work on the same archive: every save reported ok is present exactly once, unless a delete
// reported removing it.
TEST_F(CFileArchiveProcessTest, ConcurrentSaversListersAndDeleters)
{
    constexpr int kSavers = 8;
    constexpr int kImages = 200;
    std::vector<pid_t> children;
    for (int s = 0; s < kSavers; ++s) {
        children.push_back(Spawn("saver" + std::to_string(s), [&, s](std::ofstream& out) {
            Archive archive;
            archive.SetName("CSpectrumArchive");
            for (int k = 0; k < kImages; ++k) {
                const std::string title = "p" + std::to_string(s) + "-" + std::to_string(k);
                if (archive.Save(MakeImage(title, "g", 1 + k % 3), false, true, true) == ArchiveStatus::Ok)
                    out << title << "\n";
            }
        }));
    }
    children.push_back(Spawn("lister", [&](std::ofstream& out) {
        Archive archive;
        archive.SetName("CSpectrumArchive");
        for (int round = 0; round < 200; ++round) {
            std::vector<CArchiveKey> keys;
            const ArchiveStatus status = archive.GetEntries(keys, 0, 0, "", "");
            if (status != ArchiveStatus::Ok && status != ArchiveStatus::Busy)
                out << "bad listing " << ToString(status) << "\n";
            std::set<std::string> seen;
            for (const auto& key : keys)
                if (!seen.insert(key.m_strTitle).second)
                    out << "duplicate " << key.m_strTitle << "\n";
        }
    }));
    children.push_back(Spawn("deleter", [&](std::ofstream& out) {
        Archive archive;
        archive.SetName("CSpectrumArchive");
        for (int k = 0; k < kImages; k += 10) {
            for (int s = 0; s < kSavers; s += 3) {
                const std::string title = "p" + std::to_string(s) + "-" + std::to_string(k);
                if (archive.Delete({title}) == ArchiveStatus::Ok)
                    out << title << "\n";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }));
    for (pid_t child : children)
        ::waitpid(child, nullptr, 0);

    EXPECT_TRUE(Lines("lister").empty()) << Lines("lister").front();
    std::set<std::string> deleted;
    for (const auto& title : Lines("deleter"))
        deleted.insert(title);
    std::map<std::string, int> present;
    for (const auto& key : List(m_archive))
        ++present[key.m_strTitle];
    int saved = 0;
    for (int s = 0; s < kSavers; ++s) {
        for (const auto& title : Lines("saver" + std::to_string(s))) {
            ++saved;
            const auto found = present.find(title);
            EXPECT_EQ(found == present.end() ? 0 : found->second, deleted.count(title) ? 0 : 1) << title;
        }
    }
    EXPECT_GT(saved, kSavers * kImages * 9 / 10);  // busy refusals are rare
    for (const auto& [title, count] : present)
        EXPECT_EQ(count, 1) << title;
}

// A process rewriting a 2000-image archive, killed at random moments: the archive that survives is
// the old one or the new one, whole; at most one temporary is left at any time, the next listing
// removes it, and a file of another program that merely looks alike is never touched.
TEST_F(CFileArchiveProcessTest, KilledRewriteLeavesTheOldOrTheNewArchiveAndNoTemporary)
{
    constexpr int kImages = 2000;
    constexpr int kKills = 60;
    {
        ImageBuilder bytes;
        const std::int32_t records[2] = {1, 2};
        for (int i = 0; i < kImages; ++i)
            bytes.Prefix(4, 2, ("i" + std::to_string(i)).c_str()).Bytes(records, sizeof records);
        WriteBytes(File("CSpectrumArchive"), bytes.Get());
        ASSERT_EQ(m_archive.Save(MakeImage("X", "A", 1), false, false, false), ArchiveStatus::Ok);
    }
    const std::vector<unsigned char> foreign(3000, 0x3c);
    const auto lookAlike = m_folder / "CSpectrumArchive.sav.q7ZkP2";
    WriteBytes(lookAlike, foreign);
    // Files beside the archive named like it, other than the archive and the look-alike.
    const auto temporaries = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("CSpectrumArchive") && name != "CSpectrumArchive.sav" && entry.path() != lookAlike)
                ++count;
        }
        return count;
    };
    std::minstd_rand random(4242);
    // At least 60 kills, and more (up to 300) until two of them have left a temporary behind.
    constexpr int kMaxKills = 300;
    int sawA = 0, sawB = 0, leftBehind = 0;
    int kill = 0;
    for (; kill < kMaxKills && (kill < kKills || leftBehind < 2); ++kill) {
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const char tick = 1;
            for (;;) {
                (void)m_archive.MoveToGroup("X", "A", "B");
                (void)!::write(done[1], &tick, 1);
                (void)m_archive.MoveToGroup("X", "B", "A");
                (void)!::write(done[1], &tick, 1);
            }
        }
        // A rewrite takes 10 ms on a quiet disk and far longer on a busy machine or under a sanitizer:
        // time the child's last whole rewrite, then strike at a random moment of the next one. Two or
        // three rewrites first, so that the one struck moves the image either way.
        using Clock = std::chrono::steady_clock;
        Clock::time_point last = Clock::now();
        Clock::duration rewrite{};
        char tick = 0;
        for (int rewrites = 2 + static_cast<int>(random() % 2); rewrites > 0; --rewrites) {
            ASSERT_EQ(::read(done[0], &tick, 1), 1);
            const Clock::time_point now = Clock::now();
            rewrite = now - last;
            last = now;
        }
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(rewrite).count();
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (micros + 1)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ::close(done[0]);
        ::close(done[1]);
        const int left = temporaries();
        ASSERT_LE(left, 1) << "kill " << kill;
        leftBehind += left;
        const auto keys = List(m_archive);
        ASSERT_EQ(keys.size(), static_cast<std::size_t>(kImages + 1)) << "kill " << kill;
        const std::string group = keys.back().m_strGroup;
        ASSERT_TRUE(group == "A" || group == "B") << group;
        (group == "A" ? sawA : sawB)++;
        ASSERT_EQ(temporaries(), 0) << "kill " << kill << ": the listing left the temporary";
    }
    std::printf("%d of %d kills left a temporary, %d/%d in group A/B\n", leftBehind, kill, sawA, sawB);
    EXPECT_GT(leftBehind, 0);  // the kills hit rewrites in the middle
    EXPECT_GT(sawA, 0);        // and the archive survived both ways
    EXPECT_GT(sawB, 0);
    EXPECT_EQ(ReadBytes(lookAlike), foreign);
}

// A process appending, killed at random moments: every whole image lists, and the next save cuts
// off a torn tail and appends behind the whole images.
TEST_F(CFileArchiveProcessTest, KilledAppendIsHealedByTheNextSave)
{
    // On a memory file system the writes, not the flushes, take the time, so most kills land
    // inside an append.
    std::filesystem::path folder = "/dev/shm/tx-append-" + std::to_string(::getpid());
    std::error_code ec;
    if (std::filesystem::create_directories(folder, ec)) {
        ::setenv("TELLARIX_FILES", folder.c_str(), 1);
    } else {
        folder.clear();
    }
    struct Cleanup {
        std::filesystem::path path;
        ~Cleanup() { std::error_code e; if (!path.empty()) std::filesystem::remove_all(path, e); }
    } cleanup{folder};
    auto archiveFile = [&] { return DataFolder::FileFor("CSpectrumArchive"); };
    // At least 50 kills, and more (up to 400) until two of them have torn an append.
    constexpr int kKills = 50;
    constexpr int kMaxKills = 400;
    std::minstd_rand random(777);
    int healed = 0;
    int kill = 0;
    for (; kill < kMaxKills && (kill < kKills || healed < 2); ++kill) {
        if (kill % 10 == 0) {
            ASSERT_EQ(m_archive.DeleteAll(), ArchiveStatus::Ok);  // keep the archive small
        }
        std::uintmax_t sizeBefore = std::filesystem::file_size(archiveFile(), ec);
        if (ec)
            sizeBefore = 0;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Large images: the kill often lands inside the write of the record block.
            CFileArchive<CConfigInfoItem> big;
            big.SetName("CSpectrumArchive");
            CFileArray<CConfigInfoItem> image;
            image.SetSize(600);
            for (int n = 0;; ++n) {
                image.SetTitle("a" + std::to_string(kill) + "-" + std::to_string(n));
                (void)big.Save(image, false, false, false);
            }
        }
        // The delay counts from the child's first append: on a loaded machine the child may not have run
        // at all within it otherwise (a fixed count of polls ran out there; the minute ends a hang only).
        const auto appendDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::filesystem::file_size(archiveFile(), ec) <= sizeBefore && std::chrono::steady_clock::now() < appendDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const auto before = List(m_archive);
        const auto size = std::filesystem::file_size(archiveFile(), ec);
        const std::string title = "after" + std::to_string(kill);
        CFileArchive<CConfigInfoItem> archive;
        archive.SetName("CSpectrumArchive");
        CFileArray<CConfigInfoItem> small;
        small.SetTitle(title);
        small.SetSize(1);
        ASSERT_EQ(archive.Save(small, false, false, false), ArchiveStatus::Ok);
        const auto after = List(archive);
        ASSERT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(after.back().m_strTitle, title);
        for (std::size_t i = 0; i < before.size(); ++i)
            ASSERT_EQ(after[i], before[i]);
        // The archive now ends with the new image: exactly the whole images' bytes and it.
        CFileArray<CConfigInfoItem> fetched;
        ASSERT_EQ(archive.Load(title, fetched), ArchiveStatus::Ok);
        if (!ec && std::filesystem::file_size(archiveFile()) < size + 84 + sizeof(CConfigInfoItem))
            ++healed;
    }
    std::printf("%d of %d kills left a torn append behind\n", healed, kill);
    EXPECT_GT(healed, 0);  // some kills hit an append in the middle
}
