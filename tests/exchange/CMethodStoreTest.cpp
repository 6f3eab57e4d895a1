// A method and its data archives changed and read as one.
#include "exchange/CMethodStore.h"
#include "platform/ArchiveLock.h"
#include "platform/ScriptedPrompt.h"
#include "support/SmallDisk.h"

#include "DataFolderFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// A method whose record and every part of its data carry one mark: a part stored by another save
// shows another mark.
struct MarkedMethod {
    CFileArray<CMethodItem> method;
    CMethodStore::Data data;
};

MarkedMethod Marked(const std::string& title, int mark)
{
    MarkedMethod m;
    m.method.SetTitle(title);
    m.method.SetSize(1);
    m.method[0].m_nWordA = mark;
    m.data.elements.SetSize(1);
    m.data.elements[0].m_dIntensity = mark;
    m.data.standards.SetSize(1);
    m.data.standards[0].SetName(std::to_string(mark));
    m.data.matrix.SetSize(1, 1);
    m.data.matrix(0, 0).m_dConcentration = mark;
    m.data.coefficients.SetSize(1, 2);
    m.data.coefficients(0, 1).m_dLinear = mark;
    m.data.loaded.fill(IoStatus::Ok);
    return m;
}

// The marks of a loaded method, the method's first; "" when a part is missing.
std::string Marks(const MarkedMethod& m)
{
    const auto& d = m.data;
    for (IoStatus loaded : d.loaded)
        if (loaded != IoStatus::Ok)
            return "";
    if (m.method.GetSize() < 1 || d.elements.GetSize() < 1 || d.standards.GetSize() < 1 || d.matrix.GetRows() < 1
        || d.coefficients.GetCols() < 2)
        return "";
    return std::to_string(m.method[0].m_nWordA) + " " + std::to_string(static_cast<int>(d.elements[0].m_dIntensity)) + " "
        + d.standards[0].GetName() + " " + std::to_string(static_cast<int>(d.matrix(0, 0).m_dConcentration)) + " "
        + std::to_string(static_cast<int>(d.coefficients(0, 1).m_dLinear));
}

std::string Whole(int mark)
{
    const std::string m = std::to_string(mark);
    return m + " " + m + " " + m + " " + m + " " + m;
}

MarkedMethod Load(const std::string& title, ArchiveStatus expected = ArchiveStatus::Ok)
{
    CMethodStore store;
    MarkedMethod m;
    EXPECT_EQ(store.Load(title, m.method, m.data), expected) << title;
    return m;
}

// A prompt that, when asked, notes whether the archive lock is free (no one holds it meanwhile).
struct LockProbe : ScriptedPrompt {
    using ScriptedPrompt::ScriptedPrompt;
    bool AskYesNo(std::string_view text) override
    {
        ArchiveLock lock(1);
        free = lock.Take() == LockedFile::Status::Ok;
        return ScriptedPrompt::AskYesNo(text);
    }
    bool free = false;
};

class CMethodStoreTest : public DataFolderFixture {};

} // namespace

// Two programs save one title over and over (and a title of their own), and read it back between
// saves: every read and the end show one save's method with that same save's data, and each
// program's own method is its last save, whole.
TEST_F(CMethodStoreTest, TwoProgramsSavingOneTitleNeverMixTheirMethodsAndData)
{
    constexpr int kPrograms = 2;
    constexpr int kRounds = 30;
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::ofstream out(m_folder / ("faults" + std::to_string(p)));
            CMethodStore store;
            for (int round = 0; round < kRounds; ++round) {
                const int mark = (p + 1) * 1000 + round;
                for (const std::string& title : {std::string("Shared"), "Own" + std::to_string(p)}) {
                    MarkedMethod m = Marked(title, mark);
                    const CMethodStore::Saved saved = store.Save(m.method, m.data, false);
                    if (saved.status != ArchiveStatus::Ok || !saved.skipped.empty())
                        out << title << " not saved: " << ToString(saved.status) << " " << saved.failure
                            << saved.skipped << "\n";
                }
                MarkedMethod read;
                const ArchiveStatus loaded = store.Load("Shared", read.method, read.data);
                const std::string marks = Marks(read);
                if (loaded != ArchiveStatus::Ok || marks.empty() || marks != Whole(read.method[0].m_nWordA))
                    out << "read " << ToString(loaded) << ": " << marks << "\n";
            }
            out.flush();
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < kPrograms; ++p) {
        std::ifstream in(m_folder / ("faults" + std::to_string(p)));
        for (std::string line; std::getline(in, line);)
            ADD_FAILURE() << "program " << p << ": " << line;
        EXPECT_EQ(Marks(Load("Own" + std::to_string(p))), Whole((p + 1) * 1000 + kRounds - 1));
    }
    const MarkedMethod shared = Load("Shared");
    ASSERT_EQ(shared.method.GetSize(), 1);
    EXPECT_EQ(Marks(shared), Whole(shared.method[0].m_nWordA));
}

