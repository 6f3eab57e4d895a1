// Both programs started on a data folder with links planted under the names of its files (temporaries,
// damaged copies, and some files themselves): nothing outside the folder is created, changed or read.
#include "exchange/SharedFileNames.h"
#include "shell/CMainFrame.h"
#include "InProcessShellRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include <sys/stat.h>

namespace {

class PlantedLinksStartTest : public InProcessShellRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CopyPrograms({"tqMath", "tqDevice"}));
        m_outside = std::filesystem::path(dir.filePath(QStringLiteral("outside")).toStdString());
        std::filesystem::create_directories(m_outside);
        const std::filesystem::path folder = data.toStdString();
        std::vector<std::string> names;
        for (const auto& file : SharedFileNames::kRecordArrays)
            names.emplace_back(file.name);
        for (const auto& file : SharedFileNames::kMatrices)
            names.emplace_back(file.name);
        for (const auto name : SharedFileNames::kArchives)
            names.emplace_back(name);
        for (const std::string& name : names)
            for (const char* suffix : {".sav.tmp", "_bad.sav"}) {
                const auto target = m_outside / (name + suffix);
                std::ofstream(target, std::ios::binary) << "outside " << name << suffix;
                std::filesystem::create_symlink(target, folder / (name + suffix));
            }
        // Files that are links themselves: one to an outside file, one dangling.
        std::ofstream(m_outside / "colors", std::ios::binary) << "outside colors";
        std::filesystem::create_symlink(m_outside / "colors", folder / "CInterfaceColorArray.sav");
        std::filesystem::create_symlink(m_outside / "klm-not-there", folder / "CKlmFileArray.sav");
        m_before = Outside();
    }

    std::map<std::string, std::pair<std::string, std::int64_t>> Outside() const
    {
        std::map<std::string, std::pair<std::string, std::int64_t>> seen;
        for (const auto& entry : std::filesystem::directory_iterator(m_outside)) {
            std::ifstream in(entry.path(), std::ios::binary);
            struct stat st {};
            ::lstat(entry.path().c_str(), &st);
            seen[entry.path().filename().string()] = {std::string(std::istreambuf_iterator<char>(in), {}),
                                                      std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
        }
        return seen;
    }

    std::filesystem::path m_outside;
    std::map<std::string, std::pair<std::string, std::int64_t>> m_before;
};

} // namespace

TEST_F(PlantedLinksStartTest, StartingBothProgramsTouchesNothingOutsideTheFolder)
{
    ASSERT_NO_FATAL_FAILURE(StartShell());
    // The start-up writes (configuration paths, the device arrays touched, the device's status) are done
    // once the shell has announced itself and both companions are on the bus and have handled the
    // announcement: a send from the shell returns after they handled all it sent before (order per
    // sender). The pause after it leaves the writes their turns on the disk.
    EXPECT_TRUE(WaitFor([] { return CPostOffice().SendToAll(tqGetVersionMsg, 0, 0, false, 6) == BusSendStatus::Ok; }));
    WaitFor([] { return false; }, 1500);
    EXPECT_EQ(Outside(), m_before) << "a file outside the data folder was created or changed";
    const std::filesystem::path folder = data.toStdString();
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder / "CConfigInfoArray.sav")));
}
