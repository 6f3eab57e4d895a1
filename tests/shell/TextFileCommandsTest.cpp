#include "shell/CDeleteElementsDlg.h"
#include "shell/CNewGroupDlg.h"
#include "shell/CResultSaveAsDlg.h"
#include "shell/CTextFileCommands.h"

#include "exchange/SharedFileNames.h"
#include "platform/ScriptedPrompt.h"
#include "support/SmallDisk.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace {

class TextFileCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = std::filesystem::temp_directory_path()
                   / ("tx-textcmd-" + std::to_string(::getpid()) + "-"
                      + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        ::setenv("TELLARIX_FILES", m_folder.c_str(), 1);
    }
    void TearDown() override
    {
        CTextFileCommands::SetChoosers({}, {});
        std::filesystem::remove_all(m_folder);
    }
    static void StoreCurrent(int nModes, const char* title)
    {
        CFileArray<CSpectrumItem> spectra;
        spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
        spectra.SetTitle(title);
        spectra.SetSize(nModes);
        for (int i = 0; i < nModes; ++i) {
            spectra[i].m_dVoltage = 30.0 + i;
            spectra[i].m_dZero = -0.02;
            spectra[i].m_dGain = 0.01;
            for (int c = 0; c < 2048; ++c)
                spectra[i].m_fCounts[c] = static_cast<float>((c * 7 + i) % 900);
        }
        ASSERT_EQ(spectra.Save(), IoStatus::Ok);
    }
    static CFileArray<CSpectrumItem> LoadCurrent()
    {
        CFileArray<CSpectrumItem> spectra;
        spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
        EXPECT_EQ(spectra.Load(), IoStatus::Ok);
        return spectra;
    }
    static std::string Bytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::filesystem::path m_folder;
};

} // namespace

TEST_F(TextFileCommandsTest, ExportThenImportRestoresTheCurrentSpectraTitledAfterTheFile)
{
    StoreCurrent(2, "Steel");
    const auto text = m_folder / "Сталь 12X18H10T длинное название образца.txt";
    std::filesystem::path suggested;
    CTextFileCommands::SetChoosers(
        [&](const std::filesystem::path& s) {
            suggested = s;
            return text;
        },
        [&](CTextFileCommands::ImportKind& kind) {
            kind = CTextFileCommands::ImportKind::SpectraTxt;
            return text;
        });
    ScriptedPrompt prompt;
    CTextFileCommands::RunExport(nullptr);
    EXPECT_EQ(suggested.filename(), "Steel.txt");
    ASSERT_TRUE(std::filesystem::exists(text));

    StoreCurrent(1, "Other");
    CTextFileCommands::RunImport(nullptr);
    EXPECT_TRUE(prompt.Notices().empty());
    const auto spectra = LoadCurrent();
    ASSERT_EQ(spectra.GetSize(), 2);
    EXPECT_DOUBLE_EQ(spectra[1].m_dVoltage, 31.0);
    EXPECT_EQ(spectra[1].m_fCounts[100], static_cast<float>((100 * 7 + 1) % 900));
    // The file's title in CP1251, cut to the stored 31 bytes.
    EXPECT_EQ(spectra.GetTitle().size(), 31U);
    EXPECT_EQ(static_cast<unsigned char>(spectra.GetTitle()[0]), 0xD1U);  // "С"
}

// A sample name with a slash is suggested as one file in the current folder, not a file in a folder
// named after the name's first part.
TEST_F(TextFileCommandsTest, ASampleNameWithASlashIsSuggestedAsOneFile)
{
    StoreCurrent(1, "Fe/Ni 2");
    std::filesystem::path suggested;
    CTextFileCommands::SetChoosers(
        [&](const std::filesystem::path& s) {
            suggested = s;
            return std::filesystem::path();
        },
        {});
    CTextFileCommands::RunExport(nullptr);
    EXPECT_EQ(suggested.filename(), "Fe_Ni 2.txt");
    EXPECT_EQ(suggested.parent_path(), std::filesystem::current_path());
}

