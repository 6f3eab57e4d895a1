#include "RegressionFiles.h"
#include "WindowsFixture.h"

#include "controls/CeEdit.h"
#include "exchange/ElementSymbols.h"
#include "exchange/MessageTable.h"
#include "platform/bus/BusReceivers.h"
#include "exchange/CConfigInfoItem.h"
#include "exchange/CMethodStore.h"
#include "exchange/CTaskItem.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "shell/CSaveLoadDlg.h"
#include "shell/CommandIds.h"
#include "windows/CRegressionCoeffView.h"
#include "windows/CRegressionGrid.h"

#include "support/SmallDisk.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

#include <cmath>
#include <limits>

using namespace RegressionFiles;

namespace {

class RegressionGridTest : public WindowsFixture {
protected:
    // A shown grid of the current files, as the operator sees it.
    std::unique_ptr<CRegressionGrid> ShownGrid()
    {
        auto grid = std::make_unique<CRegressionGrid>();
        grid->Refill();
        grid->resize(900, 400);
        grid->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        return grid;
    }

    // The stored coefficients are a new method's equations for n elements: a free term and a linear
    // term in the element's own intensity.
    static void ExpectNewEquations(int n)
    {
        const CFileMatrix<CRegrCoeffItem> k = StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix);
        ASSERT_EQ(k.GetRows(), n);
        ASSERT_EQ(k.GetCols(), n + 1);
        for (int e = 0; e < n; ++e)
            for (int j = 0; j <= n; ++j)
                EXPECT_EQ(k(e, j).m_bLinear != 0, j == 0 || j == e + 1) << e << "," << j;
    }

    // Types text into a cell and commits it with Enter.
    static void Type(CRegressionGrid& grid, int row, int col, const QString& text)
    {
        QTest::mouseClick(&grid, Qt::LeftButton, Qt::NoModifier, grid.CellRect(row, col).center());
        ASSERT_NE(grid.EditBox(), nullptr) << row << "," << col;
        grid.EditBox()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(grid.EditBox(), Qt::Key_Backspace);
        else
            QTest::keyClicks(grid.EditBox(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        grid.CloseEditors();
    }

    // Delivers a broadcast to this program's windows as the bus would.
    static void Broadcast(const char* name, std::int32_t w, std::int32_t l)
    {
        BusReceivers::Run(BusReceivers::Snapshot(name), w, l);
    }

    // Records what this program posts to itself: (wParam, lParam) of each message of the name.
    std::shared_ptr<std::vector<std::pair<int, int>>> Record(const std::string& name)
    {
        auto got = std::make_shared<std::vector<std::pair<int, int>>>();
        m_bus->Handle(name, [got](std::int32_t w, std::int32_t l) {
            got->emplace_back(w, l);
            return 0;
        });
        return got;
    }
};

// A new method made before its elements were chosen, then elements added, then one inserted before the
// others: the files follow the list by element, and a new element gets a free and an own linear term.
TEST_F(RegressionGridTest, CalibrationFilesFollowTheElementList)
{
    WriteElements({});
    const auto grid = ShownGrid();
    grid->ClearAll();
    WriteElements({"Cu", "Zn"});
    grid->ReloadElements();  // what the view does on tqShellElementListChangedMsg
    grid->Refill();
    grid->Save();
    ExpectNewEquations(2);
    // Zn's equation gets a value in its Cu term; a standard with its concentrations.
    WriteStandards({"A"}, 2);
    grid->Load();
    CFileMatrix<CRegrCoeffItem> k = StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix);
    k(1, 1).m_dLinear = 0.75;
    k.SetName(SharedFileNames::kRegrCoeffMatrix);
    ASSERT_EQ(k.Save(), IoStatus::Ok);
    grid->Load();

    WriteElements({"Fe", "Cu", "Zn"});
    grid->ReloadElements();  // what the view does on tqShellElementListChangedMsg
    grid->Refill();
    grid->Save();
    const CFileMatrix<CRegrCoeffItem> after = StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix);
    ASSERT_EQ(after.GetRows(), 3);
    ASSERT_EQ(after.GetCols(), 4);
    EXPECT_EQ(after(2, 2).m_dLinear, 0.75);  // Zn (now row 2) in Cu (now column 2)
    EXPECT_NE(after(2, 3).m_bLinear, 0);     // Zn's own term
    EXPECT_EQ(after(2, 1).m_bLinear, 0);     // no Fe term in an equation that had none
    EXPECT_NE(after(0, 0).m_bLinear, 0);     // Fe: a new element's equation
    EXPECT_NE(after(0, 1).m_bLinear, 0);
    const CFileMatrix<CStandardMatrixItem> standards = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    ASSERT_EQ(standards.GetRows(), 3);
    EXPECT_EQ(standards(1, 0).m_dConcentration, SampleCell(0, 0).m_dConcentration);  // Cu
    EXPECT_EQ(standards(2, 0).m_dConcentration, SampleCell(1, 0).m_dConcentration);  // Zn
    EXPECT_EQ(standards(0, 0).m_dConcentration, 0.0);
    EXPECT_EQ(standards(0, 0).m_dWeight, 1.0);
}

// Elements chosen on a folder with no calibration yet (before this program started, or by another
// one): the first standards typed are saved beside equations for every listed element, which the
// server takes, not beside an empty coefficient table it refuses as not matching the list.
TEST_F(RegressionGridTest, AFolderWithoutCoefficientsGetsAnEquationForEveryListedElement)
{
    WriteElements({"Fe", "Cu"});
    const auto grid = ShownGrid();
    Type(*grid, 0, 1, QStringLiteral("A"));
    Type(*grid, 1, 1, QStringLiteral("10"));
    grid->Save();
    ExpectNewEquations(2);
    EXPECT_EQ(StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix)(0, 0).m_dConcentration, 10.0);
}

TEST_F(RegressionGridTest, EmptyCalibrationShowsHeadersOnly)
{
    const auto grid = ShownGrid();
    EXPECT_EQ(grid->GetRowCount(), 50);
    EXPECT_EQ(grid->GetColCount(), 100);
    EXPECT_EQ(grid->GetTextRC(0, 0), QStringLiteral("Стандарт"));
    int filled = 0;
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 100; ++c)
            filled += grid->GetTextRC(r, c).isEmpty() ? 0 : 1;
    EXPECT_EQ(filled, 1);
}

