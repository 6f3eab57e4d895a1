#include "WindowsFixture.h"

#include "exchange/CCollimatorItem.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CTubeItem.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/ArchiveLock.h"
#include "platform/LockedFile.h"
#include "platform/bus/BusReceivers.h"
#include "controls/CeEdit.h"
#include "windows/CCollimatorGrid.h"
#include "windows/CDeviceCollimatorDlg.h"
#include "windows/CDeviceDetectorDlg.h"
#include "windows/CDeviceFilterDlg.h"
#include "windows/CDeviceMainDlg.h"
#include "windows/CDeviceParametersDlg.h"
#include "windows/CDeviceSpectrumDlg.h"
#include "windows/CDeviceTubeDlg.h"
#include "windows/CFilterTargetGrid.h"
#include "windows/CMatrixGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>

namespace {

constexpr std::int64_t kImagePrefix = 84;  // int32 68, header, format word, record size, count

std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

template <typename T>
T At(const std::string& bytes, std::int64_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Types a text into an edit as the operator does (the edit's textEdited handlers run).
void Type(QLineEdit* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    edit->clear();
    QTest::keyClicks(edit, text);
}

class DeviceConfigTest : public WindowsFixture {
protected:
    std::filesystem::path File(std::string_view name) const
    {
        return std::filesystem::path(m_dir.path().toStdString()) / (std::string(name) + ".sav");
    }

    // Two tubes, two detectors, two filters, three collimators, a configuration and a peak table.
    void WriteDevice()
    {
        CFileArray<CTubeItem> tubes;
        tubes.SetName(SharedFileNames::kTubeArray);
        tubes.SetSize(2);
        tubes[1].SetAnode("W");
        ASSERT_EQ(tubes.Save(), IoStatus::Ok);
        CFileArray<CDetectorItem> detectors;
        detectors.SetName(SharedFileNames::kDetectorArray);
        detectors.SetSize(2);
        ASSERT_EQ(detectors.Save(), IoStatus::Ok);
        CFileArray<CFiltersAndTargetsItem> filters;
        filters.SetName(SharedFileNames::kFiltersAndTargetsArray);
        filters.SetSize(2);
        filters[0].SetMaterial("Al");
        filters[0].m_dThickness = 0.1;
        filters[1].SetMaterial("Cu");
        filters[1].m_dThickness = 0.0125;
        ASSERT_EQ(filters.Save(), IoStatus::Ok);
        CFileArray<CCollimatorItem> collimators;
        collimators.SetName(SharedFileNames::kCollimatorArray);
        collimators.SetSize(3);
        collimators[2].m_dTransmission[0] = 0.123456;
        ASSERT_EQ(collimators.Save(), IoStatus::Ok);
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        config.SetSize(1);
        config[0].m_energyLinear = 0.0100123;
        config[0].m_energyZero = -0.0123456;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
        WritePeaks({{100, 1, 1.0}, {200, 1, 2.0}, {300, 1, 3.0}});
    }

    static void WritePeaks(const std::vector<std::array<double, 3>>& peaks)
    {
        CFileMatrix<double> matrix;
        matrix.SetName(SharedFileNames::kDoubleMatrix);
        matrix.SetSize(static_cast<int>(peaks.size()), 4);
        for (int k = 0; k < static_cast<int>(peaks.size()); ++k) {
            matrix(k, 0) = 1.0;
            for (int c = 0; c < 3; ++c)
                matrix(k, c + 1) = peaks[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
        }
        ASSERT_EQ(matrix.Save(), IoStatus::Ok);
    }

    std::map<std::string, std::string> Snapshot() const
    {
        std::map<std::string, std::string> files;
        // The archive lock's file holds no data: a read under the lock may make it.
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path().toStdString()))
            if (entry.path().filename() != ArchiveLock::Path().filename())
                files[entry.path().filename().string()] = Bytes(entry.path());
        return files;
    }

    bool NoticeMentions(const ScriptedPrompt& prompt, const std::string& text) const
    {
        for (const std::string& notice : prompt.Notices())
            if (notice.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Saves the expected array under a scratch name and returns its image, header included.
    template <typename Item>
    std::string ImageOf(CFileArray<Item>& expected)
    {
        expected.SetName("Expected");
        EXPECT_EQ(expected.Save(), IoStatus::Ok);
        const std::string image = Bytes(File("Expected"));
        std::filesystem::remove(File("Expected"));
        return image;
    }

    template <typename Item>
    static CFileArray<Item> Stored(std::string_view name)
    {
        CFileArray<Item> array;
        array.SetName(name);
        EXPECT_EQ(array.Load(), IoStatus::Ok);
        return array;
    }
};

TEST_F(DeviceConfigTest, EveryPageSavesItsRecordsByteForByte)
{
    WriteDevice();
    ScriptedPrompt prompt;
    // What each file must hold afterwards: the stored records with the edits below.
    auto tubes = Stored<CTubeItem>(SharedFileNames::kTubeArray);
    auto detectors = Stored<CDetectorItem>(SharedFileNames::kDetectorArray);
    auto filters = Stored<CFiltersAndTargetsItem>(SharedFileNames::kFiltersAndTargetsArray);
    auto collimators = Stored<CCollimatorItem>(SharedFileNames::kCollimatorArray);
    auto config = Stored<CConfigInfoItem>(SharedFileNames::kConfigInfoArray);
    const auto changed = CountMessages("tqChangedDeviceConfigurationMsg");

    CDeviceParametersDlg sheet;
    CDeviceTubeDlg* tubePage = sheet.TubePage();
    Type(tubePage->AnodeEdit(), QStringLiteral("rh"));
    Type(tubePage->Field(QStringLiteral("Угол отбора :")), QStringLiteral("42,5"));
    tubePage->NumberList()->setCurrentIndex(1);  // tube 1 is stored when tube 2 is chosen
    Type(tubePage->Field(QStringLiteral("Max ток :")), QStringLiteral("900"));
    tubePage->TubeTypeList()->setCurrentIndex(1);
    tubes[0].SetAnode("Rh");
    tubes[0].m_dTakeOffAngle = 42.5;
    tubes[1].m_dMaxCurrent = 900.0;
    tubes[1].m_nTubeType = 1;

    Type(sheet.DetectorPage()->ElementEdit(), QStringLiteral("ge"));
    Type(sheet.DetectorPage()->Field(QStringLiteral("Спад хвоста :")), QStringLiteral("0.25"));
    sheet.DetectorPage()->DetectorTypeList()->setCurrentIndex(2);
    detectors[0].SetElement("Ge");
    detectors[0].m_dTailDecay = 0.25;
    detectors[0].m_nDetectorType = 2;

    CFilterTargetGrid* filterGrid = sheet.FilterPage()->Grid();
    filterGrid->SetTextRC(1, 1, QStringLiteral("mo"));
    filterGrid->SetTextRC(1, 2, QStringLiteral("0.05"));
    filters[0].SetMaterial("Mo");
    filters[0].m_dThickness = 0.05;
    filters[0].m_nNumber = 0;
    filters[1].m_nNumber = 1;  // the grid numbers its rows; the untouched 0.0125 mm stays exact

    sheet.CollimatorPage()->NumberList()->setCurrentIndex(2);
    Type(sheet.CollimatorPage()->Field(QStringLiteral("Диаметр :")), QStringLiteral("2.5"));
    sheet.CollimatorPage()->Grid()->SetTextRC(2, 2, QStringLiteral("0.5"));
    collimators[2].m_dDiameter = 2.5;
    collimators[2].m_dTransmission[1] = 0.5;

    sheet.MainPage()->ModelList()->setCurrentIndex(2);
    // The browse stores the path as chosen (a program has no extension); a cancelled browse changes nothing.
    sheet.MainPage()->SetPathChooser([](const QString&) { return QStringLiteral("/opt/прибор/tqDevice"); });
    sheet.MainPage()->BrowseDeviceProgram();
    sheet.MainPage()->SetPathChooser([](const QString&) { return QString(); });
    sheet.MainPage()->BrowseMathProgram();
    Type(sheet.MainPage()->CountEdit(CDeviceMainDlg::Positions), QStringLiteral("24"));
    Type(sheet.SpectrumPage()->UpperEdit(), QStringLiteral("1900"));
    config[0].m_deviceModel = 2;
    config[0].SetDeviceProgramPath(Cp1251::FromUtf8("/opt/прибор/tqDevice"));
    config[0].m_positionCount = 24;
    config[0].m_channelHigh = 1900;

    sheet.OnOK();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.Notices().empty());
    m_bus->DeliverPosted();
    EXPECT_EQ(*changed, 1);

    const std::string tubeBytes = Bytes(File(SharedFileNames::kTubeArray));
    EXPECT_EQ(tubeBytes, ImageOf(tubes));
    // The record layout itself: size 272, record 0's anode at 16 and take-off angle at 24.
    EXPECT_EQ(At<std::int32_t>(tubeBytes, kImagePrefix - 8), 272);
    EXPECT_EQ(std::string(tubeBytes.data() + kImagePrefix + 16), "Rh");
    EXPECT_EQ(At<double>(tubeBytes, kImagePrefix + 24), 42.5);
    EXPECT_EQ(At<double>(tubeBytes, kImagePrefix + 272 + 48), 900.0);
    EXPECT_EQ(Bytes(File(SharedFileNames::kDetectorArray)), ImageOf(detectors));
    EXPECT_EQ(Bytes(File(SharedFileNames::kFiltersAndTargetsArray)), ImageOf(filters));
    EXPECT_EQ(Bytes(File(SharedFileNames::kCollimatorArray)), ImageOf(collimators));
    const std::string configBytes = Bytes(File(SharedFileNames::kConfigInfoArray));
    EXPECT_EQ(configBytes, ImageOf(config));
    EXPECT_EQ(At<std::uint8_t>(configBytes, kImagePrefix + 905), 2);
    EXPECT_EQ(At<std::int32_t>(configBytes, kImagePrefix + 720), 24);
    EXPECT_EQ(At<double>(configBytes, kImagePrefix + 8), 0.0100123);  // the gain nobody edited, unrounded
}

TEST_F(DeviceConfigTest, OkOnAnEmptyFolderWritesEveryFile)
{
    ScriptedPrompt prompt;
    const auto changed = CountMessages("tqChangedDeviceConfigurationMsg");
    CDeviceParametersDlg sheet;
    sheet.OnOK();
    m_bus->DeliverPosted();
    EXPECT_EQ(*changed, 1);
    for (std::string_view name : {SharedFileNames::kConfigInfoArray, SharedFileNames::kTubeArray,
                                  SharedFileNames::kDetectorArray, SharedFileNames::kFiltersAndTargetsArray,
                                  SharedFileNames::kCollimatorArray})
        EXPECT_TRUE(std::filesystem::exists(File(name))) << name;
    EXPECT_EQ(Stored<CTubeItem>(SharedFileNames::kTubeArray).GetSize(), 1);
}

struct BadEntry {
    const char* field;  // as the message names it
    std::function<void(CDeviceParametersDlg&)> enter;
};

TEST_F(DeviceConfigTest, BadEntryIsRefusedNamingTheFieldAndNothingIsSaved)
{
    const BadEntry cases[] = {
        {"Угол отбора", [](auto& s) { Type(s.TubePage()->Field(QStringLiteral("Угол отбора :")), QStringLiteral("-1")); }},
        {"Элемент", [](auto& s) { Type(s.TubePage()->AnodeEdit(), QStringLiteral("xq")); }},
        {"Площадь", [](auto& s) { Type(s.DetectorPage()->Field(QStringLiteral("Площадь :")), QStringLiteral("nan")); }},
        // A width of 0 describes no detector: every calculation would refuse the record.
        {"Разрешение пика", [](auto& s) { Type(s.DetectorPage()->Field(QStringLiteral("Разрешение пика :")), QStringLiteral("0")); }},
        {"Плотность стекла", [](auto& s) { Type(s.CollimatorPage()->Field(QStringLiteral("Плотность стекла :")), QStringLiteral("inf")); }},
        {"Элемент, строка 2", [](auto& s) { s.FilterPage()->Grid()->SetTextRC(2, 1, QStringLiteral("Xx")); }},
        {"Трансмиссия, строка 3", [](auto& s) { s.CollimatorPage()->Grid()->SetTextRC(3, 2, QStringLiteral("-0.1")); }},
        {"Трубок", [](auto& s) { Type(s.MainPage()->CountEdit(CDeviceMainDlg::Tubes), QStringLiteral("500")); }},
        {"Позиций", [](auto& s) { Type(s.MainPage()->CountEdit(CDeviceMainDlg::Positions), QStringLiteral("-1")); }},
        // 256 bytes would be cut to another path; a character outside the code page would become '?'.
        {"Управление", [](auto& s) { s.MainPage()->DeviceProgramEdit()->setText(QString(256, QLatin1Char('a'))); }},
        {"Обработка", [](auto& s) { s.MainPage()->MathProgramEdit()->setText(QStringLiteral("/opt/数学/tqMath")); }},
        {"Верхнее", [](auto& s) { Type(s.SpectrumPage()->UpperEdit(), QStringLiteral("2049")); }},
        {"Верхнее", [](auto& s) {
             Type(s.SpectrumPage()->LowerEdit(), QStringLiteral("300"));
             Type(s.SpectrumPage()->UpperEdit(), QStringLiteral("300"));
         }},
        {"Ноль", [](auto& s) { Type(s.SpectrumPage()->ZeroEdit(), QStringLiteral("100.5")); }},
        {"Лин.", [](auto& s) { Type(s.SpectrumPage()->LinearEdit(), QStringLiteral("0")); }},
        {"Квадр.", [](auto& s) { Type(s.SpectrumPage()->QuadraticEdit(), QStringLiteral("0.001")); }},
    };
    WriteDevice();
    const auto before = Snapshot();
    for (const BadEntry& c : cases) {
        ScriptedPrompt prompt;
        const auto changed = CountMessages("tqChangedDeviceConfigurationMsg");
        CDeviceParametersDlg sheet;
        c.enter(sheet);
        sheet.OnOK();
        m_bus->DeliverPosted();
        EXPECT_NE(sheet.result(), QDialog::Accepted) << c.field;
        EXPECT_TRUE(NoticeMentions(prompt, std::string("\"") + c.field + "\"")) << c.field;
        EXPECT_EQ(*changed, 0) << c.field;
        EXPECT_EQ(Snapshot(), before) << c.field;
    }
}

TEST_F(DeviceConfigTest, PageWithAnUnreadableFileWritesNothingAndNothingIsAnnounced)
{
    WriteDevice();
    // A detector file of a bad format (kept: the question is answered No) and a tube file held busy.
    { std::ofstream(File(SharedFileNames::kDetectorArray), std::ios::binary) << "no detector file"; }
    const auto before = Snapshot();
    ScriptedPrompt prompt;
    const auto changed = CountMessages("tqChangedDeviceConfigurationMsg");
    std::unique_ptr<CDeviceParametersDlg> sheet;
    {
        LockedFile held;
        ASSERT_EQ(held.Open(File(SharedFileNames::kTubeArray), LockedFile::Mode::Existing), LockedFile::Status::Ok);
        sheet = std::make_unique<CDeviceParametersDlg>();
    }
    // Each file is named with its cause, in Russian, when it is read and when its page is not saved.
    EXPECT_TRUE(NoticeMentions(prompt, "CTubeArray.sav: файл занят другой программой"));
    EXPECT_TRUE(NoticeMentions(prompt, "CDetectorArray.sav: неправильный формат файла"));
    Type(sheet->TubePage()->Field(QStringLiteral("Толщина :")), QStringLiteral("5"));
    Type(sheet->MainPage()->CountEdit(CDeviceMainDlg::Positions), QStringLiteral("8"));
    sheet->OnOK();
    EXPECT_TRUE(NoticeMentions(prompt, "не сохранена: CTubeArray.sav: файл занят другой программой"));
    EXPECT_TRUE(NoticeMentions(prompt, "не сохранена: CDetectorArray.sav: неправильный формат файла"));
    EXPECT_FALSE(NoticeMentions(prompt, "busy") || NoticeMentions(prompt, "bad format"));
    m_bus->DeliverPosted();
    const auto after = Snapshot();
    EXPECT_EQ(after.at("CTubeArray.sav"), before.at("CTubeArray.sav"));
    EXPECT_EQ(after.at("CDetectorArray.sav"), before.at("CDetectorArray.sav"));
    EXPECT_EQ(Stored<CConfigInfoItem>(SharedFileNames::kConfigInfoArray)[0].m_positionCount, 8);
    EXPECT_EQ(*changed, 0);
}

TEST_F(DeviceConfigTest, ElementEditsFollowTheLookup)
{
    const std::pair<const char*, const char*> cases[] = {
        {"rh", "Rh"}, {"FE", "Fe"}, {"xq", "xq"}, {"H", "h"}, {"Zz", "zz"},
    };
    ScriptedPrompt prompt;
    CDeviceTubeDlg page;
    for (const auto& [typed, shown] : cases) {
        Type(page.AnodeEdit(), QString::fromLatin1(typed));
        EXPECT_EQ(page.AnodeEdit()->text(), QString::fromLatin1(shown)) << typed;
        EXPECT_EQ(page.AnodeEdit()->cursorPosition(), page.AnodeEdit()->text().size());
    }
}

TEST_F(DeviceConfigTest, FilterGridTypingRefusesAMistypedMaterialAndStoresAGoodOne)
{
    WriteDevice();
    ScriptedPrompt prompt;
    CDeviceFilterDlg page;
    page.resize(420, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    CFilterTargetGrid* grid = page.Grid();
    auto typeInto = [grid](int row, int col, const QString& text) {
        QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->CellRect(row, col).center());
        ASSERT_NE(grid->EditBox(), nullptr);
        QTest::keyClicks(grid->EditBox(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    };
    typeInto(1, 1, QStringLiteral("Xx"));
    EXPECT_TRUE(NoticeMentions(prompt, "\"Элемент, строка 1\""));
    EXPECT_EQ(grid->GetTextRC(1, 1), QStringLiteral("Al"));  // the row is put back
    EXPECT_EQ(grid->Filters()[0].GetMaterial(), "Al");
    typeInto(2, 1, QStringLiteral("fe"));
    EXPECT_EQ(grid->GetTextRC(2, 1), QStringLiteral("Fe"));
    EXPECT_EQ(grid->Filters()[1].GetMaterial(), "Fe");
    EXPECT_EQ(grid->Filters()[1].m_dThickness, 0.0125);
}

TEST_F(DeviceConfigTest, CountsFromTheMainPage)
{
    WriteDevice();
    ScriptedPrompt prompt;
    CDeviceParametersDlg sheet;
    CDeviceMainDlg* main = sheet.MainPage();
    EXPECT_EQ(main->CountEdit(CDeviceMainDlg::Tubes)->text(), QStringLiteral("2"));

    // Typing 0 tubes is refused by the page, which keeps its records.
    Type(main->CountEdit(CDeviceMainDlg::Tubes), QStringLiteral("0"));
    EXPECT_TRUE(NoticeMentions(prompt, "CDeviceTubeDlg::SetTubeCount. nCount <= 0"));
    EXPECT_EQ(sheet.TubePage()->GetTubeCount(), 2);

    // The spin never goes below 1.
    Type(main->CountEdit(CDeviceMainDlg::Detectors), QStringLiteral("1"));
    main->SpinDelta(CDeviceMainDlg::Detectors, -1);
    EXPECT_EQ(main->SpinPosition(CDeviceMainDlg::Detectors), 1);
    EXPECT_EQ(main->CountEdit(CDeviceMainDlg::Detectors)->text(), QStringLiteral("1"));
    EXPECT_EQ(sheet.DetectorPage()->GetDetectorCount(), 1);

    // Fewer collimators than the shown number: the last one left is shown.
    sheet.CollimatorPage()->NumberList()->setCurrentIndex(2);
    main->SpinDelta(CDeviceMainDlg::Collimators, -1);
    EXPECT_EQ(sheet.CollimatorPage()->GetCollimatorCount(), 2);
    EXPECT_EQ(sheet.CollimatorPage()->ShownIndex(), 1);
    EXPECT_EQ(sheet.CollimatorPage()->NumberList()->currentText(), QStringLiteral("2"));

    // More filters: new rows appear in the grid.
    Type(main->CountEdit(CDeviceMainDlg::Filters), QStringLiteral("4"));
    EXPECT_EQ(sheet.FilterPage()->GetFilterCount(), 4);
    EXPECT_FALSE(sheet.FilterPage()->Grid()->GetTextRC(4, 1).isEmpty());
    EXPECT_TRUE(sheet.FilterPage()->Grid()->GetTextRC(5, 1).isEmpty());
}

TEST_F(DeviceConfigTest, LensEditSavesAndAsksForTheTransmissionPerKeystroke)
{
    WriteDevice();
    ScriptedPrompt prompt;
    const auto requests = CountMessages("tqCalcTransmissionLensMsg");
    CDeviceCollimatorDlg page;
    m_bus->DeliverPosted();
    EXPECT_EQ(*requests, 0);  // showing a record asks nothing
    Type(page.Field(QStringLiteral("Фокус 1 :")), QStringLiteral("12"));
    m_bus->DeliverPosted();
    EXPECT_EQ(*requests, 2);
    EXPECT_EQ(Stored<CCollimatorItem>(SharedFileNames::kCollimatorArray)[0].m_dFocus1, 12.0);

    // The server's answer: the tables are read back into the grid.
    auto computed = Stored<CCollimatorItem>(SharedFileNames::kCollimatorArray);
    computed[0].m_dTransmission[0] = 0.75;
    ASSERT_EQ(computed.Save(), IoStatus::Ok);
    BusReceivers::Run(BusReceivers::Snapshot("tqCalcTransmissionLensDoneMsg"), 0, 0);
    EXPECT_EQ(page.Grid()->GetTextRC(1, 2).toDouble(), 0.75);
}

TEST_F(DeviceConfigTest, SpectrumPageWritesCoefficientsOnlyWhenEdited)
{
    WriteDevice();
    ScriptedPrompt prompt;
    const auto done = CountMessages("tqCalcEnergyCalibrDoneMsg");
    {
        CDeviceSpectrumDlg page;
        EXPECT_EQ(page.LinearEdit()->text(), QStringLiteral(" 0.01001"));
        ASSERT_FALSE(page.Commit());
        ASSERT_EQ(page.Save(), IoStatus::Ok);
    }
    m_bus->DeliverPosted();
    EXPECT_EQ(*done, 0);
    auto config = Stored<CConfigInfoItem>(SharedFileNames::kConfigInfoArray);
    EXPECT_EQ(config[0].m_energyLinear, 0.0100123);
    EXPECT_EQ(config[0].m_energyZero, -0.0123456);
    {
        CDeviceSpectrumDlg page;
        Type(page.LinearEdit(), QStringLiteral("0.02"));
        ASSERT_FALSE(page.Commit());
        ASSERT_EQ(page.Save(), IoStatus::Ok);
    }
    m_bus->DeliverPosted();
    EXPECT_EQ(*done, 1);
    config = Stored<CConfigInfoItem>(SharedFileNames::kConfigInfoArray);
    EXPECT_EQ(config[0].m_energyLinear, 0.02);
    EXPECT_EQ(config[0].m_energyZero, -0.0123456);
}

TEST_F(DeviceConfigTest, NormaliseBoxSavesAtOnceAndReloadsTheSpectra)
{
    WriteDevice();
    ScriptedPrompt prompt;
    const auto spectra = CountMessages("tqMultiSpectrumChangedMsg");
    const auto overlays = CountMessages("tqMultiOverlayChangedMsg");
    CDeviceSpectrumDlg page;
    page.NormaliseBox()->click();
    m_bus->DeliverPosted();
    EXPECT_EQ(Stored<CConfigInfoItem>(SharedFileNames::kConfigInfoArray)[0].m_normaliseToTime, 1);
    EXPECT_EQ(*spectra, 1);
    EXPECT_EQ(*overlays, 1);
}

TEST_F(DeviceConfigTest, ClearedPeakLeavesTheTableAndLaterPeaksMoveUp)
{
    WriteDevice();
    ScriptedPrompt prompt;
    CDeviceSpectrumDlg page;
    CMatrixGrid* grid = page.Grid();
    EXPECT_EQ(grid->GetTextRC(3, 1), QStringLiteral("300"));
    grid->SetTextRC(2, 1, QString());
    ASSERT_FALSE(grid->Store());
    grid->Fill();
    EXPECT_EQ(grid->GetTextRC(2, 1), QStringLiteral("300"));
    EXPECT_TRUE(grid->GetTextRC(3, 1).isEmpty());
    EXPECT_EQ(grid->Matrix().GetRows(), 2);
    EXPECT_EQ(grid->Matrix()(1, 3), 3.0);
}

TEST_F(DeviceConfigTest, PeakTableIsWrittenOnlyOverTheTableItRead)
{
    WriteDevice();
    ScriptedPrompt prompt;
    const auto asked = CountMessages("tqCalcMatrixMsg");
    CDeviceSpectrumDlg page;
    CMatrixGrid* grid = page.Grid();

    // The server's calibration by spectrum writes its peaks while the operator edits the table read before.
    grid->SetTextRC(1, 1, QStringLiteral("150"));
    WritePeaks({{400, 1, 4.0}, {500, 1, 5.0}});
    const std::string theirs = Bytes(File(SharedFileNames::kDoubleMatrix));
    page.OnCalibrateByTable();
    m_bus->DeliverPosted();
    EXPECT_EQ(Bytes(File(SharedFileNames::kDoubleMatrix)), theirs);
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], "Таблица пиков изменена другой программой (CDoubleMatrix.sav). Таблица "
                                   "перечитана, ваши изменения не сохранены: внесите их снова.");
    EXPECT_EQ(grid->GetTextRC(1, 1), QStringLiteral("400"));
    EXPECT_TRUE(grid->GetTextRC(3, 1).isEmpty());
    EXPECT_EQ(*asked, 0);

    // With nothing written meanwhile the edit is written, and so is the next one over it.
    for (const QString& channel : {QStringLiteral("150"), QStringLiteral("160")}) {
        grid->SetTextRC(1, 1, channel);
        page.OnCalibrateByTable();
        m_bus->DeliverPosted();
        CFileMatrix<double> stored;
        stored.SetName(SharedFileNames::kDoubleMatrix);
        ASSERT_EQ(stored.Load(), IoStatus::Ok);
        EXPECT_EQ(stored.GetRows(), 2);
        EXPECT_EQ(stored(0, 1), channel.toDouble());
        EXPECT_EQ(stored(1, 1), 500.0);
    }
    EXPECT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(*asked, 2);
}

TEST_F(DeviceConfigTest, PagesArePictured)
{
    WriteDevice();
    ScriptedPrompt prompt;
    CDeviceParametersDlg sheet;
    sheet.resize(760, 560);
    sheet.show();
    const char* names[CDeviceParametersDlg::kPageCount] = {"DeviceMainPage",   "DeviceTubePage",
                                                           "DeviceDetectorPage", "DeviceFilterPage",
                                                           "DeviceCollimatorPage", "DeviceSpectrumPage"};
    for (int i = 0; i < CDeviceParametersDlg::kPageCount; ++i) {
        sheet.Tabs()->setCurrentIndex(i);
        QCoreApplication::processEvents();
        const QImage image = sheet.grab().toImage();
        EXPECT_FALSE(image.isNull());
        SaveArtefact(sheet, names[i]);
    }
}

} // namespace