// A stored method is replaced only when the operator says so; the question is asked without the
// lock held (the prompt could not otherwise take it), and a No leaves method and data as they were.
TEST_F(CMethodStoreTest, ReplacingAStoredMethodIsAskedWithoutHoldingTheLock)
{
    CMethodStore store;
    MarkedMethod first = Marked("Brass", 1);
    ASSERT_EQ(store.Save(first.method, first.data, true).status, ArchiveStatus::Ok);

    LockProbe prompt({false, true});
    MarkedMethod second = Marked("BRASS", 2);
    EXPECT_EQ(store.Save(second.method, second.data, true).status, ArchiveStatus::Declined);
    EXPECT_TRUE(prompt.free);
    EXPECT_EQ(Marks(Load("Brass")), Whole(1));
    ASSERT_EQ(prompt.Questions().size(), 1U);
    EXPECT_EQ(prompt.Questions()[0], "'Brass' существует. Заменить?");

    EXPECT_EQ(store.Save(second.method, second.data, true).status, ArchiveStatus::Ok);
    EXPECT_EQ(Marks(Load("Brass")), Whole(2));
}

// A part whose current file could not be read is named and stores nothing: the archive keeps the
// part of the earlier save. A change that claims a lock not held, or held by a reader, is refused.
TEST_F(CMethodStoreTest, UnreadablePartIsNamedAndKeepsWhatWasStored)
{
    CMethodStore store;
    MarkedMethod first = Marked("Steel", 1);
    ASSERT_EQ(store.Save(first.method, first.data, false).status, ArchiveStatus::Ok);
    MarkedMethod second = Marked("Steel", 2);
    second.data.standards.SetName("CStandardArray");
    second.data.loaded[1] = IoStatus::BadFormat;
    const CMethodStore::Saved saved = store.Save(second.method, second.data, false);
    EXPECT_EQ(saved.status, ArchiveStatus::Ok);
    EXPECT_NE(saved.skipped.find("CStandardArray"), std::string::npos) << saved.skipped;
    EXPECT_EQ(Marks(Load("Steel")), "2 2 1 2 2");

    CFileArchive<CMethodItem> methods;
    methods.SetName("CMethodArchive");
    const ArchiveLock notHeld;
    EXPECT_EQ(methods.Save(first.method, true, true, notHeld), ArchiveStatus::IoError);
    EXPECT_EQ(methods.LastError(), ENOLCK);
    ArchiveLock shared(1, ArchiveLock::Access::Shared);  // a reader's
    ASSERT_EQ(shared.Take(), LockedFile::Status::Ok);
    EXPECT_EQ(methods.Save(first.method, true, true, shared), ArchiveStatus::IoError);
    EXPECT_EQ(methods.LastError(), ENOLCK);
    shared.Release();
    EXPECT_EQ(Marks(Load("Steel")), "2 2 1 2 2");
}