TEST_F(RegressionGridTest, StandardsTableShowsTheChosenFieldOfEveryCell)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A", "B", "C"}, 2);
    const auto grid = ShownGrid();
    EXPECT_EQ(grid->GetTextRC(1, 0), QStringLiteral("Cu"));
    EXPECT_EQ(grid->GetTextRC(2, 0), QStringLiteral("Zn"));
    EXPECT_EQ(grid->GetTextRC(0, 3), QStringLiteral("C"));
    EXPECT_EQ(grid->GetTextRC(2, 3), QStringLiteral("22.00"));  // element 1, standard 2: 10 * 2 + 2
    grid->SetStandardsField(1);
    EXPECT_EQ(grid->GetTextRC(2, 3), QStringLiteral("3001.00"));
    EXPECT_TRUE(grid->GetTextRC(3, 1).isEmpty());
    EXPECT_TRUE(grid->GetTextRC(1, 4).isEmpty());
}

// A standard left out of the fit with an intensity that is no number: its calculated concentration is
// not determined and shows so, its intensity shows that it is none (before, both showed 0), and a save
// keeps both as they were.
TEST_F(RegressionGridTest, ValuesThatAreNoNumberShowAsSuchAndAreKept)
{
    WriteElements({"Cu"});
    WriteStandards({"A", "B"}, 1);
    {
        auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
        matrix(0, 1).m_dWeight = 0.0;
        matrix(0, 1).m_dIntensity = std::numeric_limits<double>::quiet_NaN();
        matrix(0, 1).m_dCalcConcentration = std::numeric_limits<double>::quiet_NaN();
        ASSERT_EQ(matrix.Save(), IoStatus::Ok);
    }
    const auto grid = ShownGrid();
    const struct {
        int field;
        const char* shown;
    } cases[] = {{1, "не число"}, {3, "не определена"}};
    for (const auto& c : cases) {
        grid->SetStandardsField(c.field);
        EXPECT_EQ(grid->GetTextRC(1, 2).toStdString(), c.shown) << c.field;
        EXPECT_NE(grid->GetTextRC(1, 1).toStdString(), c.shown) << c.field;
    }
    grid->Save();
    const auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    EXPECT_TRUE(std::isnan(matrix(0, 1).m_dIntensity));
    EXPECT_TRUE(std::isnan(matrix(0, 1).m_dCalcConcentration));
}

TEST_F(RegressionGridTest, NinetyNineStandardsWidenTheTable)
{
    for (const int s : {98, 99}) {
        std::vector<std::string> names;
        for (int k = 0; k < s; ++k)
            names.push_back("S" + std::to_string(k));
        WriteElements({"Fe"});
        WriteStandards(names, 1);
        const auto grid = ShownGrid();
        EXPECT_EQ(grid->GetColCount(), s < 99 ? 100 : s + 3) << s;
        EXPECT_EQ(grid->GetTextRC(0, s), QString::fromStdString(names.back()));
    }
}

TEST_F(RegressionGridTest, EditedValueIsSavedUnroundedAndOtherFieldsKept)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A", "B"}, 2);
    const auto grid = ShownGrid();
    Type(*grid, 2, 2, QStringLiteral("12.3456789"));
    EXPECT_EQ(grid->GetTextRC(2, 2), QStringLiteral("12.35"));
    grid->Save();
    const auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    ASSERT_EQ(matrix.GetRows(), 2);
    ASSERT_EQ(matrix.GetCols(), 2);
    EXPECT_DOUBLE_EQ(matrix(1, 1).m_dConcentration, 12.3456789);
    EXPECT_DOUBLE_EQ(matrix(1, 1).m_dIntensity, SampleCell(1, 1).m_dIntensity);
    EXPECT_DOUBLE_EQ(matrix(0, 0).m_dConcentration, SampleCell(0, 0).m_dConcentration);
}

// A double-click on a cell, the usual way to edit one, opens it with its whole value selected: what
// is typed replaces the value, not the digits after its decimal point.
TEST_F(RegressionGridTest, DoubleClickedCellTakesTheTypedValueWhole)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A"}, 2);
    const auto grid = ShownGrid();
    Type(*grid, 2, 1, QStringLiteral("0.25"));
    const QPoint centre = grid->CellRect(2, 1).center();
    QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, centre);
    CeEdit* box = grid->EditBox();
    ASSERT_NE(box, nullptr);
    QTest::mouseDClick(box, Qt::LeftButton, Qt::NoModifier, box->mapFrom(grid.get(), centre));
    QTest::keyClicks(box, QStringLiteral("12"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    grid->CloseEditors();
    EXPECT_EQ(grid->GetTextRC(2, 1), QStringLiteral("12.00"));
}

// The cells keep only their rounded texts: a save must not write those back over finer values.
TEST_F(RegressionGridTest, SavingKeepsValuesFinerThanShown)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A"}, 2);
    {
        auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
        matrix(0, 0).m_dConcentration = 12.345678;
        ASSERT_EQ(matrix.Save(), IoStatus::Ok);
        CFileMatrix<CRegrCoeffItem> coeff;
        coeff.SetName(SharedFileNames::kRegrCoeffMatrix);
        CRegrCoeffItem::NewSet(coeff, 2);
        coeff(0, 1).m_dLinear = 0.0123456789;
        coeff(0, 2).m_bQuadratic = 1, coeff(0, 2).m_dQuadratic = 2.5e-9;
        coeff(1, 0).m_dLinear = -1.00000012;
        ASSERT_EQ(coeff.Save(), IoStatus::Ok);
    }
    const auto grid = ShownGrid();
    for (const int kind : {CRegressionGrid::kLinear, CRegressionGrid::kQuadratic, CRegressionGrid::kStandards})
        grid->SetKind(kind);
    grid->Save();
    EXPECT_DOUBLE_EQ(StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix)(0, 0).m_dConcentration, 12.345678);
    const auto coeff = StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix);
    EXPECT_DOUBLE_EQ(coeff(0, 1).m_dLinear, 0.0123456789);
    EXPECT_DOUBLE_EQ(coeff(0, 2).m_dQuadratic, 2.5e-9);
    EXPECT_DOUBLE_EQ(coeff(1, 0).m_dLinear, -1.00000012);
}

TEST_F(RegressionGridTest, ErasingOneNameDropsThatStandardAlone)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A", "B", "C", "D"}, 2);
    const auto grid = ShownGrid();
    Type(*grid, 0, 2, QString());
    EXPECT_EQ(grid->GetTextRC(0, 2), QStringLiteral("C"));
    grid->Save();
    EXPECT_EQ(StoredStandardNames(), (std::vector<std::string>{"A", "C", "D"}));
    const auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    ASSERT_EQ(matrix.GetCols(), 3);
    // C and D kept every field of their cells.
    for (int e = 0; e < 2; ++e)
        for (const auto& [col, k] : {std::pair{1, 2}, std::pair{2, 3}}) {
            EXPECT_DOUBLE_EQ(matrix(e, col).m_dConcentration, SampleCell(e, k).m_dConcentration);
            EXPECT_DOUBLE_EQ(matrix(e, col).m_dWeight, SampleCell(e, k).m_dWeight);
            EXPECT_DOUBLE_EQ(matrix(e, col).m_dError, SampleCell(e, k).m_dError);
        }
}

