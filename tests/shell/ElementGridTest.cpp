#include "controls/CEsp.h"
#include "controls/CeEdit.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CMethodItem.h"
#include "exchange/CTubeItem.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "platform/InMemoryMessageBus.h"
#include "platform/ScriptedPrompt.h"
#include "shell/CElementGrid.h"
#include "tests/controls/EspFixture.h"
#include "support/SmallDisk.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Element {
    const char* symbol;
    double concentration = 0.0;
    int mode = 0;
    int areaKind = 1;
    int unit = 0;
};

class ElementGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ::setenv("TELLARIX_FILES", qPrintable(dir.path()), 1);
        MessageBus::Install(&bus);
        server.Handle("tqShellElementListChangedMsg", [this](std::int32_t, std::int32_t) {
            ++listChanged;
            return 0;
        });
        LoadSynthetic(display, 2);
    }

    void TearDown() override
    {
        grid.reset();
        MessageBus::Install(nullptr);
        ::unsetenv("TELLARIX_FILES");
    }

    static void Write(const std::vector<Element>& list)
    {
        CFileArray<CElementItem> elements;
        elements.SetName(SharedFileNames::kElementArray);
        elements.SetSize(static_cast<int>(list.size()));
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            const Element& e = list[static_cast<std::size_t>(i)];
            elements[i].SetSymbol(e.symbol);
            elements[i].SetName(e.symbol);
            elements[i].m_dConcentration = e.concentration;
            elements[i].m_nMode = e.mode;
            elements[i].m_nAreaKind = e.areaKind;
            elements[i].m_nUnit = e.unit;
            elements[i].m_dLeftEdge = 1.2344 + i;
            elements[i].m_dRightEdge = 1.4321 + i;
        }
        ASSERT_EQ(elements.Save(), IoStatus::Ok);
    }

    static CFileArray<CElementItem> Stored()
    {
        CFileArray<CElementItem> elements;
        elements.SetName(SharedFileNames::kElementArray);
        elements.Load();
        return elements;
    }

    void Open(const std::vector<Element>& list)
    {
        Write(list);
        CFileArray<CMethodItem> method;
        method.SetName(SharedFileNames::kMethodFileArray);
        method.SetSize(1);
        method[0].m_nModeCount = 2;
        ASSERT_EQ(method.Save(), IoStatus::Ok);
        grid = std::make_unique<CElementGrid>();
        grid->Initialize(&display);
        grid->resize(1600, 400);
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }

    // Types text into a cell's edit box and commits it with Enter, as the operator does.
    void Type(int row, int col, const QString& text)
    {
        QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(row, col).center());
        ASSERT_NE(grid->EditBox(), nullptr) << row << ',' << col;
        grid->EditBox()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(grid->EditBox(), Qt::Key_Delete);
        QTest::keyClicks(grid->EditBox(), text);
        QTest::keyClick(grid->EditBox(), Qt::Key_Return);
    }

    QStringList Symbols() const
    {
        QStringList out;
        for (const CElementItem& e : grid->ElementRecords())
            out << QString::fromStdString(e.GetSymbol());
        return out;
    }

    QTemporaryDir dir;
    InMemoryMessageBus bus{"Tellarix", 4242};
    InMemoryMessageBus server{bus, "tqMath", 4343};
    int listChanged = 0;
    ScriptedPrompt prompt;
    CEsp display;
    std::unique_ptr<CElementGrid> grid;
};

}  // namespace

