#include "DataFolderFixture.h"

#include "exchange/CFileArchive.h"
#include "exchange/CFileMatrixArchive.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/CConfigInfoItem.h"
#include "platform/ArchiveLock.h"
#include "exchange/CKlmItem.h"
#include "exchange/CurrentFiles.h"
#include "exchange/CNameMask.h"
#include "platform/Cp1251.h"
#include "exchange/FileFailure.h"
#include "platform/IoCause.h"
#include "platform/ScriptedPrompt.h"
#include "support/SmallDisk.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>

#include <sys/stat.h>

namespace {

using Image = CFileArray<CKlmItem>;
using Archive = CFileArchive<CKlmItem>;

Image MakeImage(const std::string& title, const std::string& group, std::int32_t time, std::vector<int> values)
{
    Image image;
    image.SetTitle(title);
    image.SetGroup(group);
    image.Header().m_time = time;
    image.SetSize(static_cast<int>(values.size()));
    for (int i = 0; i < image.GetSize(); ++i)
        image[i].m_z = values[static_cast<std::size_t>(i)];
    return image;
}

std::vector<std::string> Titles(const Archive& archive)
{
    std::vector<CArchiveKey> keys;
    EXPECT_EQ(archive.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::Ok);
    std::vector<std::string> titles;
    for (const auto& key : keys)
        titles.push_back(key.m_strTitle + "/" + key.m_strGroup);
    return titles;
}

class CFileArchiveTest : public DataFolderFixture {
protected:
    void SetUp() override
    {
        DataFolderFixture::SetUp();
        m_archive.SetName("CElementArchive");
    }
    // Appends images with their own times, as results copied from another archive are stored.
    void Store(std::initializer_list<Image> images)
    {
        for (const Image& image : images)
            ASSERT_EQ(m_archive.Save(image, false, false, false), ArchiveStatus::Ok);
    }
    std::vector<unsigned char> Bytes() const { return ReadBytes(File("CElementArchive")); }

    // Moves the data folder onto a fresh 1 MB disk for the rest of the test; false where no disk may be
    // mounted. The folder comes back at tear-down, also after a failed assertion.
    bool OnSmallDisk()
    {
        m_disk.emplace(1 << 20);
        if (!m_disk->Mounted())
            return false;
        ::setenv("TELLARIX_FILES", m_disk->Path().c_str(), 1);
        return true;
    }
    void TearDown() override
    {
        ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
        m_disk.reset();
        DataFolderFixture::TearDown();
    }

    Archive m_archive;
    std::optional<SmallDisk> m_disk;
};

} // namespace

TEST(CNameMask, MatchTable)
{
    struct Case { const char* mask; const char* name; bool match; };
    const Case cases[] = {
        {"AB?D", "abcd", true}, {"AB?D", "ABXD", true}, {"AB?D", "ABCDE", false}, {"AB?D", "ABD", false},
        {"AB*", "AB", true},    {"AB*", "ABC", true},   {"AB*", "abz", true},     {"A*Z", "ANYTHING", true},
        {"*", "", true},        {"*", "whatever", true}, {"AB?", "AB", false},    {"A?*", "A", false},
        {"AB", "A", false},     {"AB", "ABC", false},   {"", "", true},           {"", "A", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CNameMask(c.mask).Match(c.name), c.match) << c.mask << " ~ " << c.name;
    EXPECT_TRUE(CNameMask(Cp1251::FromUtf8("ПРО*")).Match(Cp1251::FromUtf8("проба")));
}

TEST_F(CFileArchiveTest, EmptyTitleAndGroupAreStoredAsNone)
{
    const Image image = MakeImage("", "", 0, {1});
    ASSERT_EQ(m_archive.Save(image, false, true, true), ArchiveStatus::Ok);
    EXPECT_EQ(Titles(m_archive), std::vector<std::string>{"none/none"});
    EXPECT_EQ(image.GetTitle(), "");  // the caller's image keeps its texts
}

TEST_F(CFileArchiveTest, TitleOnlyReplaceAsksWithTheStoredTitleAndNoLeavesTheFile)
{
    Store({MakeImage("TEST", "A", 100, {1}), MakeImage("other", "A", 100, {2}), MakeImage("test", "B", 100, {3})});
    const auto before = Bytes();

    ScriptedPrompt prompt({false});
    EXPECT_EQ(m_archive.Save(MakeImage("Test", "C", 0, {9}), true, true, true), ArchiveStatus::Declined);
    ASSERT_EQ(prompt.Questions().size(), 1u);
    EXPECT_EQ(prompt.Questions()[0], "'TEST' существует. Заменить?");
    EXPECT_EQ(Bytes(), before);

    prompt.Answer(true);
    const std::int32_t start = static_cast<std::int32_t>(std::time(nullptr));
    EXPECT_EQ(m_archive.Save(MakeImage("Test", "C", 0, {9}), true, true, true), ArchiveStatus::Ok);
    EXPECT_EQ(Titles(m_archive), (std::vector<std::string>{"Test/C", "other/A", "Test/C"}));
    std::vector<CArchiveKey> keys;
    m_archive.GetEntries(keys, 0, 0, "", "");
    EXPECT_GE(keys[0].m_nTime, start);
    Image fetched;
    ASSERT_EQ(m_archive.Load("test", fetched), ArchiveStatus::Ok);
    EXPECT_EQ(fetched[0].m_z, 9);
}

TEST_F(CFileArchiveTest, IdenticalImageIsNotStoredTwice)
{
    Store({MakeImage("r1", "m", 500, {1})});
    const auto before = Bytes();
    EXPECT_EQ(m_archive.Save(MakeImage("R1", "M", 500, {2}), false, false, false), ArchiveStatus::Ok);
    EXPECT_EQ(Bytes(), before);
    Store({MakeImage("r1", "other", 500, {1}), MakeImage("r1", "m", 501, {1})});
    EXPECT_EQ(Titles(m_archive).size(), 3u);
}

TEST_F(CFileArchiveTest, StampTimeOnAndOff)
{
    const Image image = MakeImage("a", "g", 0, {1});
    ASSERT_EQ(m_archive.Save(image, false, false, false), ArchiveStatus::Ok);
    const std::int32_t start = static_cast<std::int32_t>(std::time(nullptr));
    ASSERT_EQ(m_archive.Save(image, false, true, false), ArchiveStatus::Ok);
    std::vector<CArchiveKey> keys;
    m_archive.GetEntries(keys, 0, 0, "", "");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].m_nTime, 0);
    EXPECT_GE(keys[1].m_nTime, start);
    EXPECT_EQ(image.GetTime(), 0);
}