TEST_F(RegressionGridTest, TypedNamesBecomeNewStandardsCutToTheRecord)
{
    WriteElements({"Cu"});
    WriteStandards({"A"}, 1);
    const auto grid = ShownGrid();
    const QString longName(70, QLatin1Char('x'));
    Type(*grid, 0, 2, longName);
    Type(*grid, 1, 2, QStringLiteral("7.5"));
    EXPECT_EQ(grid->GetTextRC(0, 2), longName.left(63));
    grid->Save();
    EXPECT_EQ(StoredStandardNames(), (std::vector<std::string>{"A", std::string(63, 'x')}));
    const auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    ASSERT_EQ(matrix.GetCols(), 2);
    EXPECT_DOUBLE_EQ(matrix(0, 1).m_dConcentration, 7.5);
    EXPECT_DOUBLE_EQ(matrix(0, 1).m_dWeight, 1.0);  // a new standard's cell starts at the defaults
}

// A standard named with a character the code page lacks would be stored as '?' and could then be
// another standard: the name is said and the cell keeps the name it had.
TEST_F(RegressionGridTest, ATypedNameTheCodePageLacksIsRefusedAndTheCellKeepsItsName)
{
    WriteElements({"Cu"});
    WriteStandards({"A", "B"}, 1);
    const ScriptedPrompt prompt;
    const auto grid = ShownGrid();
    QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(0, 2).center());
    ASSERT_NE(grid->EditBox(), nullptr);
    grid->EditBox()->selectAll();
    grid->EditBox()->insert(QStringLiteral("ГСО 中"));  // as typed (key clicks know no character beyond Latin-1)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    grid->CloseEditors();
    EXPECT_EQ(grid->GetTextRC(0, 2), QStringLiteral("B"));
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0].rfind("Стандарт не переименован: в имени стандарта \"ГСО 中\" есть знак \"中\"", 0), 0u)
        << prompt.Notices()[0];
    grid->Save();
    EXPECT_EQ(StoredStandardNames(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(RegressionGridTest, CoefficientCellsShowFlagAndValue)
{
    WriteElements({"Cu", "Zn"});
    CFileMatrix<CRegrCoeffItem> coeff;
    coeff.SetName(SharedFileNames::kRegrCoeffMatrix);
    coeff.SetSize(2, 3);
    coeff(0, 0).m_bLinear = 1;                                  // flagged zero
    coeff(0, 1).m_dLinear = 0.0;                                // clear zero
    coeff(1, 2).m_dLinear = 1.5;                                // unflagged value
    coeff(1, 0).m_bQuadratic = 1, coeff(1, 0).m_dQuadratic = -2.25;
    ASSERT_EQ(coeff.Save(), IoStatus::Ok);
    const auto grid = ShownGrid();
    grid->SetKind(CRegressionGrid::kLinear);
    EXPECT_EQ(grid->GetTextRC(0, 3), QStringLiteral("Cu"));
    EXPECT_EQ(grid->GetTextRC(2, 0), QStringLiteral("Zn"));
    EXPECT_EQ(grid->GetTextRC(1, 2), QStringLiteral("0.000000"));
    EXPECT_EQ(grid->GetTextColorRC(1, 2), MakeColorRef(255, 0, 0));
    EXPECT_EQ(grid->GetTextRC(1, 3), QString());
    EXPECT_EQ(grid->GetTextRC(2, 4), QStringLiteral("1.500000"));
    EXPECT_EQ(grid->GetTextColorRC(2, 4), MakeColorRef(0, 0, 0));
    grid->SetKind(CRegressionGrid::kQuadratic);
    EXPECT_EQ(grid->GetTextRC(2, 2), QStringLiteral("-2.250000"));
    EXPECT_EQ(grid->GetTextRC(1, 2), QString());
}

TEST_F(RegressionGridTest, EditedCoefficientKeepsItsFlag)
{
    WriteElements({"Cu", "Zn"});
    const auto grid = ShownGrid();
    grid->ClearCoefficients();
    grid->SetKind(CRegressionGrid::kLinear);
    Type(*grid, 2, 4, QStringLiteral("0.125"));  // Zn's own term
    Type(*grid, 1, 4, QStringLiteral("3"));      // Cu's term in Zn
    grid->Save();
    const auto coeff = StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix);
    EXPECT_EQ(coeff(1, 2).m_bLinear, 1);
    EXPECT_DOUBLE_EQ(coeff(1, 2).m_dLinear, 0.125);
    EXPECT_EQ(coeff(0, 2).m_bLinear, 0);
    EXPECT_DOUBLE_EQ(coeff(0, 2).m_dLinear, 3.0);
}

namespace {

// What another program (the server's regression) writes while the grid is open: calculated
// concentrations and new coefficients.
void WriteRegressionResults()
{
    auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    matrix(0, 1).m_dCalcConcentration = 7.5;
    ASSERT_EQ(matrix.Save(), IoStatus::Ok);
    CFileMatrix<CRegrCoeffItem> coeff;
    coeff.SetName(SharedFileNames::kRegrCoeffMatrix);
    CRegrCoeffItem::NewSet(coeff, 2);
    coeff(1, 2).m_dLinear = 0.875;
    ASSERT_EQ(coeff.Save(), IoStatus::Ok);
}

}  // namespace

// The operator's edits after another program wrote its results: the save keeps both and says so, and the
// next save finds no change any more.
TEST_F(RegressionGridTest, AnotherProgramsResultsAndTheOperatorsEditsBothStay)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A", "B"}, 2);
    const ScriptedPrompt prompt;
    const auto grid = ShownGrid();
    WriteRegressionResults();
    Type(*grid, 2, 2, QStringLiteral("12.5"));  // Zn in B
    grid->SetKind(CRegressionGrid::kLinear);
    Type(*grid, 1, 3, QStringLiteral("2.5"));   // Cu's own term
    grid->Save();
    const auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    EXPECT_DOUBLE_EQ(matrix(1, 1).m_dConcentration, 12.5);
    EXPECT_DOUBLE_EQ(matrix(0, 1).m_dCalcConcentration, 7.5);
    const auto coeff = StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix);
    EXPECT_DOUBLE_EQ(coeff(0, 1).m_dLinear, 2.5);
    EXPECT_DOUBLE_EQ(coeff(1, 2).m_dLinear, 0.875);
    EXPECT_EQ(grid->GetTextRC(2, 4), QStringLiteral("0.875000"));  // the grid shows what it wrote
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0],
              "Данные регрессии изменены другой программой (CStandardMatrix.sav): таблица перечитана, ваши правки "
              "внесены в неё и сохранены.");
    grid->Save();
    EXPECT_EQ(prompt.Notices().size(), 1u);
}