// An export the system refuses says which file and why, and leaves no temporary beside it: before, it
// said only that the file was not written.
TEST_F(TextFileCommandsTest, AnExportThatCannotBeWrittenSaysTheFileAndWhy)
{
    StoreCurrent(2, "Steel");
    std::filesystem::create_directory(m_folder / "taken.txt");
    SmallDisk disk(1 << 20);
    struct Case {
        std::filesystem::path file;
        const char* cause;
    };
    std::vector<Case> cases{{m_folder / "no-such-folder" / "s.txt", "нет такой папки"},
                            {m_folder / (std::string(300, 'n') + ".txt"), "имя файла слишком длинное"},
                            {m_folder / "taken.txt", "на месте файла папка"}};
    if (disk.Mounted()) {
        disk.FillLeaving(0);
        cases.push_back({disk.Path() / "s.txt", "нет места на диске"});
    }
    ScriptedPrompt prompt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cause);
        CTextFileCommands::SetChoosers([&](const std::filesystem::path&) { return c.file; }, {});
        const std::size_t said = prompt.Notices().size();
        CTextFileCommands::RunExport(nullptr);
        ASSERT_EQ(prompt.Notices().size(), said + 1);
        EXPECT_EQ(prompt.Notices().back(), "Не удалось записать файл " + c.file.string() + ": " + c.cause + ".");
        std::error_code ec;
        EXPECT_FALSE(std::filesystem::exists(c.file.string() + ".tmp", ec));
    }
    EXPECT_TRUE(std::filesystem::is_directory(m_folder / "taken.txt"));
}

TEST_F(TextFileCommandsTest, RefusedImportNamesTheLineAndLeavesTheCurrentSpectra)
{
    StoreCurrent(1, "Kept");
    const std::string before = Bytes(m_folder / "CMultiSpectrumFileArray.sav");
    const auto text = m_folder / "bad.txt";
    std::ofstream(text, std::ios::binary) << "Spectrum Condition Count: 1\r\n\r\nCondition Number: 0\r\n\r\nTube: x\r\n";
    CTextFileCommands::SetChoosers({}, [&](CTextFileCommands::ImportKind& kind) {
        kind = CTextFileCommands::ImportKind::SpectraSpc;
        return text;
    });
    ScriptedPrompt prompt;
    CTextFileCommands::RunImport(nullptr);
    ASSERT_EQ(prompt.Notices().size(), 1U);
    EXPECT_NE(prompt.Notices()[0].find("Строка 5"), std::string::npos) << prompt.Notices()[0];
    EXPECT_EQ(Bytes(m_folder / "CMultiSpectrumFileArray.sav"), before);

    // A result text the same way: nothing reaches the result archives.
    const auto results = m_folder / "bad-results.txt";
    std::ofstream(results, std::ios::binary) << "Sample: S1\r\nFe\t1\t2\r\nNi\tabc\txyz\r\n";
    CTextFileCommands::SetChoosers({}, [&](CTextFileCommands::ImportKind& kind) {
        kind = CTextFileCommands::ImportKind::Results;
        return results;
    });
    CTextFileCommands::RunImport(nullptr);
    ASSERT_EQ(prompt.Notices().size(), 2U);
    EXPECT_EQ(prompt.Notices()[1], "Строка 3: неверное число \"abc\"");
    EXPECT_FALSE(std::filesystem::exists(m_folder / "CResultArchive.sav"));
    EXPECT_FALSE(std::filesystem::exists(m_folder / "CSelectResultArchive.sav"));
}

TEST_F(TextFileCommandsTest, CancelAndTheUnsupportedKindsWriteNothing)
{
    StoreCurrent(1, "Kept");
    const std::string before = Bytes(m_folder / "CMultiSpectrumFileArray.sav");
    ScriptedPrompt prompt;
    CTextFileCommands::SetChoosers([](const std::filesystem::path&) { return std::filesystem::path(); },
                                   [](CTextFileCommands::ImportKind&) { return std::filesystem::path(); });
    CTextFileCommands::RunExport(nullptr);
    CTextFileCommands::RunImport(nullptr);
    EXPECT_TRUE(prompt.Notices().empty());

    const auto methods = m_folder / "m.mtd";
    std::ofstream(methods) << "x";
    for (auto kind : {CTextFileCommands::ImportKind::Methods, CTextFileCommands::ImportKind::Parameters}) {
        CTextFileCommands::SetChoosers({}, [&](CTextFileCommands::ImportKind& chosen) {
            chosen = kind;
            return methods;
        });
        CTextFileCommands::RunImport(nullptr);
    }
    ASSERT_EQ(prompt.Notices().size(), 2U);
    EXPECT_EQ(prompt.Notices()[0], "Импорт методов из текстового файла не поддерживается.");
    EXPECT_EQ(prompt.Notices()[1], "Импорт параметров из текстового файла не поддерживается.");
    EXPECT_EQ(Bytes(m_folder / "CMultiSpectrumFileArray.sav"), before);
}