TEST_F(ElementGridTest, LowerCaseSymbolInTheFirstFreeColumnAddsTheElementFromTheSpectrum)
{
    Open({{"Cu", 20.0}});
    Type(CElementGrid::kRowSymbol, 2, QStringLiteral("fe"));
    ASSERT_EQ(Symbols(), QStringList({"Fe", "Cu"}));
    const CElementItem fe = grid->ElementRecords()[0];
    EXPECT_EQ(fe.m_nZ, 26);
    EXPECT_EQ(fe.m_dConcentration, 0.0);
    EXPECT_EQ(fe.GetName(), "Fe");
    EXPECT_LT(fe.m_dLeftEdge, 6.40);
    EXPECT_GT(fe.m_dRightEdge, 6.40);
    EXPECT_LT(fe.m_dRightEdge - fe.m_dLeftEdge, 1.0);
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowName, 1), QStringLiteral("Железо"));
    // Saved, announced, and one region per element in the display.
    EXPECT_EQ(Stored().GetSize(), 2);
    server.DeliverPosted();
    EXPECT_EQ(listChanged, 1);
    ASSERT_EQ(display.Rois().size(), 2u);
    EXPECT_EQ(display.Rois()[0].name, QStringLiteral("Fe"));
}

TEST_F(ElementGridTest, UnknownSymbolsHydrogenAndDuplicatesAddNothing)
{
    Open({{"Fe", 70.0}, {"Cu", 20.0}});
    for (const char* typed : {"Xx", "H", "cu"}) {
        SCOPED_TRACE(typed);
        Type(CElementGrid::kRowSymbol, 3, QString::fromLatin1(typed));
        EXPECT_EQ(Symbols(), QStringList({"Fe", "Cu"}));
        EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowSymbol, 3), QString());
    }
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], "Элемент 'Cu' уже есть в списке.");
}

// A stored record whose symbol names no element (here Cyrillic letters in CP1251) leaves the list
// at the next save, and that is said once with the symbol: before, it was dropped in silence.
TEST_F(ElementGridTest, AStoredRecordWithoutAnElementSymbolIsSaidAsItLeaves)
{
    Open({{"Fe", 70.0}, {"\xC6\xC5", 5.0}, {"Cu", 20.0}});
    grid->SaveData();
    EXPECT_EQ(Symbols(), QStringList({"Fe", "Cu"}));
    EXPECT_EQ(Stored().GetSize(), 2);
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], "Запись списка элементов с неизвестным символом элемента \"ЖЕ\" удалена из списка.");
    grid->SaveData();
    EXPECT_EQ(prompt.Notices().size(), 1u);
}

TEST_F(ElementGridTest, NumbersRoundedForDisplayAreNotStoredBack)
{
    Open({{"Fe", 0.004}, {"Cu", 20.0}, {"Zn", 0.0012, 0, 1, 1}});
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowConcentration, 1), QStringLiteral("0.00"));
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowConcentration, 3), QStringLiteral("12.00"));  // ppm
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowLeftEdge, 1), QStringLiteral("1.235"));

    // Edits elsewhere and repeated rebuilds leave every untouched number as it was.
    Type(CElementGrid::kRowIntensity, 2, QStringLiteral("1234.56"));
    for (int i = 0; i < 3; ++i)
        grid->SaveData();
    const CFileArray<CElementItem> stored = Stored();
    ASSERT_EQ(stored.GetSize(), 3);
    EXPECT_EQ(stored[0].m_dConcentration, 0.004);
    EXPECT_EQ(stored[0].m_dLeftEdge, 1.2344);
    EXPECT_EQ(stored[0].m_dRightEdge, 1.4321);
    EXPECT_EQ(stored[1].m_dIntensity, 1234.56);
    EXPECT_EQ(stored[1].m_dLeftEdge, 2.2344);
    EXPECT_EQ(stored[2].m_dConcentration, 0.0012);

    // A typed value is stored as typed; ppm is typed in ppm.
    Type(CElementGrid::kRowLeftEdge, 1, QStringLiteral("1.25"));
    Type(CElementGrid::kRowConcentration, 3, QStringLiteral("15"));
    grid->SaveData();
    EXPECT_EQ(Stored()[0].m_dLeftEdge, 1.25);
    EXPECT_DOUBLE_EQ(Stored()[2].m_dConcentration, 0.0015);
}

