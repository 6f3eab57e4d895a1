#include "DataFolderFixture.h"

#include "exchange/CFileArchive.h"
#include "exchange/CFileArray.h"
#include "exchange/CKlmItem.h"
#include "platform/ScriptedPrompt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include <sys/stat.h>

// Symbolic links planted in a data folder (by a user, a careless script, or someone sharing the
// folder) must never lead a load, save, append, rewrite or heal to a file outside it.
namespace {

using Image = CFileArray<CKlmItem>;
using Archive = CFileArchive<CKlmItem>;

Image MakeImage(const std::string& title, std::int32_t time, std::vector<int> values)
{
    Image image;
    image.SetTitle(title);
    image.SetGroup("g");
    image.Header().m_time = time;
    image.SetSize(static_cast<int>(values.size()));
    for (int i = 0; i < image.GetSize(); ++i)
        image[i].m_z = values[static_cast<std::size_t>(i)];
    return image;
}

struct Seen {
    std::vector<unsigned char> bytes;
    std::int64_t modifiedNs = 0;
    bool operator==(const Seen&) const = default;
};

class DataFolderLinks : public DataFolderFixture {
protected:
    void SetUp() override
    {
        DataFolderFixture::SetUp();
        m_outside = m_folder.string() + "-outside";
        std::filesystem::remove_all(m_outside);
        std::filesystem::create_directories(m_outside);
        // A whole archive image outside: if anything were read through a link it would list.
        Image victim = MakeImage("outside", 7, {42, 43});
        victim.SetName("Victim");
        ::setenv("TELLARIX_FILES", m_outside.c_str(), 1);
        EXPECT_EQ(victim.Save(), IoStatus::Ok);
        ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
        m_victim = m_outside / "Victim.sav";
        m_before = Outside();
    }
    void TearDown() override
    {
        EXPECT_EQ(Outside(), m_before) << "a file outside the data folder was created or changed";
        std::filesystem::remove_all(m_outside);
        DataFolderFixture::TearDown();
    }
    void Plant(const std::string& name, const std::filesystem::path& target) const
    {
        std::filesystem::create_symlink(target, m_folder / name);
    }
    std::map<std::string, Seen> Outside() const
    {
        std::map<std::string, Seen> seen;
        for (const auto& entry : std::filesystem::directory_iterator(m_outside)) {
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            seen[entry.path().filename().string()] =
                Seen{ReadBytes(entry.path()), std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
        }
        return seen;
    }
    bool IsRegular(const std::string& name) const
    {
        return std::filesystem::is_regular_file(std::filesystem::symlink_status(m_folder / name));
    }

    std::filesystem::path m_outside;
    std::filesystem::path m_victim;
    std::map<std::string, Seen> m_before;
};

} // namespace

TEST_F(DataFolderLinks, ARecordFileThatIsALinkIsRefusedByNameAndNothingIsReadOrWrittenThroughIt)
{
    for (const std::filesystem::path& target : {m_victim, m_outside / "Missing.sav"}) {
        std::filesystem::remove(m_folder / "CKlmArray.sav");
        Plant("CKlmArray.sav", target);
        Image array;
        array.SetName("CKlmArray");
        EXPECT_EQ(array.Load(), IoStatus::IoError) << target;
        EXPECT_EQ(array.LastError(), ELOOP);
        EXPECT_EQ(array.GetSize(), 0) << "records were read through the link";
        array = MakeImage("mine", 1, {1});
        EXPECT_EQ(array.Save(), IoStatus::IoError);
        EXPECT_EQ(array.LastError(), ELOOP);
        EXPECT_EQ(array.Update([](Image&) { return true; }), IoStatus::IoError);
        EXPECT_FALSE(std::filesystem::exists(m_outside / "Missing.sav")) << "a dangling link created its target";
    }
}

TEST_F(DataFolderLinks, PlantedTemporariesAreReplacedNotWrittenThrough)
{
    Image array = MakeImage("mine", 1, {1, 2});
    array.SetName("CKlmArray");
    Plant("CKlmArray.sav.tmp", m_victim);
    ASSERT_EQ(array.Save(), IoStatus::Ok);
    Plant("CKlmArchive.sav.tmp", m_victim);
    Archive archive;
    archive.SetName("CKlmArchive");
    ASSERT_EQ(archive.Save(MakeImage("a", 1, {1}), false, false, false), ArchiveStatus::Ok);
    ASSERT_EQ(archive.Save(MakeImage("b", 2, {2}), false, false, false), ArchiveStatus::Ok);
    std::filesystem::remove(m_folder / "CKlmArchive.sav.tmp");
    Plant("CKlmArchive.sav.tmp", m_victim);
    // A rewrite while the link sits where its temporary goes.
    EXPECT_EQ(archive.Delete({"a"}), ArchiveStatus::Ok);
    Plant("CKlmArchive.sav.tmp", m_victim);
    EXPECT_EQ(archive.Replace("b", MakeImage("b", 3, {9})), ArchiveStatus::Ok);

    Image loaded;
    loaded.SetName("CKlmArray");
    ASSERT_EQ(loaded.Load(), IoStatus::Ok);
    EXPECT_EQ(loaded.GetSize(), 2);
    EXPECT_TRUE(IsRegular("CKlmArray.sav"));
    EXPECT_TRUE(IsRegular("CKlmArchive.sav"));
    std::vector<CArchiveKey> keys;
    ASSERT_EQ(archive.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::Ok);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].m_strTitle, "b");
}