TEST_F(CFileArchiveTest, StampedSaveOfAChangedImageKeepsTheChange)
{
    Store({MakeImage("sample", "method", 1000, {5})});
    Image fetched;
    ASSERT_EQ(m_archive.Load("sample", fetched), ArchiveStatus::Ok);
    fetched[0].m_z = 6;
    ASSERT_EQ(m_archive.Save(fetched, false, true, false), ArchiveStatus::Ok);
    std::vector<CArchiveKey> keys;
    m_archive.GetEntries(keys, 0, 0, "", "");
    ASSERT_EQ(keys.size(), 2u);
    Image newest;
    ASSERT_EQ(m_archive.Find(keys[1], newest, true, true), ArchiveStatus::Ok);
    EXPECT_GT(newest.GetTime(), 1000);
    EXPECT_EQ(newest[0].m_z, 6);
}

TEST_F(CFileArchiveTest, LookupFoldsCaseAndTakesTheFirstInFileOrder)
{
    const std::string upper = Cp1251::FromUtf8("ПРОБА"), lower = Cp1251::FromUtf8("проба");
    Store({MakeImage(upper, "g1", 1, {1}), MakeImage(upper, "g2", 2, {2})});
    Image fetched = MakeImage("mine", "x", 7, {42, 43});
    ASSERT_EQ(m_archive.Load(lower, fetched), ArchiveStatus::Ok);
    EXPECT_EQ(fetched.GetGroup(), "g1");
    ASSERT_EQ(m_archive.Find(CArchiveKey{lower, "G2", 0}, fetched, true, false), ArchiveStatus::Ok);
    EXPECT_EQ(fetched[0].m_z, 2);

    Image untouched = MakeImage("mine", "x", 7, {42, 43});
    EXPECT_EQ(m_archive.Load("absent", untouched), ArchiveStatus::NotFound);
    EXPECT_EQ(untouched.GetTitle(), "mine");
    EXPECT_EQ(untouched.GetSize(), 2);
    EXPECT_EQ(m_archive.Find(CArchiveKey{lower, "g1", 2}, untouched, true, true), ArchiveStatus::NotFound);
}

TEST_F(CFileArchiveTest, LongTitlesAreFoundByTheirFullText)
{
    const std::string longTitle(40, 'T');
    Store({MakeImage(longTitle, "g", 1, {1})});
    EXPECT_EQ(Titles(m_archive), std::vector<std::string>{std::string(31, 'T') + "/g"});
    Image fetched;
    EXPECT_EQ(m_archive.Load(longTitle, fetched), ArchiveStatus::Ok);
    EXPECT_EQ(m_archive.Exists(longTitle, "g"), ArchiveStatus::Ok);
    EXPECT_EQ(m_archive.Delete({longTitle}), ArchiveStatus::Ok);
}

TEST_F(CFileArchiveTest, ListingFiltersByTimeAndMasks)
{
    Store({MakeImage("ABC", "g1", 100, {}), MakeImage("abd", "g2", 200, {}), MakeImage("xyz", "g1", 300, {})});
    struct Case { std::int32_t from, to; const char* title; const char* group; std::size_t count; };
    const Case cases[] = {
        {0, 0, "", "", 3},     {0, 150, "", "", 3},    // one bound alone filters nothing
        {100, 200, "", "", 2}, {200, 300, "", "", 2},  // both bounds belong to the range
        {101, 199, "", "", 0}, {0, 0, "ab*", "", 2},
        {0, 0, "", "G1", 2},   {0, 0, "ab*", "g1", 1},
    };
    for (const Case& c : cases) {
        std::vector<CArchiveKey> keys;
        ASSERT_EQ(m_archive.GetEntries(keys, c.from, c.to, c.title, c.group), ArchiveStatus::Ok);
        EXPECT_EQ(keys.size(), c.count) << c.from << ".." << c.to << " " << c.title << " " << c.group;
    }
}