// A value that is no number, or one its field cannot hold, would be counted with as 0 or as typed: it
// is refused once, naming the element and the field, and the record keeps its unrounded value.
TEST_F(ElementGridTest, TypedValuesThatAreNoNumberOrOutOfRangeAreRefused)
{
    Open({{"Fe", 12.3456}, {"Zn", 0.0012, 0, 1, 1}});
    struct Case {
        int row;
        int col;
        const char* typed;
        const char* refusal;
    };
    const Case cases[] = {
        {CElementGrid::kRowConcentration, 1, "abc", "Fe, поле \"Концентрация\": \"abc\" не число"},
        {CElementGrid::kRowConcentration, 1, "12abc", "Fe, поле \"Концентрация\": \"12abc\" не число"},
        {CElementGrid::kRowConcentration, 1, "150", "Fe, поле \"Концентрация\": 150 % вне диапазона, от 0 до 100 %"},
        {CElementGrid::kRowConcentration, 2, "-3", "Zn, поле \"Концентрация\": -3 ppm вне диапазона, от 0 до 1000000 ppm"},
        {CElementGrid::kRowIntensity, 1, "-5", "Fe, поле \"Интенсивность (имп/сек)\": -5 меньше нуля"},
        {CElementGrid::kRowLeftEdge, 1, "", "Fe, поле \"Левый край (кэВ)\": \"\" не число"},
        {CElementGrid::kRowLeftEdge, 1, "1,5", "Fe, поле \"Левый край (кэВ)\": 1.5 кэВ не меньше правого края, 1.433 кэВ"},
        {CElementGrid::kRowRightEdge, 2, "2.1", "Zn, поле \"Правый край (кэВ)\": 2.1 кэВ не больше левого края, 2.235 кэВ"},
        // 2048 channels of 10 eV
        {CElementGrid::kRowRightEdge, 1, "500",
         "Fe, поле \"Правый край (кэВ)\": 500 кэВ больше энергии последнего канала спектра, 20.485 кэВ"},
    };
    for (const Case& c : cases) {
        const std::size_t said = prompt.Notices().size();
        const QString before = grid->GetTextRC(c.row, c.col);
        Type(c.row, c.col, QString::fromUtf8(c.typed));
        EXPECT_EQ(grid->GetTextRC(c.row, c.col), before) << c.typed;
        ASSERT_EQ(prompt.Notices().size(), said + 1) << c.typed;
        EXPECT_EQ(prompt.Notices().back(), std::string("Элемент ") + c.refusal + ". Значение не принято.");
    }
    const CFileArray<CElementItem> stored = Stored();
    EXPECT_EQ(stored[0].m_dConcentration, 12.3456);
    EXPECT_EQ(stored[0].m_dLeftEdge, 1.2344);
    EXPECT_EQ(stored[1].m_dRightEdge, 2.4321);
    // A decimal comma is a number; an erased concentration is 0; an edge within the scale is taken.
    Type(CElementGrid::kRowRightEdge, 1, QStringLiteral("20.4"));
    EXPECT_EQ(Stored()[0].m_dRightEdge, 20.4);
    Type(CElementGrid::kRowConcentration, 1, QStringLiteral("12,5"));
    Type(CElementGrid::kRowConcentration, 2, QString());
    EXPECT_EQ(Stored()[0].m_dConcentration, 12.5);
    EXPECT_EQ(Stored()[1].m_dConcentration, 0.0);
}