TEST_F(DataFolderLinks, AnArchiveThatIsALinkIsNeitherListedNorAppendedNorRewritten)
{
    for (const std::filesystem::path& target : {m_victim, m_outside / "Missing.sav"}) {
        std::filesystem::remove(m_folder / "CKlmArchive.sav");
        Plant("CKlmArchive.sav", target);
        Archive archive;
        archive.SetName("CKlmArchive");
        std::vector<CArchiveKey> keys;
        EXPECT_EQ(archive.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::IoError) << target;
        EXPECT_EQ(archive.LastError(), ELOOP);
        EXPECT_TRUE(keys.empty());
        Image found;
        EXPECT_EQ(archive.Load("outside", found), ArchiveStatus::IoError);
        EXPECT_EQ(archive.Save(MakeImage("mine", 1, {1}), false, false, false), ArchiveStatus::IoError);
        EXPECT_EQ(archive.LastError(), ELOOP);
        EXPECT_EQ(archive.Delete({"outside"}), ArchiveStatus::IoError);
        EXPECT_EQ(archive.DeleteAll(), ArchiveStatus::IoError);
        EXPECT_FALSE(std::filesystem::exists(m_outside / "Missing.sav"));
    }
}

// Healing a torn archive copies it to <name>_bad.sav and keeps the earlier copy's damaged tail: a
// link under the copy's name is neither read (its bytes would land in a tail) nor written through.
TEST_F(DataFolderLinks, HealingReplacesALinkedDamagedCopyAndKeepsNoOutsideBytes)
{
    for (const bool rewrite : {false, true}) {
        SCOPED_TRACE(rewrite ? "healed by a rewrite" : "healed by an append");
        const std::string name = rewrite ? "CKlmRewritten" : "CKlmAppended";
        Archive archive;
        archive.SetName(name);
        ASSERT_EQ(archive.Save(MakeImage("a", 1, {1}), false, false, false), ArchiveStatus::Ok);
        ASSERT_EQ(archive.Save(MakeImage("b", 2, {2, 3}), false, false, false), ArchiveStatus::Ok);
        auto bytes = ReadBytes(File(name));
        bytes.resize(bytes.size() - 3);
        WriteBytes(File(name), bytes);
        Plant(name + "_bad.sav", m_victim);

        if (rewrite)
            ASSERT_EQ(archive.Delete({"a"}), ArchiveStatus::Ok);
        else
            ASSERT_EQ(archive.Save(MakeImage("c", 3, {4}), false, false, false), ArchiveStatus::Ok);
        EXPECT_TRUE(IsRegular(name + "_bad.sav"));
        EXPECT_EQ(ReadBytes(m_folder / (name + "_bad.sav")), bytes);
        EXPECT_TRUE(archive.KeptTails().empty()) << "the outside file's bytes were kept as a tail";
    }
}

TEST_F(DataFolderLinks, ARecordFileJudgedBadIsMovedOverALinkedBadName)
{
    WriteBytes(File("CKlmArray"), {1, 2, 3});
    Plant("CKlmArray_bad.sav", m_victim);
    ScriptedPrompt prompt({true});
    Image array;
    array.SetName("CKlmArray");
    EXPECT_EQ(array.Load(), IoStatus::BadFormat);
    EXPECT_TRUE(IsRegular("CKlmArray_bad.sav"));
    EXPECT_EQ(ReadBytes(m_folder / "CKlmArray_bad.sav"), (std::vector<unsigned char>{1, 2, 3}));
}

// Users do keep their data folder on another disk behind a link: only the files in it are refused.
TEST_F(DataFolderLinks, ADataFolderThatIsItselfALinkWorks)
{
    const std::filesystem::path alias = m_folder.string() + "-alias";
    std::filesystem::remove(alias);
    std::filesystem::create_directory_symlink(m_folder, alias);
    ::setenv("TELLARIX_FILES", alias.c_str(), 1);
    Image array = MakeImage("mine", 1, {1, 2});
    array.SetName("CKlmArray");
    EXPECT_EQ(array.Save(), IoStatus::Ok);
    EXPECT_EQ(array.Load(), IoStatus::Ok);
    Archive archive;
    archive.SetName("CKlmArchive");
    EXPECT_EQ(archive.Save(MakeImage("a", 1, {1}), false, false, false), ArchiveStatus::Ok);
    EXPECT_EQ(archive.Save(MakeImage("b", 2, {1}), false, false, false), ArchiveStatus::Ok);
    EXPECT_EQ(archive.Delete({"a"}), ArchiveStatus::Ok);
    std::vector<CArchiveKey> keys;
    EXPECT_EQ(archive.GetEntries(keys, 0, 0, "", ""), ArchiveStatus::Ok);
    EXPECT_EQ(keys.size(), 1u);
    std::filesystem::remove(alias);
    EXPECT_TRUE(IsRegular("CKlmArray.sav"));
    EXPECT_TRUE(IsRegular("CKlmArchive.sav"));
}