// Edits that change the table's shape (a standard renamed) are not put back into another program's
// table: the grid reads that table again and says that the edits were not saved.
TEST_F(RegressionGridTest, ReshapedTableChangedByAnotherProgramIsReadAgainAndTheRefusalSaid)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A", "B"}, 2);
    const ScriptedPrompt prompt;
    const auto grid = ShownGrid();
    WriteRegressionResults();
    Type(*grid, 0, 2, QStringLiteral("C"));
    grid->Save();
    EXPECT_EQ(StoredStandardNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_DOUBLE_EQ(StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix)(0, 1).m_dCalcConcentration, 7.5);
    EXPECT_DOUBLE_EQ(StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix)(1, 2).m_dLinear, 0.875);
    EXPECT_EQ(grid->GetTextRC(0, 2), QStringLiteral("B"));
    ASSERT_EQ(prompt.Notices().size(), 1u);
    EXPECT_EQ(prompt.Notices()[0], "Данные регрессии изменены другой программой (CStandardMatrix.sav). Таблица "
                                   "перечитана, ваши изменения не сохранены: внесите их снова.");
}

// 48 and 49 elements need 51 and 52 columns: the last elements' terms must survive a store.
TEST_F(RegressionGridTest, CoefficientTableIsWideEnoughForEveryElement)
{
    for (const int n : {47, 48, 49, 50}) {
        std::vector<std::string> symbols;
        for (int z = 1; z <= n; ++z)
            symbols.push_back(std::string(kElementSymbols[static_cast<std::size_t>(z - 1)]));
        WriteElements(symbols);
        CFileMatrix<CRegrCoeffItem> coeff;
        coeff.SetName(SharedFileNames::kRegrCoeffMatrix);
        coeff.SetSize(n, n + 1);
        coeff(n - 1, n).m_bLinear = 1;
        coeff(n - 1, n).m_dLinear = 4.5;
        ASSERT_EQ(coeff.Save(), IoStatus::Ok);
        CRegressionGrid grid;
        grid.Refill();
        grid.SetKind(CRegressionGrid::kLinear);
        EXPECT_EQ(grid.GetColCount(), std::max(50, n + 3)) << n;
        EXPECT_EQ(grid.GetTextRC(n, n + 2), QStringLiteral("4.500000")) << n;
        grid.Save();
        EXPECT_DOUBLE_EQ(StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix)(n - 1, n).m_dLinear, 4.5) << n;
    }
}

TEST_F(RegressionGridTest, ClearAllLeavesAFreeAndAnOwnTermPerElement)
{
    WriteElements({"Cu", "Zn", "Pb"});
    WriteStandards({"A", "B"}, 3);
    const auto grid = ShownGrid();
    grid->ClearAll();
    EXPECT_TRUE(StoredStandardNames().empty());
    const auto coeff = StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix);
    ASSERT_EQ(coeff.GetRows(), 3);
    ASSERT_EQ(coeff.GetCols(), 4);
    for (int e = 0; e < 3; ++e)
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(coeff(e, j).m_bLinear, j == 0 || j == e + 1 ? 1 : 0) << e << "," << j;
            EXPECT_EQ(coeff(e, j).m_bQuadratic, 0);
        }
    // One empty column of default cells per element.
    const auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    EXPECT_EQ(matrix.GetCols(), 1);
    for (int e = 0; e < matrix.GetRows(); ++e) {
        EXPECT_EQ(matrix(e, 0).m_dConcentration, 0.0);
        EXPECT_EQ(matrix(e, 0).m_dWeight, 1.0);
    }
}

TEST_F(RegressionGridTest, ChosenStandardsReplaceOrFollowTheList)
{
    WriteElements({"Cu"});
    WriteStandards({"A", "B"}, 1);
    const auto grid = ShownGrid();
    ScriptedPrompt prompt({false, true});
    EXPECT_FALSE(grid->TakeStandards(2, {"X"}));            // the browser was left
    EXPECT_FALSE(grid->TakeStandards(101, {"X"}));          // replace refused
    EXPECT_TRUE(grid->TakeStandards(102, {"C", "D"}));      // appended
    EXPECT_EQ(grid->GetTextRC(0, 4), QStringLiteral("D"));
    EXPECT_EQ(grid->GetTextRC(1, 2), QStringLiteral("11.00"));  // B kept its value
    EXPECT_EQ(grid->GetTextRC(1, 3), QStringLiteral("0.00"));
    EXPECT_TRUE(grid->TakeStandards(101, {"E"}));           // replaced
    grid->Save();
    EXPECT_EQ(StoredStandardNames(), (std::vector<std::string>{"E"}));
    EXPECT_EQ(prompt.Questions(), (std::vector<std::string>{"Заменить список стандартов?", "Заменить список стандартов?"}));
}

TEST_F(RegressionGridTest, ChoosingAnElementRowSelectsItsGraph)
{
    WriteElements({"Cu", "Zn"});
    const auto selected = Record("tqSelectRegressionGraphMsg");
    const auto grid = ShownGrid();
    QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(2, 0).center());
    QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(5, 0).center());  // no element
    m_bus->DeliverPosted();
    EXPECT_EQ(*selected, (std::vector<std::pair<int, int>>{{1, 0}}));
}

// A value that is no number, or one its field cannot hold, would be calibrated on as 0 or as typed: it
// is refused once, naming the standard, the element and the field, and the cell keeps its value. A
// decimal comma is a number.
TEST_F(RegressionGridTest, TypedValuesThatAreNoNumberOrOutOfRangeAreRefusedOnce)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A", "B"}, 2);
    struct Case {
        int field;
        const char* typed;
        const char* refusal;
    };
    const Case cases[] = {
        {0, "abc", "Концентрация\": \"abc\" не число"},
        {0, "12abc", "Концентрация\": \"12abc\" не число"},
        {0, "150", "Концентрация\": 150 % вне диапазона, от 0 до 100 %"},
        {0, "-1", "Концентрация\": -1 % вне диапазона, от 0 до 100 %"},
        {1, "-5", "Интенсивность\": -5 меньше нуля"},
        {2, "-0,5", "Вес\": -0.5 меньше нуля"},
    };
    const auto grid = ShownGrid();
    for (const Case& c : cases) {
        const ScriptedPrompt prompt;
        grid->SetStandardsField(c.field);
        const QString before = grid->GetTextRC(1, 2);
        Type(*grid, 1, 2, QString::fromUtf8(c.typed));
        EXPECT_EQ(grid->GetTextRC(1, 2), before) << c.typed;
        EXPECT_EQ(prompt.Notices(), (std::vector<std::string>{std::string("Стандарт \"B\", элемент Cu, поле \"") + c.refusal
                                                               + ". Значение не принято."}))
            << c.typed;
    }
    const ScriptedPrompt prompt;
    grid->SetStandardsField(0);
    Type(*grid, 2, 2, QStringLiteral("12,5"));
    grid->Save();
    EXPECT_TRUE(prompt.Notices().empty());
    const auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    EXPECT_DOUBLE_EQ(matrix(0, 1).m_dConcentration, SampleCell(0, 1).m_dConcentration);
    EXPECT_DOUBLE_EQ(matrix(0, 1).m_dIntensity, SampleCell(0, 1).m_dIntensity);
    EXPECT_DOUBLE_EQ(matrix(0, 1).m_dWeight, SampleCell(0, 1).m_dWeight);
    EXPECT_DOUBLE_EQ(matrix(1, 1).m_dConcentration, 12.5);
}