// The listing sizes its result by the first image: a small first image before large ones, or a mask
// that shows few, leaves the keys complete and holds no more than twice the room they need.
TEST_F(CFileArchiveTest, ListingOfImagesOfMixedSizesHoldsTheRoomOfWhatItShows)
{
    Store({MakeImage("small", "g", 1, {}), MakeImage("large1", "g", 2, std::vector<int>(500, 1)),
           MakeImage("large2", "h", 3, std::vector<int>(500, 2))});
    struct Case { const char* title; std::vector<std::string> shown; };
    const Case cases[] = {{"", {"small", "large1", "large2"}}, {"large2", {"large2"}}, {"none", {}}};
    for (const Case& c : cases) {
        std::vector<CArchiveKey> keys;
        ASSERT_EQ(m_archive.GetEntries(keys, 0, 0, c.title, ""), ArchiveStatus::Ok);
        std::vector<std::string> shown;
        for (const auto& key : keys)
            shown.push_back(key.m_strTitle);
        EXPECT_EQ(shown, c.shown) << c.title;
        EXPECT_LE(keys.capacity(), 2 * keys.size()) << c.title;
    }
}

TEST_F(CFileArchiveTest, MissingArchive)
{
    Archive missing;
    missing.SetName("CTaskArchive");
    std::vector<CArchiveKey> keys{CArchiveKey{"x", "y", 1}};
    EXPECT_EQ(missing.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::Ok);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(missing.Exists("a", "b"), ArchiveStatus::NotFound);
    EXPECT_EQ(missing.Delete({"a"}), ArchiveStatus::NotFound);
    std::vector<Image> images;
    EXPECT_EQ(missing.FindAll({CArchiveKey{"a", "", 0}}, images), ArchiveStatus::Ok);
    EXPECT_EQ(images.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(File("CTaskArchive")));  // nothing is created by reading
}

TEST_F(CFileArchiveTest, EmptyImagesAfterFullOnes)
{
    Store({MakeImage("full", "g", 1, {1, 2, 3}), MakeImage("empty", "g", 2, {})});
    Image fetched;
    ASSERT_EQ(m_archive.Load("empty", fetched), ArchiveStatus::Ok);
    EXPECT_EQ(fetched.GetSize(), 0);
    ASSERT_EQ(m_archive.Delete({"nothing"}), ArchiveStatus::NotFound);  // a rewrite keeps both
    ASSERT_EQ(m_archive.Load("empty", fetched), ArchiveStatus::Ok);
    EXPECT_EQ(fetched.GetSize(), 0);
    ASSERT_EQ(m_archive.Load("full", fetched), ArchiveStatus::Ok);
    EXPECT_EQ(fetched.GetSize(), 3);
}

TEST_F(CFileArchiveTest, OlderShorterRecordsComeBackWithDefaults)
{
    // Configuration records stored 8 bytes long (only the energy zero): the rest reads as defaults,
    // and a rewrite brings the image to the current record size.
    CFileArchive<CConfigInfoItem> archive;
    archive.SetName("CConfigArchive");
    const double zero = 0.125;
    WriteBytes(File("CConfigArchive"), ImageBuilder().Prefix(8, 1, "old").Bytes(&zero, 8).Get());
    CFileArray<CConfigInfoItem> fetched;
    ASSERT_EQ(archive.Load("old", fetched), ArchiveStatus::Ok);
    EXPECT_EQ(fetched[0].m_energyZero, 0.125);
    EXPECT_EQ(fetched[0].m_energyLinear, 0.02);
    EXPECT_EQ(archive.Delete({"absent"}), ArchiveStatus::NotFound);
    EXPECT_EQ(std::filesystem::file_size(File("CConfigArchive")), 84u + sizeof(CConfigInfoItem));
}

TEST_F(CFileArchiveTest, DeleteByTitleAndByKey)
{
    EXPECT_EQ(m_archive.Delete({}), ArchiveStatus::NotFound);
    EXPECT_FALSE(std::filesystem::exists(File("CElementArchive")));
    Store({MakeImage("ABC", "Group1", 10, {}), MakeImage("abc", "group2", 10, {}), MakeImage("abc", "GROUP1", 11, {}),
           MakeImage("keep", "Group1", 10, {})});
    EXPECT_EQ(m_archive.DeleteKeys({CArchiveKey{"abc", "group1", 10}}, true), ArchiveStatus::Ok);
    EXPECT_EQ(Titles(m_archive), (std::vector<std::string>{"abc/group2", "abc/GROUP1", "keep/Group1"}));
    EXPECT_EQ(m_archive.Delete({"ABC"}), ArchiveStatus::Ok);
    EXPECT_EQ(Titles(m_archive), std::vector<std::string>{"keep/Group1"});
    // No temporary is left beside the archive (the data folder's archive lock stays, as it must).
    for (const auto& entry : std::filesystem::directory_iterator(m_folder)) {
        if (entry.path() != ArchiveLock::Path()) {
            EXPECT_EQ(entry.path().filename(), "CElementArchive.sav");
        }
    }
}

