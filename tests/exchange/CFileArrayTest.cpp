#include "exchange/CFileArray.h"

#include "DataFolderFixture.h"
#include "platform/ScriptedPrompt.h"
#include "support/Sanitizers.h"

#include <gtest/gtest.h>

#include <functional>
#include <cstring>
#include <string>

#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct TestItem {
    std::int32_t a = 7;
    std::int32_t b = 8;
    double c = 1.5;
};
static_assert(sizeof(TestItem) == 16);

using Array = CFileArray<TestItem>;

class CFileArrayTest : public DataFolderFixture {
protected:
    Array Named(const char* name = "CTestArray")
    {
        Array array;
        array.SetName(name);
        return array;
    }
    // Saves n records whose a runs 0..n-1, under the test name.
    void SaveRecords(int n, const char* name = "CTestArray")
    {
        Array array = Named(name);
        array.SetSize(n);
        for (int i = 0; i < n; ++i)
            array[i].a = i;
        ASSERT_EQ(array.Save(), IoStatus::Ok);
    }
};

TEST_F(CFileArrayTest, SaveThenLoadGivesTheSameRecordsAndHeader)
{
    Array out = Named();
    out.SetSize(3);
    out[2].a = 42;
    out[1].c = -2.25;
    out.SetTitle("Проба 1");
    out.SetGroup("grp");
    out.Header().m_time = 123456;
    ASSERT_EQ(out.Save(), IoStatus::Ok);

    Array in = Named();
    ASSERT_EQ(in.Load(), IoStatus::Ok);
    ASSERT_EQ(in.GetSize(), 3);
    EXPECT_EQ(in[2].a, 42);
    EXPECT_EQ(in[1].c, -2.25);
    EXPECT_EQ(in[0].b, 8);
    EXPECT_EQ(in.GetTitle(), "Проба 1");
    EXPECT_EQ(in.GetGroup(), "grp");
    EXPECT_EQ(in.GetTime(), 123456);
    EXPECT_FALSE(std::filesystem::exists(in.TemporaryPath()));
}

// A save keeps the file's mode (others sharing the data folder keep their access); a first save
// gets the mode the umask gives. Both ways of saving (a save, a change under one lock).
TEST_F(CFileArrayTest, SavesKeepTheModeOfTheFile)
{
    using std::filesystem::perms;
    const mode_t umaskBefore = ::umask(027);
    SaveRecords(2);
    const auto path = m_folder / "CTestArray.sav";
    EXPECT_EQ(std::filesystem::status(path).permissions(), perms::owner_read | perms::owner_write | perms::group_read);
    const perms shared = perms::owner_read | perms::owner_write | perms::group_read | perms::group_write | perms::others_read;
    std::filesystem::permissions(path, shared);
    SaveRecords(3);
    EXPECT_EQ(std::filesystem::status(path).permissions(), shared);
    Array array = Named();
    ASSERT_EQ(array.Update([](Array& a) { a.SetSize(1); return true; }), IoStatus::Ok);
    EXPECT_EQ(std::filesystem::status(path).permissions(), shared);
    ::umask(umaskBefore);
}

TEST_F(CFileArrayTest, ImageLayoutAndNoTailAfterAShorterSave)
{
    SaveRecords(10);
    SaveRecords(3);
    const auto bytes = ReadBytes(File("CTestArray"));
    ASSERT_EQ(bytes.size(), 84u + 3 * sizeof(TestItem));
    std::int32_t fields[3];
    std::memcpy(fields, bytes.data() + 72, sizeof fields);
    EXPECT_EQ(bytes[0], 68);
    EXPECT_EQ(fields[0], 1004003);
    EXPECT_EQ(fields[1], 16);
    EXPECT_EQ(fields[2], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 4)), "untitled");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 36)), "none");
}

// Missing is told without waiting for a lock (LockedFile's tests count its waits).
TEST_F(CFileArrayTest, MissingFileIsReportedAndNothingIsCreated)
{
    Array array = Named();
    EXPECT_EQ(array.Load(), IoStatus::Missing);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_FALSE(std::filesystem::exists(File("CTestArray")));
    array[0].a = 5;
    EXPECT_EQ(array.Save(), IoStatus::Ok);
    Array again = Named();
    ASSERT_EQ(again.Load(), IoStatus::Ok);
    EXPECT_EQ(again[0].a, 5);
}