// Enter after a refused value (a number, or a standard's name) leaves the operator in that cell with
// the box open, to type it again.
TEST_F(RegressionGridTest, EnterStaysOnARefusedCell)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A", "B"}, 2);
    const ScriptedPrompt prompt;
    const auto grid = ShownGrid();
    for (const auto& [row, typed] : {std::pair{1, "abc"}, std::pair{0, "A"}}) {
        QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(row, 2).center());
        ASSERT_NE(grid->EditBox(), nullptr);
        grid->EditBox()->selectAll();
        QTest::keyClicks(grid->EditBox(), QString::fromLatin1(typed));
        QTest::keyClick(grid->EditBox(), Qt::Key_Return);
        EXPECT_EQ(grid->GetSelRow(), row) << typed;
        EXPECT_EQ(grid->GetSelCol(), 2) << typed;
        ASSERT_NE(grid->EditBox(), nullptr) << typed;
        EXPECT_EQ(grid->EditBox()->text(), grid->GetTextRC(row, 2)) << typed;
    }
    EXPECT_EQ(prompt.Notices().size(), 2u);
}

// A cell that showed no value (under a standard named since, an unused term of an equation) takes text,
// not a number: what is typed there is judged the same way.
TEST_F(RegressionGridTest, ANumberTypedIntoAnEmptyCellIsJudgedAsWell)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A"}, 2);
    const ScriptedPrompt prompt;
    const auto grid = ShownGrid();
    Type(*grid, 0, 2, QStringLiteral("C"));
    Type(*grid, 1, 2, QStringLiteral("7abc"));
    EXPECT_EQ(grid->GetTextRC(1, 2), QStringLiteral("0.00"));
    grid->SetKind(CRegressionGrid::kLinear);
    Type(*grid, 1, 4, QStringLiteral("x"));  // Cu's equation has no Zn term
    EXPECT_EQ(grid->GetTextRC(1, 4), QString());
    EXPECT_EQ(prompt.Notices(),
              (std::vector<std::string>{
                  "Стандарт \"C\", элемент Cu, поле \"Концентрация\": \"7abc\" не число. Значение не принято.",
                  "Элемент Cu, столбец \"Zn\": \"x\" не число. Значение не принято."}));
}

// A value typed but not yet entered when another field of the standards is shown (its tab chosen) or
// the element list changes belongs to the field and the element it was typed for: it was entered into
// the cell of the new field or of the element that took its row.
TEST_F(RegressionGridTest, AValueStillInItsBoxStaysWithTheFieldAndElementItWasTypedFor)
{
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A"}, 2);
    const ScriptedPrompt prompt;
    const auto grid = ShownGrid();
    const auto typeWithoutEnter = [&grid](int row, int col, const QString& text) {
        QTest::mouseClick(grid.get(), Qt::LeftButton, Qt::NoModifier, grid->CellRect(row, col).center());
        ASSERT_NE(grid->EditBox(), nullptr);
        grid->EditBox()->selectAll();
        QTest::keyClicks(grid->EditBox(), text);
    };
    typeWithoutEnter(1, 1, QStringLiteral("56"));
    grid->SetStandardsField(1);  // what the "Интенсивность" tab does
    grid->CloseEditors();
    typeWithoutEnter(2, 1, QStringLiteral("77"));  // Zn's intensity
    WriteElements({"Fe", "Cu", "Zn"});
    grid->ReloadElements();  // what the view does on tqShellElementListChangedMsg
    grid->Refill();
    grid->CloseEditors();
    grid->Save();
    const auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    ASSERT_EQ(matrix.GetRows(), 3);
    EXPECT_DOUBLE_EQ(matrix(1, 0).m_dConcentration, 56.0);
    EXPECT_DOUBLE_EQ(matrix(1, 0).m_dIntensity, SampleCell(0, 0).m_dIntensity);
    EXPECT_DOUBLE_EQ(matrix(2, 0).m_dIntensity, 77.0);
    EXPECT_DOUBLE_EQ(matrix(0, 0).m_dIntensity, 0.0);  // Fe: a new element
    EXPECT_TRUE(prompt.Notices().empty());
}