TEST_F(CFileArchiveTest, MoveToGroup)
{
    Store({MakeImage("A", "G1", 1, {1}), MakeImage("B", "G1", 2, {}), MakeImage("A", "G2", 3, {})});
    EXPECT_EQ(m_archive.MoveToGroup("a", "g1", "G2"), ArchiveStatus::Ok);
    EXPECT_EQ(Titles(m_archive), (std::vector<std::string>{"A/G2", "B/G1"}));
    Image moved;
    ASSERT_EQ(m_archive.Load("A", moved), ArchiveStatus::Ok);
    EXPECT_EQ(moved.GetTime(), 1);  // position, time and records are kept
    EXPECT_EQ(moved[0].m_z, 1);

    EXPECT_EQ(m_archive.MoveToGroup("B", "G1", "g1"), ArchiveStatus::Ok);  // same group, new letter case
    EXPECT_EQ(Titles(m_archive), (std::vector<std::string>{"A/G2", "B/g1"}));
    EXPECT_EQ(m_archive.MoveToGroup("B", "g1", std::string(40, 'n')), ArchiveStatus::Ok);
    EXPECT_EQ(Titles(m_archive)[1], "B/" + std::string(31, 'n'));

    // Nothing of the title in the old group: the image in the new group stays.
    const auto before = Bytes();
    EXPECT_EQ(m_archive.MoveToGroup("A", "G9", "G2"), ArchiveStatus::NotFound);
    EXPECT_EQ(Bytes(), before);
}

TEST_F(CFileArchiveTest, ExistsAndFindAll)
{
    Store({MakeImage("A", "G1", 5, {1}), MakeImage("B", "G1", 6, {2}), MakeImage("A", "G2", 7, {3})});
    EXPECT_EQ(m_archive.Exists("a", "g1"), ArchiveStatus::Ok);
    EXPECT_EQ(m_archive.Exists("b", "g2"), ArchiveStatus::NotFound);
    std::vector<Image> images;
    ASSERT_EQ(m_archive.FindAll({CArchiveKey{"a", "", 7}, CArchiveKey{"b", "", 99}, CArchiveKey{"A", "x", 5}}, images),
              ArchiveStatus::Ok);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0][0].m_z, 3);
    EXPECT_EQ(images[1].GetTitle(), "untitled");
    EXPECT_EQ(images[1].GetGroup(), "none");
    EXPECT_EQ(images[1].GetSize(), 0);
    EXPECT_EQ(images[2][0].m_z, 1);
}

TEST_F(CFileArchiveTest, DeleteAllEmptiesTheArchive)
{
    Store({MakeImage("A", "G1", 5, {1})});
    EXPECT_EQ(m_archive.DeleteAll(), ArchiveStatus::Ok);
    EXPECT_TRUE(Titles(m_archive).empty());
    Archive missing;
    missing.SetName("CResultArchive");
    EXPECT_EQ(missing.DeleteAll(), ArchiveStatus::Ok);
}

TEST_F(CFileArchiveTest, TornTailListsWholeImagesAndTheNextSaveHealsIt)
{
    Store({MakeImage("one", "g", 1, {1}), MakeImage("two", "g", 2, {2, 2})});
    auto bytes = Bytes();
    const std::size_t whole = bytes.size();
    const auto third = MakeImage("three", "g", 3, {3, 3, 3});
    Store({third});
    bytes = Bytes();
    bytes.resize(bytes.size() - 5);  // an append cut short
    WriteBytes(File("CElementArchive"), bytes);

    EXPECT_EQ(Titles(m_archive), (std::vector<std::string>{"one/g", "two/g"}));
    Image fetched;
    EXPECT_EQ(m_archive.Load("three", fetched), ArchiveStatus::NotFound);

    ASSERT_EQ(m_archive.Save(MakeImage("four", "g", 4, {4}), false, false, false), ArchiveStatus::Ok);
    EXPECT_EQ(Titles(m_archive), (std::vector<std::string>{"one/g", "two/g", "four/g"}));
    EXPECT_EQ(ReadBytes(m_folder / "CElementArchive_bad.sav"), bytes);  // the damaged bytes are kept
    EXPECT_EQ(std::filesystem::file_size(File("CElementArchive")), whole + 84 + 4);
}