// With no spectrum to hold the region, an edge is bounded by the highest energy the tube can excite.
TEST_F(ElementGridTest, AnEdgeWithoutASpectrumIsBoundedByTheTubesHighestVoltage)
{
    CFileArray<CTubeItem> tubes;
    tubes.SetName(SharedFileNames::kTubeArray);
    tubes.SetSize(1);
    tubes[0].m_dMaxVoltage = 40.0;
    ASSERT_EQ(tubes.Save(), IoStatus::Ok);
    display.SetSpectrumCount(0);
    Open({{"Fe", 12.3456}});
    Type(CElementGrid::kRowRightEdge, 1, QStringLiteral("45"));
    ASSERT_FALSE(prompt.Notices().empty());
    EXPECT_EQ(prompt.Notices().back(),
              "Элемент Fe, поле \"Правый край (кэВ)\": 45 кэВ больше наибольшей энергии прибора, 40 кэВ. Значение не принято.");
    EXPECT_EQ(Stored()[0].m_dRightEdge, 1.4321);
    Type(CElementGrid::kRowRightEdge, 1, QStringLiteral("39.5"));
    EXPECT_EQ(Stored()[0].m_dRightEdge, 39.5);
}

// Enter after a refused value leaves the operator in that cell, to type it again; after a taken one
// it moves on.
TEST_F(ElementGridTest, EnterStaysOnARefusedCell)
{
    Open({{"Fe", 20.0}, {"Cu", 5.0}});
    Type(CElementGrid::kRowConcentration, 1, QStringLiteral("x"));
    ASSERT_NE(grid->EditBox(), nullptr);
    EXPECT_EQ(grid->GetSelRow(), CElementGrid::kRowConcentration);
    EXPECT_EQ(grid->GetSelCol(), 1);
    EXPECT_EQ(grid->EditBox()->text(), QStringLiteral("20.00"));
    QTest::keyClicks(grid->EditBox(), QStringLiteral("30"));
    QTest::keyClick(grid->EditBox(), Qt::Key_Return);
    EXPECT_EQ(grid->GetSelCol(), 2);
    EXPECT_EQ(Stored()[0].m_dConcentration, 30.0);
}

TEST_F(ElementGridTest, AnUnresolvedConcentrationIsSaidSoUntilOneIsTyped)
{
    Open({{"Ni", 70.0}, {"W", 0.0}});
    // The server's result: W could not be told from the nickel beside it.
    CFileArray<CElementItem> elements = Stored();
    elements[1].m_bUnresolved = 1;
    elements[0].m_bUnresolved = 1;   // beside a concentration: a stale mark, no result withheld
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    grid->LoadData();
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowConcentration, 1), QStringLiteral("70.00"));
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowConcentration, 2), QStringLiteral("не определена"));
    Type(CElementGrid::kRowConcentration, 2, QStringLiteral("1.5"));
    grid->SaveData();
    EXPECT_EQ(Stored()[1].m_bUnresolved, 0);
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowConcentration, 2), QStringLiteral("1.50"));
}

TEST_F(ElementGridTest, TheLastNormalisationOfAModeWins)
{
    Open({{"Fe", 70.0}, {"Cu", 20.0}, {"Zn", 5.0, 1}});
    Type(CElementGrid::kRowNormalize, 1, QStringLiteral("x"));
    Type(CElementGrid::kRowNormalize, 3, QStringLiteral("x"));
    Type(CElementGrid::kRowNormalize, 2, QStringLiteral("x"));
    const std::vector<CElementItem> list = grid->ElementRecords();
    EXPECT_EQ(list[0].m_bNormalize, 0);  // Fe lost it to Cu, same mode
    EXPECT_EQ(list[1].m_bNormalize, 1);
    EXPECT_EQ(list[2].m_bNormalize, 1);  // Zn measures in another mode
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowNormalize, 1), QString());
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowNormalize, 2), QStringLiteral("Нормировка"));
}

TEST_F(ElementGridTest, RemovalFlagOnlyForGaussAreas)
{
    Open({{"Fe", 70.0, 0, 0}, {"Cu", 20.0, 0, 2}});
    Type(CElementGrid::kRowDelete, 1, QStringLiteral("x"));
    Type(CElementGrid::kRowDelete, 2, QStringLiteral("x"));
    EXPECT_EQ(grid->ElementRecords()[0].m_bDelete, 0);
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowDelete, 1), QString());
    EXPECT_EQ(grid->ElementRecords()[1].m_bDelete, 1);
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowDelete, 2), QStringLiteral("Удалить"));
}