// Two standards of one name would both take the one spectrum stored under it: a name typed twice is
// refused, and a name chosen in the archive that the list holds already is left out; both are said.
TEST_F(RegressionGridTest, AStandardNameIsListedOnce)
{
    WriteElements({"Cu"});
    WriteStandards({"A", "B"}, 1);
    const ScriptedPrompt prompt;
    const auto grid = ShownGrid();
    Type(*grid, 0, 3, QStringLiteral("A"));
    EXPECT_EQ(grid->GetTextRC(0, 3), QString());
    Type(*grid, 0, 2, QStringLiteral(" A "));
    EXPECT_EQ(grid->GetTextRC(0, 2), QStringLiteral("B"));
    EXPECT_TRUE(grid->TakeStandards(102, {"B", "C", "C"}));
    grid->Save();
    EXPECT_EQ(StoredStandardNames(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(prompt.Notices(),
              (std::vector<std::string>{"Стандарт не переименован: стандарт \"A\" уже есть в таблице (столбец 1), а два "
                                        "стандарта одного имени взяли бы один спектр.",
                                        "Стандарт не переименован: стандарт \"A\" уже есть в таблице (столбец 1), а два "
                                        "стандарта одного имени взяли бы один спектр.",
                                        "Стандарты уже есть в списке и не добавлены второй раз: B, C."}));
}

class RegressionCoeffViewTest : public RegressionGridTest {
protected:
    void SetUp() override
    {
        RegressionGridTest::SetUp();
        WriteElements({"Cu", "Zn"});
        WriteStandards({"A", "B"}, 2);
        view = std::make_unique<CRegressionCoeffView>();
        view->resize(800, 400);
        view->OnInitialUpdate();
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    std::unique_ptr<CRegressionCoeffView> view;

    // The shell's frame: the measure bar and the regression table under one top window.
    struct Frame {
        QWidget host;
        CRegressionCoeffView* table = new CRegressionCoeffView(&host);
        CMeasureBar* bar = nullptr;
        Frame()
        {
            table->OnInitialUpdate();
            bar = new CMeasureBar(&host);
            bar->InitBar();
            host.resize(900, 500);
            table->resize(800, 400);
            host.show();
        }
    };

    // Stores the current method's data in the archive under a title.
    static bool StoreCurrentAs(const char* title)
    {
        CMethodStore::Data data;
        CMethodStore::TakeCurrent(data);
        CFileArray<CMethodItem> method;
        method.SetSize(1);
        method.SetTitle(title);
        return CMethodStore().Save(method, data, false).status == ArchiveStatus::Ok;
    }

    // The title of the current method file.
    static std::string CurrentTitle()
    {
        CFileArray<CMethodItem> current;
        current.SetName(SharedFileNames::kMethodFileArray);
        current.Load();
        return current.GetTitle();
    }
};

TEST_F(RegressionCoeffViewTest, TabsChooseTableAndField)
{
    ASSERT_EQ(view->Tabs()->count(), 5);
    view->Tabs()->setCurrentIndex(1);
    EXPECT_EQ(view->Grid()->GetStandardsField(), 1);
    EXPECT_EQ(view->Grid()->GetTextRC(1, 1), QStringLiteral("1000.00"));
    view->Tabs()->setCurrentIndex(4);
    EXPECT_EQ(view->Grid()->GetKind(), CRegressionGrid::kQuadratic);
    view->Tabs()->setCurrentIndex(2);
    EXPECT_EQ(view->Grid()->GetKind(), CRegressionGrid::kStandards);
    EXPECT_EQ(view->Grid()->GetStandardsField(), 2);
}

TEST_F(RegressionCoeffViewTest, ComboBoxFieldRelabelsTheStandardsTab)
{
    Broadcast("tqShellComboBoxSelChanged", 1, 3);
    EXPECT_EQ(view->Grid()->GetStandardsField(), 3);
    EXPECT_EQ(view->Tabs()->tabText(0), QStringLiteral("Стандарты Расч. конц."));

    // On a coefficient tab: relabelled and selected, the coefficients stay on show.
    view->Tabs()->setCurrentIndex(3);
    Broadcast("tqShellComboBoxSelChanged", 1, 5);
    EXPECT_EQ(view->Tabs()->currentIndex(), 0);
    EXPECT_EQ(view->Tabs()->tabText(0), QStringLiteral("Стандарты Ошибка"));
    EXPECT_EQ(view->Grid()->GetKind(), CRegressionGrid::kLinear);

    // A field outside the six changes nothing.
    for (const int bad : {-1, 6, 1000}) {
        Broadcast("tqShellComboBoxSelChanged", 1, bad);
        EXPECT_EQ(view->Tabs()->tabText(0), QStringLiteral("Стандарты Ошибка")) << bad;
    }
}

TEST_F(RegressionCoeffViewTest, NewMethodFromTheMenuAnnouncesItTheToolbarCommandDoesNot)
{
    const auto newMethod = Record("tqMethodNewMsg");
    ScriptedPrompt prompt({true, false, true});
    EXPECT_TRUE(view->OnCommand(ShellCmd::NewMethodQuiet));
    m_bus->DeliverPosted();
    EXPECT_TRUE(newMethod->empty());
    EXPECT_TRUE(StoredStandardNames().empty());

    WriteStandards({"A", "B"}, 2);
    view->Grid()->Load();
    view->OnCommand(ShellCmd::NewMethod);  // answered No
    m_bus->DeliverPosted();
    EXPECT_TRUE(newMethod->empty());
    EXPECT_EQ(StoredStandardNames().size(), 2u);
    view->OnCommand(ShellCmd::New);
    m_bus->DeliverPosted();
    EXPECT_EQ(newMethod->size(), 1u);
    EXPECT_TRUE(StoredStandardNames().empty());
    EXPECT_EQ(prompt.Questions().size(), 3u);
}

TEST_F(RegressionCoeffViewTest, CalculationCommandsPostTheirRequests)
{
    const auto intens = Record("tqCalcStandardIntensMsg");
    const auto coeff = Record("tqCalcRegressionCoeffMsg");
    ScriptedPrompt prompt({false, true});
    view->OnCommand(ShellCmd::CalcIntensities);
    view->OnCommand(ShellCmd::CalcCoefficients);
    view->OnCommand(ShellCmd::AskIntensities);     // No
    view->OnCommand(ShellCmd::Calculate); // Yes
    m_bus->DeliverPosted();
    EXPECT_EQ(intens->size(), 1u);
    EXPECT_EQ(coeff->size(), 2u);
    EXPECT_EQ(prompt.Questions(), (std::vector<std::string>{"Вычислить интенсивности?", "Вычислить коэффициенты?"}));
}

// Earlier versions wrote a 1x1 coefficient file for a method of several elements, which tqMath refuses
// ("Размеры данных метода не соответствуют списку элементов."). The shell offers to complete it: "No"
// says what to do and leaves the file as it is; "Yes" gives every element an equation, keeps the
// file's one, and the request is made.
TEST_F(RegressionCoeffViewTest, AnOldOneEquationCoefficientFileIsCompletedWhenTheOperatorAgrees)
{
    CFileMatrix<CRegrCoeffItem> old;
    old.SetName(SharedFileNames::kRegrCoeffMatrix);
    old.SetSize(1, 1);
    old(0, 0).m_bLinear = 1;
    old(0, 0).m_dLinear = 3.5;
    ASSERT_EQ(old.Save(), IoStatus::Ok);
    view->Grid()->Load();
    const auto coeff = Record("tqCalcRegressionCoeffMsg");
    {
        ScriptedPrompt prompt({false});
        view->OnCommand(ShellCmd::CalcCoefficients);
        m_bus->DeliverPosted();
        EXPECT_TRUE(coeff->empty());
        ASSERT_EQ(prompt.Questions().size(), 1u);
        EXPECT_NE(prompt.Questions()[0].find("уравнения для 1 из 2 элементов"), std::string::npos) << prompt.Questions()[0];
        ASSERT_EQ(prompt.Notices().size(), 1u);
        EXPECT_NE(prompt.Notices()[0].find("Файл/Новый/Коэффициенты"), std::string::npos) << prompt.Notices()[0];
        EXPECT_EQ(StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix).GetRows(), 1);
    }
    ScriptedPrompt prompt({true});
    view->OnCommand(ShellCmd::CalcCoefficients);
    m_bus->DeliverPosted();
    EXPECT_EQ(coeff->size(), 1u);
    EXPECT_TRUE(prompt.Notices().empty());
    const CFileMatrix<CRegrCoeffItem> k = StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix);
    ASSERT_EQ(k.GetRows(), 2);
    ASSERT_EQ(k.GetCols(), 3);
    EXPECT_EQ(k(0, 0).m_bLinear, 1);
    EXPECT_EQ(k(0, 0).m_dLinear, 3.5);
    EXPECT_EQ(k(0, 1).m_bLinear, 0);  // the old equation held no term in Cu's intensity
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(k(1, j).m_bLinear != 0, j == 0 || j == 2) << j;  // Zn: a new method's equation
}

// With no standard the requests would come back with nothing to show (or, for the coefficients, with
// "too many coefficients"): nothing is asked of the server, the operator is told why.
TEST_F(RegressionCoeffViewTest, CalculationsWithoutStandardsSayThereAreNone)
{
    const auto intens = Record("tqCalcStandardIntensMsg");
    const auto coeff = Record("tqCalcRegressionCoeffMsg");
    ScriptedPrompt prompt({true, true});
    view->Grid()->ClearStandards();
    ASSERT_EQ(view->Grid()->Standards().GetSize(), 0);
    for (int command : {ShellCmd::CalcIntensities, ShellCmd::AskIntensities, ShellCmd::CalcCoefficients,
                        ShellCmd::Calculate})
        view->OnCommand(command);
    m_bus->DeliverPosted();
    EXPECT_TRUE(intens->empty());
    EXPECT_TRUE(coeff->empty());
    const auto notices = prompt.Notices();
    ASSERT_EQ(notices.size(), 4u);
    for (const std::string& notice : notices)
        EXPECT_EQ(notice.rfind("Нет стандартов", 0), 0u) << notice;
}

// An edit typed just before the shell ends is written then; a table without edits writes nothing over
// what another program wrote meanwhile.
TEST_F(RegressionCoeffViewTest, AnEditNotYetSavedIsWrittenAsTheShellEnds)
{
    const ScriptedPrompt prompt;
    Type(*view->Grid(), 2, 2, QStringLiteral("12.5"));  // Zn in B
    view->KeepAtExit();
    EXPECT_DOUBLE_EQ(StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix)(1, 1).m_dConcentration, 12.5);

    auto server = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    server(0, 0).m_dConcentration = 7.25;
    ASSERT_EQ(server.Save(), IoStatus::Ok);
    view->KeepAtExit();
    EXPECT_DOUBLE_EQ(StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix)(0, 0).m_dConcentration, 7.25);
    EXPECT_TRUE(prompt.Notices().empty());
}