TEST_F(CFileArchiveTest, EarlierDamagedTailsAreKeptWhenTheCopyIsReplaced)
{
    Store({MakeImage("one", "g", 1, {1})});
    const auto tearAppend = [&](const std::string& title, std::size_t cut) {
        const std::size_t whole = Bytes().size();
        Store({MakeImage(title, "g", 2, {7, 8, 9})});
        auto bytes = Bytes();
        bytes.resize(bytes.size() - cut);
        WriteBytes(File("CElementArchive"), bytes);
        return std::vector<unsigned char>(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end());
    };
    const auto first = tearAppend("torn1", 5);
    ASSERT_EQ(m_archive.Save(MakeImage("two", "g", 3, {2}), false, false, false), ArchiveStatus::Ok);
    const auto second = tearAppend("torn2", 9);
    const auto asItWas = Bytes();
    // The second heal goes through a rewrite: both ways of cutting a tail keep the earlier one.
    ASSERT_EQ(m_archive.Delete({"one"}), ArchiveStatus::Ok);

    EXPECT_EQ(Titles(m_archive), (std::vector<std::string>{"two/g"}));
    EXPECT_EQ(ReadBytes(m_folder / "CElementArchive_bad.sav"), asItWas);
    ASSERT_EQ(m_archive.KeptTails().size(), 1u);
    EXPECT_EQ(ReadBytes(m_archive.KeptTails()[0]), first);

    // A third tail keeps the second; the tails are kept oldest first, each on its own.
    tearAppend("torn3", 1);
    ASSERT_EQ(m_archive.Save(MakeImage("three", "g", 4, {3}), false, false, false), ArchiveStatus::Ok);
    const auto kept = m_archive.KeptTails();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(ReadBytes(kept[0]), first);
    EXPECT_EQ(ReadBytes(kept[1]), second);
}

TEST_F(CFileArchiveTest, OnlyTheLastDamagedTailsAreKept)
{
    Store({MakeImage("one", "g", 1, {1})});
    std::vector<std::vector<unsigned char>> tails;
    for (int n = 0; n < Archive::kKeptTails + 3; ++n) {
        const std::size_t whole = Bytes().size();
        Store({MakeImage("torn" + std::to_string(n), "g", 2, {n, n})});
        auto bytes = Bytes();
        bytes.resize(bytes.size() - 3);
        WriteBytes(File("CElementArchive"), bytes);
        tails.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end());
        ASSERT_EQ(m_archive.Save(MakeImage("whole" + std::to_string(n), "g", 3, {n}), false, false, false),
                  ArchiveStatus::Ok);
    }
    // The newest tail is in the _bad copy; the kept ones are the ones before it, the oldest dropped.
    const auto kept = m_archive.KeptTails();
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(Archive::kKeptTails));
    for (std::size_t k = 0; k < kept.size(); ++k)
        EXPECT_EQ(ReadBytes(kept[k]), tails[tails.size() - 1 - kept.size() + k]) << k;
}

// A rewrite keeps the archive's mode (others sharing the data folder keep their access); a new archive
// gets the mode the umask gives.
TEST_F(CFileArchiveTest, RewritesKeepTheModeOfTheArchive)
{
    const mode_t umaskBefore = ::umask(027);
    Store({MakeImage("A", "G1", 5, {1}), MakeImage("B", "G1", 6, {2})});
    const auto mode = [&] { return std::filesystem::status(File("CElementArchive")).permissions(); };
    using std::filesystem::perms;
    EXPECT_EQ(mode(), perms::owner_read | perms::owner_write | perms::group_read);
    std::filesystem::permissions(File("CElementArchive"),
                                 perms::owner_read | perms::owner_write | perms::group_read | perms::group_write
                                     | perms::others_read);
    const auto shared = mode();
    EXPECT_EQ(m_archive.Replace("A", MakeImage("A", "G1", 5, {3})), ArchiveStatus::Ok);
    EXPECT_EQ(mode(), shared);
    EXPECT_EQ(m_archive.MoveToGroup("B", "G1", "G2"), ArchiveStatus::Ok);
    EXPECT_EQ(m_archive.Delete({"A"}), ArchiveStatus::Ok);
    EXPECT_EQ(mode(), shared);
    ::umask(umaskBefore);
}

// A temporary of a rewrite that died is cleared by whoever next holds the lock; files of other
// programs named alike stay.
TEST_F(CFileArchiveTest, AStaleRewriteTemporaryIsClearedByTheNextListing)
{
    Store({MakeImage("A", "G1", 5, {1})});
    const std::vector<unsigned char> stale(5000, 0x5a);
    WriteBytes(m_folder / "CElementArchive.sav.tmp", stale);
    for (const char* other : {"CElementArchive.sav.k3Jq9Z", "CElementArchive.sav.tmp~", "CElementArchive_tmp.sav"})
        WriteBytes(m_folder / other, stale);
    EXPECT_EQ(Titles(m_archive), std::vector<std::string>{"A/G1"});
    EXPECT_FALSE(std::filesystem::exists(m_folder / "CElementArchive.sav.tmp"));
    for (const char* other : {"CElementArchive.sav.k3Jq9Z", "CElementArchive.sav.tmp~", "CElementArchive_tmp.sav"})
        EXPECT_EQ(ReadBytes(m_folder / other), stale) << other;
}