TEST_F(ElementGridTest, ModeBeyondTheMethodFallsBackToItsLastMode)
{
    Open({{"Fe", 70.0, 3}});
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowMode, 1), QStringLiteral("2"));
    grid->SaveData();
    EXPECT_EQ(Stored()[0].m_nMode, 1);
}

TEST_F(ElementGridTest, SymbolTextRebuildsTheListInOrderOfAtomicNumber)
{
    Open({{"Fe", 70.0}, {"Ni", 8.0}});
    grid->SetElementSymbols(QStringLiteral("Cu;Zn; Fe"));
    EXPECT_EQ(Symbols(), QStringList({"Fe", "Cu", "Zn"}));
    EXPECT_EQ(grid->ElementRecords()[0].m_dConcentration, 70.0);  // kept, not rebuilt
    EXPECT_EQ(grid->GetElementSymbols(), QStringLiteral("Fe;Cu;Zn;"));
    EXPECT_EQ(Stored().GetSize(), 3);
    EXPECT_EQ(grid->GetColCount(), 10);
}

TEST_F(ElementGridTest, EightElementsPlusThreeNewSymbolsGiveEleven)
{
    const char* eight[] = {"Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu"};
    std::vector<Element> list;
    for (const char* s : eight)
        list.push_back({s, 1.0});
    Open(list);
    EXPECT_EQ(grid->GetColCount(), 11);
    QString text = grid->GetElementSymbols() + QStringLiteral("Zn;Mo;Pb");
    grid->SetElementSymbols(text);
    ASSERT_EQ(grid->ElementRecords().size(), 11u);
    EXPECT_EQ(Symbols().mid(8), QStringList({"Zn", "Mo", "Pb"}));
    EXPECT_EQ(grid->GetColCount(), 14);
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowSymbol, 11), QStringLiteral("Pb"));
    EXPECT_EQ(Stored().GetSize(), 11);
    // The new ones are set up from the spectrum of the current mode.
    EXPECT_EQ(grid->ElementRecords()[8].m_nMode, display.GetCurrentMode());
}

TEST_F(ElementGridTest, RegionsFindTheirRecordsBySymbol)
{
    Open({{"Fe", 70.0}, {"Cu", 20.0}, {"Zn", 5.0}});
    display.RemoveAllRois();
    display.AddRoi(QStringLiteral("Cu"), 7.9, 8.2, 0);
    display.AddRoi(QStringLiteral("Fe"), 6.2, 6.6, 0);
    grid->TakeRoisFromDisplay();
    const std::vector<CElementItem> list = grid->ElementRecords();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].GetSymbol(), "Cu");
    EXPECT_EQ(list[0].m_dConcentration, 20.0);
    EXPECT_NEAR(list[0].m_dLeftEdge, 7.9, 0.01);
    EXPECT_EQ(list[1].GetSymbol(), "Fe");
    EXPECT_EQ(list[1].m_dConcentration, 70.0);
    EXPECT_EQ(Stored().GetSize(), 2);
}