TEST_F(TextFileCommandsTest, ResultImportFillsBothResultArchives)
{
    const auto text = m_folder / "results.txt";
    std::ofstream(text, std::ios::binary) << "Sample: S1\r\nMethod: Alloys\r\nFe\t1\t2\r\n";
    CTextFileCommands::SetChoosers({}, [&](CTextFileCommands::ImportKind& kind) {
        kind = CTextFileCommands::ImportKind::Results;
        return text;
    });
    ScriptedPrompt prompt;
    CTextFileCommands::RunImport(nullptr);
    EXPECT_TRUE(prompt.Notices().empty());
    EXPECT_TRUE(std::filesystem::exists(m_folder / "CResultArchive.sav"));
    EXPECT_TRUE(std::filesystem::exists(m_folder / "CSelectResultArchive.sav"));
}

TEST(ShellSmallDialogsTest, GroupNameTakesAtMostTheStoredWidth)
{
    CNewGroupDlg dialog;
    dialog.show();
    QTest::keyClicks(dialog.NameEdit(), QString(40, QLatin1Char('g')));
    EXPECT_EQ(dialog.NameEdit()->text().size(), CNewGroupDlg::kMaxName);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Name(), QString(31, QLatin1Char('g')));
}

// A group or result name with a character the code page lacks is said and the dialog stays for another
// name; with the character gone, the name is taken.
TEST(ShellSmallDialogsTest, ANameTheCodePageLacksIsRefusedAndTheDialogStays)
{
    const ScriptedPrompt prompt;
    CNewGroupDlg group;
    CResultSaveAsDlg result;
    struct Case {
        QDialog* dialog;
        QLineEdit* edit;
        std::function<QString()> taken;
        const char* said;
    };
    const Case cases[] = {
        {&group, group.NameEdit(), [&] { return group.Name(); },
         "Группа не создана: в имени группы \"Сплавы β\" есть знак \"β\""},
        {&result, result.NameEdit(), [&] { return result.ResultName(); },
         "Результат не сохранён: в имени пробы \"Сплавы β\" есть знак \"β\""},
    };
    for (const Case& c : cases) {
        c.dialog->show();
        c.edit->insert(QStringLiteral("Сплавы β"));  // as typed (key clicks know no character beyond Latin-1)
        c.dialog->accept();
        EXPECT_TRUE(c.dialog->isVisible());
        EXPECT_TRUE(c.taken().isEmpty());
        ASSERT_FALSE(prompt.Notices().empty());
        EXPECT_EQ(prompt.Notices().back().rfind(c.said, 0), 0u) << prompt.Notices().back();
        QTest::keyClick(c.edit, Qt::Key_Backspace);
        c.dialog->accept();
        EXPECT_EQ(c.dialog->result(), QDialog::Accepted);
        EXPECT_EQ(c.taken(), QStringLiteral("Сплавы "));
    }
    EXPECT_EQ(prompt.Notices().size(), 2u);
}

TEST(ShellSmallDialogsTest, NoClearsNothingAndCancelReturnsNoName)
{
    CDeleteElementsDlg choice;
    choice.m_bContour = true;
    QTimer::singleShot(0, &choice, [&] {
        EXPECT_TRUE(choice.ContourBox()->isChecked());
        choice.SpectrumBox()->setChecked(true);
        choice.reject();
    });
    EXPECT_EQ(choice.exec(), QDialog::Rejected);
    EXPECT_FALSE(choice.m_bSpectrum);
    EXPECT_TRUE(choice.m_bContour);
    QTimer::singleShot(0, &choice, [&] {
        choice.KlmMarkersBox()->setChecked(true);
        choice.accept();
    });
    EXPECT_EQ(choice.exec(), QDialog::Accepted);
    EXPECT_TRUE(choice.m_bKlmMarkers);
    EXPECT_TRUE(choice.m_bContour);

    CResultSaveAsDlg saveAs;
    QTimer::singleShot(0, &saveAs, [&] {
        saveAs.NameEdit()->setText(QStringLiteral("typed"));
        saveAs.reject();
    });
    EXPECT_EQ(saveAs.exec(), QDialog::Rejected);
    EXPECT_TRUE(saveAs.ResultName().isEmpty());
    QTimer::singleShot(0, &saveAs, [&] {
        saveAs.NameEdit()->setText(QStringLiteral("Образец 7"));
        saveAs.accept();
    });
    EXPECT_EQ(saveAs.exec(), QDialog::Accepted);
    EXPECT_EQ(saveAs.ResultName(), QStringLiteral("Образец 7"));
}