TEST_F(CFileArchiveTest, BusyArchiveIsReportedAndNotTouched)
{
    Store({MakeImage("A", "G1", 5, {1})});
    const auto before = Bytes();
    LockedFile holder;
    ASSERT_EQ(holder.Open(File("CElementArchive"), LockedFile::Mode::Existing), LockedFile::Status::Ok);
    std::vector<CArchiveKey> keys;
    EXPECT_EQ(m_archive.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::Busy);
    EXPECT_EQ(m_archive.Save(MakeImage("B", "G1", 5, {1}), false, false, false), ArchiveStatus::Busy);
    EXPECT_EQ(m_archive.DeleteAll(), ArchiveStatus::Busy);
    holder.Close();
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "CElementArchive_bad.sav"));
}

TEST_F(CFileArchiveTest, AStaleTmpFileOfAnOldProgramIsNeverTruncated)
{
    Store({MakeImage("A", "G1", 5, {1})});
    const std::vector<unsigned char> stale(5000, 0x5a);
    WriteBytes(m_folder / "CElementArchive_tmp.sav", stale);
    EXPECT_EQ(m_archive.Delete({"A"}), ArchiveStatus::Ok);
    EXPECT_EQ(ReadBytes(m_folder / "CElementArchive_tmp.sav"), stale);
}

TEST_F(CFileArchiveTest, MatrixArchiveStoresFindsAndRewritesMatrices)
{
    CFileMatrixArchive<CStandardMatrixItem> archive;
    archive.SetName("CStandardMatrixArchive");
    CFileMatrix<CStandardMatrixItem> matrix;
    matrix.SetSize(2, 3);
    matrix(1, 2).m_dConcentration = 4.5;
    matrix.SetTitle("method");
    ASSERT_EQ(archive.Save(matrix, false, true, true), ArchiveStatus::Ok);
    matrix.SetTitle("other");
    ASSERT_EQ(archive.Save(matrix, false, true, true), ArchiveStatus::Ok);
    matrix.SetTitle("METHOD");
    matrix(0, 0).m_dConcentration = 1.5;
    ASSERT_EQ(archive.Save(matrix, false, true, true), ArchiveStatus::Ok);  // replaces in place

    std::vector<CArchiveKey> keys;
    ASSERT_EQ(archive.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::Ok);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].m_strTitle, "METHOD");
    CFileMatrix<CStandardMatrixItem> fetched;
    ASSERT_EQ(archive.Load("method", fetched), ArchiveStatus::Ok);
    EXPECT_EQ(fetched.GetRows(), 2);
    EXPECT_EQ(fetched(1, 2).m_dConcentration, 4.5);
    EXPECT_EQ(fetched(0, 0).m_dConcentration, 1.5);
    EXPECT_EQ(archive.Delete({"other"}), ArchiveStatus::Ok);
    ASSERT_EQ(archive.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::Ok);
    EXPECT_EQ(keys.size(), 1u);
}

// An import lands in both result archives or in neither: a refusal of the second (here an archive
// that is a link) takes nothing into the first, and names the archive that failed.
TEST_F(CFileArchiveTest, StoreInAllReplacesByTitleAndGroupInEveryArchiveOrInNone)
{
    Store({MakeImage("A", "G1", 5, {1}), MakeImage("B", "G1", 6, {2}), MakeImage("A", "G2", 7, {3})});
    Archive second;
    second.SetName("CSelectArchive");
    const std::vector<Image> incoming{MakeImage("a", "g1", 9, {4}), MakeImage("C", "G1", 8, {5}),
                                      MakeImage("C", "G1", 10, {6})};

    const auto before = Bytes();
    const std::filesystem::path outside = m_folder.string() + "-target";
    std::filesystem::create_symlink(outside, File("CSelectArchive"));
    const auto refused = Archive::StoreInAll({&m_archive, &second}, incoming);
    EXPECT_EQ(refused.status, ArchiveStatus::IoError);
    EXPECT_EQ(refused.failed, &second);
    EXPECT_EQ(second.LastError(), ELOOP);
    EXPECT_EQ(Bytes(), before) << "the first archive kept part of a failed import";
    EXPECT_FALSE(std::filesystem::exists(outside));

    std::filesystem::remove(File("CSelectArchive"));
    const auto stored = Archive::StoreInAll({&m_archive, &second}, incoming);
    EXPECT_EQ(stored.status, ArchiveStatus::Ok);
    // A/G1 replaced by a/g1; of the two C/G1 the last stands.
    EXPECT_EQ(Titles(m_archive), (std::vector<std::string>{"B/G1", "A/G2", "a/g1", "C/G1"}));
    EXPECT_EQ(Titles(second), (std::vector<std::string>{"a/g1", "C/G1"}));
    Image c;
    ASSERT_EQ(second.Load("C", c), ArchiveStatus::Ok);
    EXPECT_EQ(c.GetTime(), 10);
}