TEST_F(CFileArrayTest, EmptyFileAndHeaderOnlyFileLoadEmptyWithoutQuestion)
{
    ScriptedPrompt prompt;
    WriteBytes(File("CTestArray"), {});
    Array array = Named();
    array.SetSize(4);
    EXPECT_EQ(array.Load(), IoStatus::Empty);
    EXPECT_EQ(array.GetSize(), 0);

    ImageBuilder headerOnly;
    headerOnly.Int(68).Zeros(68);
    WriteBytes(File("CTestArray"), headerOnly.Get());
    EXPECT_EQ(array.Load(), IoStatus::Empty);
    EXPECT_EQ(array.GetSize(), 0);
    EXPECT_TRUE(prompt.Questions().empty());
    EXPECT_TRUE(array.SaveAllowed());
}

// Every malformed image asks the question; "No" keeps the file byte for byte, leaves the array empty
// and refuses the next save.
TEST_F(CFileArrayTest, BadImagesAskAndNoKeepsTheFileAndBlocksSave)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> image;
    };
    std::vector<Case> cases;
    cases.push_back({"header length 0", ImageBuilder().Int(0).Zeros(100).Get()});
    cases.push_back({"header length -1", ImageBuilder().Int(-1).Zeros(100).Get()});
    cases.push_back({"header length 69", ImageBuilder().Int(69).Zeros(100).Get()});
    cases.push_back({"short length field", ImageBuilder().Zeros(2).Get()});
    cases.push_back({"short header", ImageBuilder().Int(68).Zeros(30).Get()});
    cases.push_back({"count -1", ImageBuilder().Prefix(16, -1).Zeros(16).Get()});
    cases.push_back({"count 10001", ImageBuilder().Prefix(16, 10001).Zeros(16 * 10001).Get()});
    cases.push_back({"record size above 1 MiB", ImageBuilder().Prefix((1 << 20) + 1, 1).Zeros(64).Get()});
    {
        // A whole header whose length field was damaged to 5: read short, the title's bytes would give
        // an image of no records.
        auto damaged = ImageBuilder().Prefix(16, 2).Zeros(32).Get();
        damaged[0] = 5;
        cases.push_back({"header length 5 over a whole header", damaged});
    }
    cases.push_back({"cut inside the count", ImageBuilder().Int(68).Zeros(68).Int(1004003).Int(16).Zeros(2).Get()});
    {
        auto ten = ImageBuilder().Prefix(16, 10).Zeros(16 * 10).Get();
        ten.resize(ten.size() - 24);  // cut mid-record
        cases.push_back({"10 records cut mid-record", ten});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPrompt prompt({false});
        WriteBytes(File("CTestArray"), c.image);
        Array array = Named();
        EXPECT_EQ(array.Load(), IoStatus::BadFormat);
        EXPECT_EQ(array.GetSize(), 0);
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_EQ(prompt.Questions()[0], "Неправильный формат файла CTestArray. Удалить файл?");
        array[0].a = 99;
        EXPECT_EQ(array.Save(), IoStatus::Busy);
        EXPECT_EQ(ReadBytes(File("CTestArray")), c.image);
        EXPECT_FALSE(std::filesystem::exists(array.BadPath()));
    }
}

TEST_F(CFileArrayTest, NoPromptInstalledAnswersNo)
{
    const auto image = ImageBuilder().Int(0).Get();
    WriteBytes(File("CTestArray"), image);
    Array array = Named();
    EXPECT_EQ(array.Load(), IoStatus::BadFormat);
    EXPECT_EQ(ReadBytes(File("CTestArray")), image);
}

TEST_F(CFileArrayTest, YesMovesTheFileAsideReplacingAnOlderOneAndCreatesNothing)
{
    WriteBytes(File("CTestArray_bad"), {1, 2, 3});
    const auto image = ImageBuilder().Prefix(16, 10001).Get();
    WriteBytes(File("CTestArray"), image);
    ScriptedPrompt prompt({true});
    Array array = Named();
    EXPECT_EQ(array.Load(), IoStatus::BadFormat);
    EXPECT_EQ(ReadBytes(File("CTestArray_bad")), image);
    EXPECT_FALSE(std::filesystem::exists(File("CTestArray")));
    EXPECT_EQ(array.Load(), IoStatus::Missing);
    array[0].a = 1;
    EXPECT_EQ(array.Save(), IoStatus::Ok);
}