// The server's concentrations land while the list is shown: an edit made before the window reads them
// does not write its stale list over them; the window reads them and says so. A save with nothing of the
// operator's reads another change quietly.
TEST_F(ElementGridTest, AnotherProgramsConcentrationsAreNotWrittenOver)
{
    Open({{"Fe", 70.0}, {"Cu", 20.0}});
    CFileArray<CElementItem> elements = Stored();
    elements[0].m_dConcentration = 64.5;
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    Type(CElementGrid::kRowIntensity, 2, QStringLiteral("1234.56"));
    EXPECT_EQ(Stored()[0].m_dConcentration, 64.5);
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowConcentration, 1), QStringLiteral("64.50"));
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], "Список элементов изменён другой программой (CElementArray.sav). Таблица "
                                   "перечитана, ваши изменения не сохранены: внесите их снова.");

    Type(CElementGrid::kRowIntensity, 2, QStringLiteral("1234.56"));
    EXPECT_EQ(Stored()[1].m_dIntensity, 1234.56);
    EXPECT_EQ(Stored()[0].m_dConcentration, 64.5);

    elements = Stored();
    elements[1].m_dConcentration = 30.5;
    ASSERT_EQ(elements.Save(), IoStatus::Ok);
    grid->SaveData();
    EXPECT_EQ(Stored()[1].m_dConcentration, 30.5);
    EXPECT_EQ(grid->GetTextRC(CElementGrid::kRowConcentration, 2), QStringLiteral("30.50"));
    EXPECT_EQ(prompt.Notices().size(), 1u);
}

TEST_F(ElementGridTest, AListThatCouldNotBeReadIsNotWrittenOver)
{
    QFile file(dir.filePath(QStringLiteral("CElementArray.sav")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a record file at all");
    file.close();
    grid = std::make_unique<CElementGrid>();
    grid->Initialize(&display);
    grid->resize(1600, 400);
    grid->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    Type(CElementGrid::kRowSymbol, 1, QStringLiteral("Fe"));
    grid->SetElementSymbols(QStringLiteral("Fe;Cu"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a record file at all"));
    // The refusal names the file and why it was not read.
    ASSERT_FALSE(prompt.Notices().empty());
    EXPECT_NE(prompt.Notices().back().find("не сохранён: файл не был прочитан, CElementArray.sav: неправильный формат файла"),
              std::string::npos)
        << prompt.Notices().back();
}

// On a full disk: each calculation saves the windows' data first. A list the file holds already is not
// written again, and a change that cannot be written is said once with its cause, not at every save;
// once there is room again the next save writes it.
TEST_F(ElementGridTest, AFullDiskIsSaidOnceAndAnUnchangedListIsNotWritten)
{
    SmallDisk disk(1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs mount allowed";
    ::setenv("TELLARIX_FILES", disk.Path().c_str(), 1);
    Open({{"Fe", 70.0}, {"Cu", 20.0}});
    grid->SaveData();  // the list as the window writes it (the fixture's records lack atomic numbers)
    disk.FillLeaving(0);
    grid->SaveData();
    grid->SaveData();
    EXPECT_TRUE(prompt.Notices().empty()) << prompt.Notices().front();

    Type(CElementGrid::kRowIntensity, 2, QStringLiteral("1234.56"));
    grid->SaveData();
    grid->SaveData();
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], "Список элементов не сохранён: CElementArray.sav: нет места на диске.");
    EXPECT_EQ(Stored()[1].m_dIntensity, 0.0);

    std::filesystem::remove(disk.Path() / "filler-0");
    grid->SaveData();
    EXPECT_EQ(Stored()[1].m_dIntensity, 1234.56);
    EXPECT_EQ(prompt.Notices().size(), 1u);
    grid.reset();
}

TEST_F(ElementGridTest, NewCalibrationPlacesTheEdgesAgainWithoutSaving)
{
    Open({{"Fe", 70.0}, {"Cu", 20.0}});
    grid->RecalcPeakBounds();
    const std::vector<CElementItem> list = grid->ElementRecords();
    EXPECT_LT(list[0].m_dLeftEdge, 6.40);
    EXPECT_GT(list[0].m_dRightEdge, 6.40);
    EXPECT_LT(list[1].m_dLeftEdge, 8.05);
    EXPECT_GT(list[1].m_dRightEdge, 8.05);
    EXPECT_EQ(list[0].m_dConcentration, 70.0);
    EXPECT_EQ(Stored()[0].m_dLeftEdge, 1.2344);  // saved with the next save broadcast only
    ASSERT_EQ(display.Rois().size(), 2u);
    EXPECT_EQ(display.Rois()[1].name, QStringLiteral("Cu"));
}