// A disk that fills up while a method is saved, whether it replaces a stored one or adds a new one:
// the part that finds no room is named with the cause, and every archive is as it was byte for byte
// (the parts written before it are taken back), with no temporary left.
TEST_F(CMethodStoreTest, AFullDiskStoresNoPartAndNamesTheArchiveWithoutRoom)
{
    SmallDisk disk(1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    ::setenv("TELLARIX_FILES", disk.Path().c_str(), 1);
    // The standards' matrix is the large part, stored after the element list and the standards.
    const auto big = [](const std::string& title, int mark) {
        MarkedMethod m = Marked(title, mark);
        m.data.matrix.SetSize(40, 40);
        m.data.matrix(0, 0).m_dConcentration = mark;
        return m;
    };
    CMethodStore store;
    MarkedMethod steel = big("Steel", 1);
    ASSERT_EQ(store.Save(steel.method, steel.data, false).status, ArchiveStatus::Ok);
    const auto files = [&] {
        std::map<std::string, std::vector<unsigned char>> bytes;
        for (const auto& entry : std::filesystem::directory_iterator(disk.Path()))
            if (entry.path().extension() != ".lock" && !entry.path().filename().string().starts_with("filler"))
                bytes[entry.path().filename().string()] = ReadBytes(entry.path());
        return bytes;
    };
    const auto before = files();
    disk.FillLeaving(16 << 10);

    for (const std::string title : {"Steel", "Brass"}) {
        SCOPED_TRACE(title);
        MarkedMethod m = big(title, 2);
        const CMethodStore::Saved saved = store.Save(m.method, m.data, false);
        EXPECT_EQ(saved.status, ArchiveStatus::IoError);
        EXPECT_EQ(saved.failure.rfind("CStandardMatrixArchive.sav: нет места на диске", 0), 0u) << saved.failure;
        EXPECT_EQ(files(), before);
    }
    EXPECT_EQ(Marks(Load("Steel")), Whole(1));
    Load("Brass", ArchiveStatus::NotFound);
    ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
}

// A data folder on a read-only disk (a share mounted for reading): the current set and the archived
// methods are read; a save fails naming the file and the cause, and nothing is changed.
TEST_F(CMethodStoreTest, AFolderOnAReadOnlyDiskIsReadAndSavesAreRefusedWithTheCause)
{
    SmallDisk disk(1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    ::setenv("TELLARIX_FILES", disk.Path().c_str(), 1);
    CMethodStore store;
    MarkedMethod steel = Marked("Steel", 1);
    ASSERT_EQ(store.Save(steel.method, steel.data, false).status, ArchiveStatus::Ok);
    ASSERT_EQ(CMethodStore::PutCurrent(&steel.method, steel.data), "");
    ASSERT_TRUE(disk.MakeReadOnly());

    CMethodStore::Data current;
    CMethodStore::TakeCurrent(current);
    EXPECT_EQ(CMethodStore::Unread(current), "");
    EXPECT_EQ(current.elements[0].m_dIntensity, 1.0);
    EXPECT_EQ(Marks(Load("Steel")), Whole(1));
    MarkedMethod brass = Marked("Brass", 2);
    const CMethodStore::Saved saved = store.Save(brass.method, brass.data, false);
    EXPECT_EQ(saved.status, ArchiveStatus::IoError);
    EXPECT_NE(saved.failure.find(".sav: "), std::string::npos) << saved.failure;
    EXPECT_NE(CMethodStore::PutCurrent(&brass.method, brass.data), "");
    Load("Brass", ArchiveStatus::NotFound);
    EXPECT_EQ(Marks(Load("Steel")), Whole(1));
    ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
}

// The current set is written in all its files or in none: a file that cannot be written (a folder
// stands under its name) is named, and every current file is as it was, with no temporary left and
// no file made by the failed change.
TEST_F(CMethodStoreTest, ACurrentSetWrittenOnlyInPartIsNotWrittenAndNamesTheFile)
{
    MarkedMethod first = Marked("Steel", 1);
    ASSERT_EQ(CMethodStore::PutCurrent(&first.method, first.data), "");
    std::filesystem::remove(m_folder / "CStandardMatrix.sav");
    std::filesystem::remove(m_folder / "CRegrCoeffMatrix.sav");
    std::filesystem::create_directory(m_folder / "CRegrCoeffMatrix.sav");

    MarkedMethod second = Marked("Brass", 2);
    const std::string failure = CMethodStore::PutCurrent(&second.method, second.data);
    EXPECT_EQ(failure.rfind("CRegrCoeffMatrix.sav: ", 0), 0u) << failure;
    EXPECT_FALSE(std::filesystem::exists(m_folder / "CStandardMatrix.sav"));
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    CFileArray<CMethodItem> method;
    method.SetName("CMethodFileArray");
    ASSERT_EQ(method.Load(), IoStatus::Ok);
    EXPECT_EQ(method.GetTitle(), "Steel");
    CMethodStore::Data current;
    CMethodStore::TakeCurrent(current);
    ASSERT_EQ(current.loaded[0], IoStatus::Ok);
    EXPECT_EQ(current.elements[0].m_dIntensity, 1.0);
    EXPECT_EQ(current.standards[0].GetName(), "1");
    EXPECT_EQ(current.loaded[2], IoStatus::Missing);
}

// A current file judged bad is asked about once the read has let the lock go (a change by another
// program may go on meanwhile), and is named as the part that could not be read.
TEST_F(CMethodStoreTest, ABadCurrentFileIsAskedAboutWithTheLockFree)
{
    MarkedMethod first = Marked("Steel", 1);
    ASSERT_EQ(CMethodStore::PutCurrent(&first.method, first.data), "");
    WriteBytes(m_folder / "CStandardArray.sav", std::vector<unsigned char>(7, 0xA5));
    LockProbe prompt({false});
    CMethodStore::Data current;
    CMethodStore::TakeCurrent(current);
    ASSERT_EQ(prompt.Questions().size(), 1U);
    EXPECT_TRUE(prompt.free);
    EXPECT_EQ(current.loaded[1], IoStatus::BadFormat);
    EXPECT_EQ(CMethodStore::Unread(current).rfind("CStandardArray.sav", 0), 0u) << CMethodStore::Unread(current);
    EXPECT_EQ(current.loaded[0], IoStatus::Ok);
}