// What the operator types while the server calculates is not lost when its answer is read: it goes on
// top of the results, is saved, and he is told that the results do not include it. Without an edit the
// answer is read as it stands, with no word.
TEST_F(RegressionCoeffViewTest, EditsTypedDuringACalculationStayWhenItsResultsAreRead)
{
    const ScriptedPrompt prompt;
    Type(*view->Grid(), 2, 2, QStringLiteral("12.5"));  // Zn in B
    WriteRegressionResults();                           // the server's answer
    Broadcast("tqCalcRegressionCoeffDoneMsg", 0, 0);
    EXPECT_EQ(view->Grid()->GetTextRC(2, 2), QStringLiteral("12.50"));
    const auto matrix = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    EXPECT_DOUBLE_EQ(matrix(1, 1).m_dConcentration, 12.5);
    EXPECT_DOUBLE_EQ(matrix(0, 1).m_dCalcConcentration, 7.5);
    EXPECT_DOUBLE_EQ(StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix)(1, 2).m_dLinear, 0.875);
    EXPECT_EQ(prompt.Notices(),
              (std::vector<std::string>{"Сервер вычислений записал результаты расчёта (CStandardMatrix.sav): таблица "
                                        "перечитана, ваши правки, сделанные во время расчёта, внесены в неё и "
                                        "сохранены, но в расчёт не вошли: вычислите снова."}));

    auto server = StoredMatrix<CStandardMatrixItem>(SharedFileNames::kStandardMatrix);
    server(0, 0).m_dIntensity = 4321.0;
    ASSERT_EQ(server.Save(), IoStatus::Ok);
    view->Grid()->SetStandardsField(1);
    Broadcast("tqCalcStandardIntensDoneMsg", 0, 0);
    EXPECT_EQ(view->Grid()->GetTextRC(1, 1), QStringLiteral("4321.00"));
    EXPECT_EQ(prompt.Notices().size(), 1u);
}

// A table the shell could not write (a full disk) is not calculated: the server would compute from the
// files without the operator's change (a standard erased would still be fitted). The failure is said
// by the grid; with room on the disk the same change is saved and the request made.
TEST_F(RegressionGridTest, ATableThatCouldNotBeSavedIsNotCalculated)
{
    SmallDisk disk(1 << 20);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small disk is not allowed here";
    qputenv("TELLARIX_FILES", disk.Path().c_str());
    WriteElements({"Cu", "Zn"});
    WriteStandards({"A", "B", "C"}, 2);
    const auto coeff = Record("tqCalcRegressionCoeffMsg");
    // What the shell sends itself reaches its windows, as the session bus's dispatcher does it.
    m_bus->Handle("tqSaveDataMsg", [](std::int32_t w, std::int32_t l) {
        return BusReceivers::Run(BusReceivers::Snapshot("tqSaveDataMsg"), w, l).value_or(0);
    });
    ScriptedPrompt prompt;
    {
        CRegressionCoeffView view;
        view.resize(800, 400);
        view.OnInitialUpdate();
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        Type(*view.Grid(), 0, 1, QString());  // A erased
        view.OnCommand(ShellCmd::CalcCoefficients);
        m_bus->DeliverPosted();
        EXPECT_EQ(coeff->size(), 1u);
        EXPECT_EQ(StoredStandardNames(), (std::vector<std::string>{"B", "C"}));

        disk.FillLeaving(0);
        Type(*view.Grid(), 0, 1, QString());  // B erased
        view.OnCommand(ShellCmd::CalcCoefficients);
        m_bus->DeliverPosted();
        EXPECT_EQ(coeff->size(), 1u) << "asked to calculate the files without the erased standard";
        EXPECT_EQ(StoredStandardNames(), (std::vector<std::string>{"B", "C"}));
        ASSERT_FALSE(prompt.Notices().empty());
        EXPECT_NE(prompt.Notices().back().find("нет места на диске"), std::string::npos) << prompt.Notices().back();
    }
    qputenv("TELLARIX_FILES", m_dir.path().toLocal8Bit());
}