// The damaged copy and the kept tails are made with the archive's mode, whatever the umask gives.
TEST_F(CFileArchiveTest, DamagedCopyAndTailsKeepTheModeOfTheArchive)
{
    const mode_t umaskBefore = ::umask(022);
    Store({MakeImage("one", "g", 1, {1})});
    using std::filesystem::perms;
    const perms shared = perms::owner_read | perms::owner_write | perms::group_read;
    std::filesystem::permissions(File("CElementArchive"), shared);
    for (int n = 0; n < 2; ++n) {
        Store({MakeImage("torn" + std::to_string(n), "g", 2, {7, 8})});
        auto bytes = Bytes();
        bytes.resize(bytes.size() - 3);
        WriteBytes(File("CElementArchive"), bytes);
        Store({MakeImage("whole" + std::to_string(n), "g", 3, {n})});
    }
    ::umask(umaskBefore);
    EXPECT_EQ(std::filesystem::status(m_folder / "CElementArchive_bad.sav").permissions(), shared);
    ASSERT_EQ(m_archive.KeptTails().size(), 1u);
    EXPECT_EQ(std::filesystem::status(m_archive.KeptTails()[0]).permissions(), shared);
}

// The listing reads ahead in blocks. A header the end of a block cuts, at each place it can be cut
// (in its length word, in the header, in the record prefix, right after it), is read whole with the
// next block and the images after it are found where they are; an image cut short at the end of the
// file is left out, with the images before it.
TEST_F(CFileArchiveTest, ListingReadsHeadersThatTheEndOfAReadCuts)
{
    constexpr std::int64_t kHead = 84;  // length word, header and record prefix
    // How much of the next image's head lies in the block that starts with an image. Each image
    // begins a block: the one before it ends short of its head (the last, whole inside, comes last).
    const std::int64_t inBlock[] = {0, 1, 3, 4, 40, kHead - 1, kHead};
    std::vector<unsigned char> bytes;
    std::vector<std::int64_t> starts;
    std::vector<std::string> titles;
    const auto add = [&](const std::string& title, std::int64_t size) {
        const auto record = static_cast<std::int32_t>(size - kHead);
        const auto head = ImageBuilder().Prefix(record, 1, title.c_str()).Get();
        starts.push_back(static_cast<std::int64_t>(bytes.size()));
        bytes.insert(bytes.end(), head.begin(), head.end());
        bytes.insert(bytes.end(), static_cast<std::size_t>(record), static_cast<unsigned char>(titles.size()));
        titles.push_back(title + "/g");
    };
    for (std::size_t i = 0; i < std::size(inBlock); ++i)
        add("image" + std::to_string(i), Archive::kReadAhead - inBlock[i]);
    add("last", 1000);
    WriteBytes(File("CElementArchive"), bytes);

    EXPECT_EQ(Titles(m_archive), titles);
    for (int i : {1, 3, 5, 7}) {  // read whole from where the listing found them
        Image image;
        ASSERT_EQ(m_archive.Load(titles[i].substr(0, titles[i].size() - 2), image), ArchiveStatus::Ok) << i;
        ASSERT_EQ(image.GetSize(), 1) << i;
        EXPECT_EQ(image[0].m_z, 0x01010101 * i) << i;
    }

    // Cut in the length word, in the header, in the prefix, in the records of an image.
    for (const std::int64_t cut : {std::int64_t{2}, std::int64_t{40}, kHead - 2, kHead + 500}) {
        const std::size_t last = 5;
        std::vector<unsigned char> torn(bytes.begin(), bytes.begin() + starts[last] + cut);
        WriteBytes(File("CElementArchive"), torn);
        EXPECT_EQ(Titles(m_archive), std::vector<std::string>(titles.begin(), titles.begin() + last)) << cut;
    }
}

// A large archive's damaged copy holds its last whole images and the tail within the tails' budget,
// starting where an image starts, so the copy still lists.
TEST_F(CFileArchiveTest, TheDamagedCopyOfALargeArchiveStaysWithinTheTailBudget)
{
    constexpr std::int32_t kRecord = 1 << 20;
    constexpr int kImages = 70;  // 70 MB of whole images, beyond the 64 MB budget
    {
        std::ofstream out(File("CElementArchive"), std::ios::binary);
        for (int i = 0; i < kImages; ++i) {
            const auto prefix = ImageBuilder().Prefix(kRecord, 1, ("big" + std::to_string(i)).c_str()).Get();
            out.write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
            out.write(std::string(kRecord, static_cast<char>(i)).data(), kRecord);
        }
        out.write("\x44\x00\x00", 3);  // an append torn after three bytes
    }
    Store({MakeImage("after", "g", 1, {1})});
    const auto copy = m_folder / "CElementArchive_bad.sav";
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(copy));
    EXPECT_LE(size, Archive::kKeptTailBytes);
    EXPECT_GT(size, Archive::kKeptTailBytes - (kRecord + 84));
    Archive bad;
    bad.SetName("CElementArchive_bad");
    const auto titles = Titles(bad);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.back(), "big" + std::to_string(kImages - 1) + "/g");
    EXPECT_EQ(Titles(m_archive).size(), static_cast<std::size_t>(kImages + 1));
}