TEST_F(CFileArrayTest, CountsAtAndBeyondTheLimit)
{
    struct Case {
        std::int32_t count;
        IoStatus status;
        int size;
    } cases[] = {{0, IoStatus::Ok, 0}, {10000, IoStatus::Ok, 10000}, {10001, IoStatus::BadFormat, 0},
                 {-1, IoStatus::BadFormat, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ScriptedPrompt prompt;
        WriteBytes(File("CTestArray"),
                   ImageBuilder().Prefix(16, c.count).Zeros(16 * static_cast<std::size_t>(std::max(c.count, 0))).Get());
        Array array = Named();
        array.SetSize(5);  // a count of 0 empties whatever the array held
        EXPECT_EQ(array.Load(), c.status);
        EXPECT_EQ(array.GetSize(), c.size);
    }
}

// The stored record size: 0 or negative means the type's size; smaller loads into default records;
// larger is read at the file's stride, taking the leading bytes of each record.
TEST_F(CFileArrayTest, StoredRecordSizeSetsTheStride)
{
    struct Case {
        std::int32_t size;
        std::int32_t secondA;
        std::int32_t secondB;
        double secondC;
    } cases[] = {{0, 20, 21, 0.0}, {-4, 20, 21, 0.0}, {8, 20, 21, 1.5}, {24, 20, 21, 0.0}, {100000, 20, 21, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::int32_t stride = c.size > 0 ? c.size : 16;
        ImageBuilder image;
        image.Prefix(c.size, 2);
        for (int r = 0; r < 2; ++r) {
            std::vector<unsigned char> rec(static_cast<std::size_t>(stride), 0xEE);
            const std::int32_t ab[2] = {10 * (r + 1), 10 * (r + 1) + 1};
            std::memcpy(rec.data(), ab, 8);
            if (stride >= 16)
                std::memset(rec.data() + 8, 0, 8);
            image.Bytes(rec.data(), rec.size());
        }
        WriteBytes(File("CTestArray"), image.Get());
        Array array = Named();
        ASSERT_EQ(array.Load(), IoStatus::Ok);
        ASSERT_EQ(array.GetSize(), 2);
        EXPECT_EQ(array[1].a, c.secondA);
        EXPECT_EQ(array[1].b, c.secondB);
        EXPECT_EQ(array[1].c, c.secondC);
    }
}

// A record file whose block claims gigabytes that are holes on disk (a sparse file) loads in the memory
// of its records: the child runs with an address-space limit far below the claimed block.
TEST_F(CFileArrayTest, ASparseBlockOfGigabytesLoadsInTheMemoryOfItsRecords)
{
    if (Sanitizers::kActive)
        GTEST_SKIP() << "a sanitizer reserves more address space than the limit";
    constexpr std::int32_t stride = 1 << 20;
    constexpr std::int32_t count = 2047;  // 2 GB apparent, one page on disk
    ImageBuilder image;
    image.Prefix(stride, count);
    const std::int32_t first[2] = {31, 32};
    image.Bytes(first, sizeof first);
    WriteBytes(File("CTestArray"), image.Get());
    {
        // The last record's leading bytes, written at its place; everything between stays a hole.
        std::FILE* f = std::fopen(File("CTestArray").c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        const std::int32_t last[2] = {41, 42};
        ASSERT_EQ(::fseeko(f, Array::kImagePrefix + static_cast<off_t>(stride) * (count - 1), SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(last, sizeof last, 1, f), 1u);
        ASSERT_EQ(::ftruncate(::fileno(f), Array::kImagePrefix + static_cast<off_t>(stride) * count), 0);
        std::fclose(f);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{512L << 20, 512L << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        Array array = Named();
        const bool ok = array.Load() == IoStatus::Ok && array.GetSize() == count && array[0].a == 31
            && array[0].b == 32 && array[1].a == 0 && array[count - 1].a == 41 && array[count - 1].b == 42;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the load was killed (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// An older, shorter header replaces only its own bytes: here the title, while the group stays.
TEST_F(CFileArrayTest, ShortHeaderReplacesOnlyItsLeadingBytes)
{
    char title[32] = "old file";
    WriteBytes(File("CTestArray"), ImageBuilder().Int(32).Bytes(title, 32).Int(1004003).Int(16).Int(0).Get());
    Array array = Named();
    array.SetGroup("kept");
    ASSERT_EQ(array.Load(), IoStatus::Ok);
    EXPECT_EQ(array.GetTitle(), "old file");
    EXPECT_EQ(array.GetGroup(), "kept");
}

TEST_F(CFileArrayTest, FormatWordIsIgnored)
{
    WriteBytes(File("CTestArray"), ImageBuilder().Prefix(16, 1, "x", -77).Int(3).Int(4).Zeros(8).Get());
    Array array = Named();
    ASSERT_EQ(array.Load(), IoStatus::Ok);
    EXPECT_EQ(array[0].b, 4);
}

TEST_F(CFileArrayTest, IndexFallBacksSizeAndTitleRules)
{
    Array array;
    EXPECT_EQ(array[5].a, 7);  // empty: grows to one default record
    EXPECT_EQ(array.GetSize(), 1);
    array.SetSize(3);
    array[0].a = 100;
    for (int bad : {-1, 3, 1000})
        EXPECT_EQ(array[bad].a, 100) << bad;
    array.SetSize(-5);
    EXPECT_EQ(array.GetSize(), 0);

    array.SetTitle(std::string(40, 'T'));
    EXPECT_EQ(array.GetTitle(), std::string(31, 'T'));
    for (int i = 31; i < 32; ++i)
        EXPECT_EQ(array.Header().m_title[i], 0);
    array.SetGroup("ab");
    for (int i = 2; i < 32; ++i)
        EXPECT_EQ(array.Header().m_group[i], 0) << i;
}

TEST_F(CFileArrayTest, SavingMoreThanTheLimitIsRefusedAndKeepsTheFile)
{
    SaveRecords(2);
    const auto before = ReadBytes(File("CTestArray"));
    Array array = Named();
    array.SetSize(10001);
    EXPECT_EQ(array.Save(), IoStatus::BadFormat);
    EXPECT_EQ(ReadBytes(File("CTestArray")), before);
}

TEST_F(CFileArrayTest, NamesThatLeaveTheFolderTouchNothing)
{
    for (const char* bad : {"", "..", "a/b", "a\\b"}) {
        Array array = Named(bad);
        array.SetSize(1);
        EXPECT_EQ(array.Save(), IoStatus::IoError) << bad;
        EXPECT_EQ(array.Load(), IoStatus::IoError) << bad;
    }
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
}

TEST_F(CFileArrayTest, WholesaleReplacementLiftsTheRefusal)
{
    ScriptedPrompt prompt;
    WriteBytes(File("CTestArray"), ImageBuilder().Int(0).Get());
    Array array = Named();
    ASSERT_EQ(array.Load(), IoStatus::BadFormat);
    EXPECT_FALSE(array.SaveAllowed());
    array.RemoveAll();
    EXPECT_EQ(array.Save(), IoStatus::Ok);

    WriteBytes(File("CTestArray"), ImageBuilder().Int(0).Get());
    ASSERT_EQ(array.Load(), IoStatus::BadFormat);
    Array fresh;
    fresh.SetSize(2);
    array = fresh;
    EXPECT_EQ(array.GetName(), "CTestArray");  // the name is not copied
    EXPECT_EQ(array.Save(), IoStatus::Ok);
}

// Another process holds the lock past every retry: the load reports busy (not bad format), the save
// that follows is refused, and the file is untouched.
TEST_F(CFileArrayTest, BusyFileIsReportedAndNotSavedOver)
{
    SaveRecords(4);
    const auto before = ReadBytes(File("CTestArray"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int fd = ::open(File("CTestArray").c_str(), O_RDWR);
        ::flock(fd, LOCK_EX);
        const char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        // Held until the test kills it: a hold of fixed length ran out during the load's and the save's
        // retries (up to 2 s each) on a busy machine.
        for (;;)
            ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ScriptedPrompt prompt;
    Array array = Named();
    EXPECT_EQ(array.Load(), IoStatus::Busy);
    EXPECT_EQ(array.GetSize(), 0);
    array[0].a = 1234;
    EXPECT_EQ(array.Save(), IoStatus::Busy);
    EXPECT_TRUE(prompt.Questions().empty());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(ReadBytes(File("CTestArray")), before);
    EXPECT_EQ(array.Load(), IoStatus::Ok);
    EXPECT_EQ(array.GetSize(), 4);
}

// A file this user may read but not write (a folder shared read-only, a list kept from change) loads
// whole; a save of it fails with the cause and leaves it as it was, though the folder would let a new
// file be renamed over it. Checked as an unprivileged user: root may write any file.
TEST_F(CFileArrayTest, AFileThisUserMayOnlyReadLoadsAndIsNotSavedOver)
{
    SaveRecords(4);
    const auto path = File("CTestArray");
    const auto before = ReadBytes(path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read
                                           | std::filesystem::perms::others_read);
    std::filesystem::permissions(m_folder, std::filesystem::perms::all);
    // Each failed check sets one bit of the result.
    const auto asReader = [this] {
        int failed = 0;
        Array array = Named();
        if (array.Load() != IoStatus::Ok || array.GetSize() != 4 || array[3].a != 3)
            failed |= 1;
        array[0].a = 99;
        if (array.Save() != IoStatus::IoError || array.LastError() != EACCES)
            failed |= 2;
        if (array.Update([](Array& a) { a[1].a = 77; return true; }) != IoStatus::IoError)
            failed |= 4;
        if (std::filesystem::exists(array.TemporaryPath()))
            failed |= 8;
        return failed;
    };
    int failed = 0;
    if (::geteuid() != 0) {
        failed = asReader();
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const uid_t nobody = 65534;
            if (::setegid(nobody) != 0 || ::seteuid(nobody) != 0)
                ::_exit(64);
            ::_exit(asReader());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        failed = WEXITSTATUS(status);
    }
    EXPECT_EQ(failed, 0) << "1 load, 2 save, 4 update, 8 temporary left, 64 no unprivileged user";
    EXPECT_EQ(ReadBytes(path), before);
}

// A write that fails (here: over the file-size limit) reports an I/O error, removes the temporary
// and leaves the old file whole; a failed first save leaves no file at all.
TEST_F(CFileArrayTest, FailedWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    SaveRecords(2);
    const auto before = ReadBytes(File("CTestArray"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Array big = Named();
        big.SetSize(200);  // 84 + 3200 bytes
        Array fresh = Named("CNewArray");
        fresh.SetSize(200);
        const bool ok = big.Save() == IoStatus::IoError && fresh.Save() == IoStatus::IoError;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(File("CTestArray")), before);
    EXPECT_FALSE(std::filesystem::exists(m_folder / "CTestArray.sav.tmp"));
    EXPECT_FALSE(std::filesystem::exists(File("CNewArray")));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "CNewArray.sav.tmp"));
}

// "Yes" is acted on only if the path still names the file that was judged: here another program
// saved a good image while the question was open, so the load reads that one and moves nothing.
TEST_F(CFileArrayTest, YesToAFileReplacedMeanwhileLoadsTheNewFile)
{
    class SavingPrompt : public ScriptedPrompt {
    public:
        explicit SavingPrompt(std::function<void()> meanwhile) : ScriptedPrompt({true}), m_meanwhile(std::move(meanwhile)) {}
        bool AskYesNo(std::string_view text) override
        {
            m_meanwhile();
            return ScriptedPrompt::AskYesNo(text);
        }

    private:
        std::function<void()> m_meanwhile;
    };
    WriteBytes(File("CTestArray"), ImageBuilder().Int(0).Get());
    SavingPrompt prompt([this] { SaveRecords(6); });
    Array array = Named();
    EXPECT_EQ(array.Load(), IoStatus::Ok);
    EXPECT_EQ(array.GetSize(), 6);
    EXPECT_EQ(prompt.Questions().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(array.BadPath()));
}

TEST_F(CFileArrayTest, PathsLongerThanTheOldLimitWork)
{
    const std::string name(200, 'N');
    m_folder /= std::string(100, 'd');
    std::filesystem::create_directories(m_folder);
    ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
    Array out = Named(name.c_str());
    ASSERT_GT(out.GetPath().native().size(), 300u);
    out.SetSize(2);
    ASSERT_EQ(out.Save(), IoStatus::Ok);
    Array in = Named(name.c_str());
    EXPECT_EQ(in.Load(), IoStatus::Ok);
    EXPECT_EQ(in.GetSize(), 2);
    m_folder = m_folder.parent_path();
}

TEST_F(CFileArrayTest, ConstIndexFallsBackWithoutGrowing)
{
    const Array empty;
    EXPECT_EQ(empty[3].a, 7);
    EXPECT_EQ(empty.GetSize(), 0);
    Array two;
    two.SetSize(2);
    two[0].a = 50;
    const Array& view = two;
    EXPECT_EQ(view[-1].a, 50);
    EXPECT_EQ(view[1].a, 7);
}

} // namespace