TEST_F(RegressionCoeffViewTest, SaveDataWritesTheEditedTable)
{
    view->Grid()->SetKind(CRegressionGrid::kLinear);
    view->Grid()->ClearCoefficients();
    Broadcast("tqLoadDataMsg", 0, 0);
    EXPECT_EQ(view->Grid()->GetTextRC(1, 2), QStringLiteral("0.000000"));
    Type(*view->Grid(), 2, 3, QStringLiteral("0.75"));  // Cu's term in Zn's equation
    Broadcast("tqSaveDataMsg", 0, 0);
    EXPECT_DOUBLE_EQ(StoredMatrix<CRegrCoeffItem>(SharedFileNames::kRegrCoeffMatrix)(1, 1).m_dLinear, 0.75);
}

} // namespace

namespace {

// The archive browser answered by the test: the entry of that text chosen and opened.
void OpenFromBrowser(const QString& entry)
{
    CSaveLoadDlg::SetTestDriver([entry](CSaveLoadDlg& dialog) {
        QListWidget* list = dialog.List();
        for (int row = 0; row < list->count(); ++row)
            list->item(row)->setSelected(list->item(row)->text() == entry);
        static_cast<QPushButton*>(dialog.Control(CSaveLoadDlg::IdOpenOrSave))->click();
    });
}

}  // namespace

// Another method opened while the table holds an edit not yet saved would let the edit go: the
// operator is asked as for a new method, and a No keeps the table and the current method as they are.
TEST_F(RegressionCoeffViewTest, OpeningAnotherMethodOverUnsavedEditsAsksFirst)
{
    ASSERT_TRUE(StoreCurrentAs("Steel"));
    Frame frame;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame.host));
    CRegressionCoeffView* table = frame.table;
    CMeasureBar* bar = frame.bar;
    Type(*table->Grid(), 1, 1, QStringLiteral("42"));
    ASSERT_TRUE(table->Grid()->HasEdits());
    const std::string before = CurrentTitle();

    OpenFromBrowser(QStringLiteral("Steel"));
    ScriptedPrompt declined({false});
    bar->OpenMethod();
    EXPECT_EQ(declined.Questions(), (std::vector<std::string>{std::string(CMainFrame::kCalibrationLostQuestion)}));
    EXPECT_EQ(CurrentTitle(), before);
    EXPECT_TRUE(table->Grid()->HasEdits());
    EXPECT_EQ(table->Grid()->GetTextRC(1, 1), QStringLiteral("42.00"));

    ScriptedPrompt accepted({true});
    bar->OpenMethod();
    EXPECT_EQ(accepted.Questions().size(), 1u);
    EXPECT_EQ(CurrentTitle(), "Steel");
    CSaveLoadDlg::SetTestDriver({});
}

// A task list whose task names a method opens that method when the series starts: over an edit not yet
// saved the operator is asked as for "Открыть метод", and a No keeps the edit, the current method and
// the task, first in the list.
TEST_F(RegressionCoeffViewTest, ATaskNamingAMethodOverUnsavedEditsAsksFirst)
{
    ASSERT_TRUE(StoreCurrentAs("Steel"));
    CFileArray<CTaskItem> tasks;
    tasks.SetName(SharedFileNames::kTaskFileArray);
    tasks.SetSize(1);
    tasks[0].SetSampleName("S1");
    tasks[0].SetMethodName("Steel");
    ASSERT_EQ(tasks.Save(), IoStatus::Ok);
    Frame frame;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame.host));
    CRegressionCoeffView* table = frame.table;
    CMeasureBar* bar = frame.bar;
    const std::string before = CurrentTitle();
    Type(*table->Grid(), 1, 1, QStringLiteral("42"));
    ASSERT_TRUE(table->Grid()->HasEdits());

    ScriptedPrompt declined({false});
    bar->StartTaskMeasure();
    EXPECT_EQ(declined.Questions(), (std::vector<std::string>{std::string(CMainFrame::kCalibrationLostQuestion)}));
    EXPECT_FALSE(bar->IsBusy());
    EXPECT_EQ(CurrentTitle(), before);
    EXPECT_TRUE(table->Grid()->HasEdits());  // still to be asked about
    EXPECT_EQ(table->Grid()->GetTextRC(1, 1), QStringLiteral("42.00"));
    ASSERT_EQ(tasks.Load(), IoStatus::Ok);
    ASSERT_EQ(tasks.GetSize(), 1);
    EXPECT_EQ(tasks[0].GetSampleName(), "S1");

    ScriptedPrompt accepted({true});
    bar->StartTaskMeasure();
    EXPECT_EQ(accepted.Questions().size(), 1u);
    EXPECT_EQ(CurrentTitle(), "Steel");
    bar->StopMeasure();
}

// Concentrations by the name of the method open: its current files, with the table's edits saved in
// them, are the method; read back from the archive they would lose those edits without a word. A name
// that is not the open method's opens that method, as before.
TEST_F(RegressionCoeffViewTest, ACalculationByTheOpenMethodsNameKeepsItsSavedEdits)
{
    const auto writeMethod = [](const char* title) {
        CFileArray<CMethodItem> current;
        current.SetName(SharedFileNames::kMethodFileArray);
        current.SetSize(1);
        current.SetTitle(title);
        current[0].m_nModeCount = 1;
        EXPECT_EQ(current.Save(), IoStatus::Ok);
        return current;
    };
    {
        CFileArray<CConfigInfoItem> config;
        config.SetName(SharedFileNames::kConfigInfoArray);
        config.SetSize(1);
        config[0].m_methodByName = 1;
        ASSERT_EQ(config.Save(), IoStatus::Ok);
        const CFileArray<CMethodItem> steel = writeMethod("Steel");
        CMethodStore::Data data;
        CMethodStore::TakeCurrent(data);
        ASSERT_EQ(CMethodStore().Save(steel, data, false).status, ArchiveStatus::Ok);
    }
    Frame frame;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame.host));
    CRegressionCoeffView* table = frame.table;
    CMeasureBar* bar = frame.bar;
    const QString stored = table->Grid()->GetTextRC(1, 1);
    ASSERT_NE(stored, QStringLiteral("42.00"));
    Type(*table->Grid(), 1, 1, QStringLiteral("42"));
    table->Grid()->Save();  // as the calculation's save request has it written

    const ScriptedPrompt prompt;
    bar->CalcConcentration(1);
    table->Grid()->Load();
    EXPECT_EQ(table->Grid()->GetTextRC(1, 1), QStringLiteral("42.00"));

    writeMethod("Other");  // the current files are now another method's
    bar->CalcConcentration(1);
    table->Grid()->Load();
    EXPECT_EQ(table->Grid()->GetTextRC(1, 1), stored);
    CFileArray<CMethodItem> current;
    current.SetName(SharedFileNames::kMethodFileArray);
    ASSERT_EQ(current.Load(), IoStatus::Ok);
    EXPECT_EQ(current.GetTitle(), "Steel");
    EXPECT_TRUE(prompt.Notices().empty());
    bar->StopMeasure();
}