// A full disk met while a new archive is first written is said as such, not as the missing file the
// first look for the archive found.
TEST_F(CFileArchiveTest, ANewArchiveOnAFullDiskSaysThereIsNoRoom)
{
    if (!OnSmallDisk())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    SmallDisk& disk = *m_disk;
    Archive first, second;
    first.SetName("CElementArchive");
    second.SetName("CSecondArchive");
    ASSERT_EQ(second.Save(MakeImage("s0", "g", 1, {1}), false, false, false), ArchiveStatus::Ok);
    disk.FillLeaving(0);

    const auto stored = Archive::StoreInAll({&first, &second}, {MakeImage("s1", "g", 2, std::vector<int>(500, 1))});
    EXPECT_EQ(stored.status, ArchiveStatus::IoError);
    ASSERT_NE(stored.failed, nullptr);
    EXPECT_EQ(stored.failed->LastError(), ENOSPC);
    const std::string text = FileFailure::Of(*stored.failed, stored.status);
    EXPECT_NE(text.find("нет места на диске"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(disk.Path() / "CElementArchive.sav.tmp"));
}

// A rewrite needs room for a whole copy: refused for lack of it, the archive stays whole and the
// message says how much room is needed.
TEST_F(CFileArchiveTest, ARewriteWithoutRoomLeavesTheArchiveAndSaysWhatItNeeds)
{
    if (!OnSmallDisk())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    SmallDisk& disk = *m_disk;
    Archive archive;
    archive.SetName("CElementArchive");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(archive.Save(MakeImage("s" + std::to_string(i), "g", i + 1, std::vector<int>(500, i)), false, false, false),
                  ArchiveStatus::Ok);
    const auto path = disk.Path() / "CElementArchive.sav";
    const auto before = ReadBytes(path);
    disk.FillLeaving(static_cast<std::int64_t>(before.size()) / 4);

    EXPECT_EQ(archive.Delete({"s3"}), ArchiveStatus::IoError);
    EXPECT_EQ(archive.LastError(), ENOSPC);
    EXPECT_EQ(archive.RoomNeeded(), static_cast<std::int64_t>(before.size()));
    const std::string text = FileFailure::Of(archive, ArchiveStatus::IoError);
    EXPECT_NE(text.find("CElementArchive.sav: нет места на диске"), std::string::npos) << text;
    EXPECT_NE(text.find("нужно " + IoCause::Size(static_cast<std::int64_t>(before.size()))), std::string::npos) << text;
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(disk.Path() / "CElementArchive.sav.tmp"));
}

// A data folder that has become read-only (a disk remounted so after an error): every kind of change
// is refused with the file and the cause, and each file keeps its bytes.
TEST_F(CFileArchiveTest, ChangesInAReadOnlyFolderAreRefusedWithTheCauseAndChangeNothing)
{
    if (!OnSmallDisk())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    SmallDisk& disk = *m_disk;
    Archive archive;
    archive.SetName("CElementArchive");
    ASSERT_EQ(archive.Save(MakeImage("kept", "g", 1, {1, 2}), false, false, false), ArchiveStatus::Ok);
    Image list = MakeImage("list", "", 1, {3});
    list.SetName("CKlmArray");
    ASSERT_EQ(list.Save(), IoStatus::Ok);
    const auto bytes = [&](const char* name) {
        std::ifstream in(disk.Path() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string archiveBefore = bytes("CElementArchive.sav"), listBefore = bytes("CKlmArray.sav");
    ASSERT_EQ(::mount("tmpfs", disk.Path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);

    struct Case {
        const char* name;
        std::function<ArchiveStatus()> change;
    };
    const Case cases[] = {
        {"an appended image", [&] { return archive.Save(MakeImage("new", "g", 2, {5}), false, false, false); }},
        {"a replaced image", [&] { return archive.Replace("kept", MakeImage("kept", "g", 3, {7})); }},
        {"a deleted image", [&] { return archive.Delete({"kept"}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ArchiveStatus status = c.change();
        EXPECT_EQ(status, ArchiveStatus::IoError);
        const std::string text = FileFailure::Of(archive, status);
        EXPECT_EQ(text.rfind("CElementArchive.sav: диск доступен только для чтения", 0), 0u) << text;
        EXPECT_EQ(bytes("CElementArchive.sav"), archiveBefore);
    }
    const IoStatus saved = list.Save();
    EXPECT_EQ(saved, IoStatus::IoError);
    EXPECT_EQ(FileFailure::Of(list, saved), "CKlmArray.sav: диск доступен только для чтения");
    EXPECT_EQ(bytes("CKlmArray.sav"), listBefore);
}

// The archives' lock is named by its own file: a folder that cannot hold it is said as
// "Archives.lock: ...", not as a shared file "Archives.lock.sav" that does not exist.
TEST_F(CFileArchiveTest, ALockThatCannotBeMadeIsNamedByItsOwnFile)
{
    if (!OnSmallDisk())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    Image list = MakeImage("list", "", 1, {3});
    list.SetName("CKlmArray");
    ASSERT_EQ(::mount("tmpfs", m_disk->Path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    ASSERT_FALSE(std::filesystem::exists(ArchiveLock::Path()));
    EXPECT_EQ(CurrentFiles::WriteOne(list), "Archives.lock: диск доступен только для чтения");
}
