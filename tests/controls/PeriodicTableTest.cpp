/*
 * Tests the periodic table parts. CPeriodicTableLayout maps between grid cells, symbols and symbol
 * indices and moves with the arrow keys. CElementTableCtrl orders its selection text, selects by
 * mouse and keys, builds tooltips, marks elements near an energy and paints its cells.
 * CPeriodicTableDlg moves a selection between its edit field and its table. Widgets are driven
 * with QTest input and checked through their getters or a grabbed image. FindCell returns a cell
 * as QPoint(column, row), where Fe is (7, 3).
 */
#include "controls/CElementTableCtrl.h"
#include "controls/CPeriodicTableDlg.h"
#include "controls/CPeriodicTableLayout.h"
#include "controls/TestArtefacts.h"
#include "controls/VirtualKey.h"
#include "support/ElementCells.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

TEST(PeriodicTableLayoutTest, CellsAndSymbols)
{
    CPeriodicTableLayout layout;
    // Cells without an element, and coordinates outside the grid, give an empty string.
    EXPECT_EQ(layout.GetSymbol(0, 1), QString());
    EXPECT_EQ(layout.GetSymbol(8, 16), QStringLiteral("Lr"));
    EXPECT_EQ(layout.GetSymbol(0, 18), QString());
    EXPECT_EQ(layout.GetSymbol(9, 0), QString());
    EXPECT_EQ(layout.GetSymbol(-1, 0), QString());
    // Symbol lookup is case-sensitive: "fe" is not found and gives (-1, -1).
    EXPECT_EQ(layout.FindCell(QStringLiteral("fe")), QPoint(-1, -1));
    EXPECT_EQ(layout.FindCell(QStringLiteral("Fe")), QPoint(7, 3));
    // Symbol indices count from 0, one below the atomic number: Fe (26) is 25 and Lr (103) is 102.
    EXPECT_EQ(CPeriodicTableLayout::IndexOfSymbol(QStringLiteral("Fe")), 25);
    EXPECT_EQ(CPeriodicTableLayout::IndexOfSymbol(QStringLiteral("fe")), -1);
    EXPECT_EQ(CPeriodicTableLayout::SymbolAt(102), QStringLiteral("Lr"));
    EXPECT_EQ(CPeriodicTableLayout::SymbolAt(103), QString());
    int count = 0;
    // Every one of the kSymbols symbols must have a cell on the grid.
    for (int i = 0; i < CPeriodicTableLayout::kSymbols; ++i) {
        const QPoint cell = layout.FindCell(CPeriodicTableLayout::SymbolAt(i));
        EXPECT_GE(cell.x(), 0) << i;
        ++count;
    }
    EXPECT_EQ(count, 103);
}

TEST(PeriodicTableLayoutTest, ArrowKeysRunInReadingOrderAndWrapInColumns)
{
    CPeriodicTableLayout layout;
    struct Case {
        const char* from;
        int key;
        const char* to;
    };
    // Right and Left follow reading order and skip gaps: H goes right to He and Be to B. After Ac
    // the order goes on into the separate row at Ce, and it wraps from Lr back to H. Up and Down
    // stay in a column and wrap at its ends, so Rn goes down to He, Ac goes down to Sc and Ce goes
    // up to Hf.
    const Case cases[] = {
        {"Ba", VK_RIGHT, "La"}, {"Ac", VK_RIGHT, "Ce"}, {"Lr", VK_RIGHT, "H"},  {"H", VK_LEFT, "Lr"},
        {"H", VK_RIGHT, "He"},  {"Be", VK_RIGHT, "B"},  {"B", VK_LEFT, "Be"},   {"Ce", VK_LEFT, "Ac"},
        {"H", VK_DOWN, "Li"},   {"He", VK_DOWN, "Ne"},  {"Rn", VK_DOWN, "He"},  {"He", VK_UP, "Rn"},
        {"Fe", VK_DOWN, "Ru"},  {"Sc", VK_DOWN, "Y"},   {"Ac", VK_DOWN, "Sc"},  {"Ce", VK_UP, "Hf"},
    };
    for (const Case& c : cases) {
        QPoint cell = layout.FindCell(QString::fromLatin1(c.from));
        EXPECT_TRUE(layout.Move(cell, c.key)) << c.from << " " << c.key;
        EXPECT_EQ(layout.GetSymbol(cell), QString::fromLatin1(c.to)) << c.from << " " << c.key;
    }
    QPoint cell = layout.FindCell(QStringLiteral("Fe"));
    // A key that is not an arrow returns false and leaves the cell untouched.
    EXPECT_FALSE(layout.Move(cell, VK_RETURN));
    EXPECT_EQ(cell, QPoint(7, 3));
}

TEST(ElementTableCtrlTest, SelectionTextIsOrderedByAtomicNumber)
{
    // Entries are trimmed, sorted by atomic number (Al 13, Fe 26, Cu 29) and joined with ';'
    // without spaces.
    EXPECT_EQ(CElementTableCtrl::OrderByAtomicNumber(QStringLiteral("Fe; Cu ;Al")), QStringLiteral("Al;Fe;Cu"));
    // Hydrogen and texts that are no symbol are dropped; duplicates stay.
    EXPECT_EQ(CElementTableCtrl::OrderByAtomicNumber(QStringLiteral("H;Zn;xyz;;Zn")), QStringLiteral("Zn;Zn"));
    CElementTableCtrl table;
    table.SetSelectionText(QStringLiteral("Pb; Cu;Zn"));
    // A selection set from text comes back in atomic-number order.
    EXPECT_EQ(table.GetSelectedSymbols(), (QStringList{"Cu", "Zn", "Pb"}));
    EXPECT_EQ(table.GetSelectionText(), QStringLiteral("Cu;Zn;Pb"));
    // An empty element list clears the selection.
    table.OnElementListChanged(QString());
    EXPECT_TRUE(table.GetSelectedSymbols().isEmpty());
}

TEST(ElementTableCtrlTest, MouseAndKeysSelectElements)
{
    CElementTableCtrl table;
    table.resize(table.GetTableSize());
    table.show();
    QSignalSpy changed(&table, &CElementTableCtrl::SelectionChanged);

    // A click makes Fe current; Ctrl-click toggles its selection.
    QTest::mouseClick(&table, Qt::LeftButton, Qt::NoModifier, ElementCellCentre(table, "Fe"));
    // GetCurrentElement reports the atomic number. A plain click only moves the current cell and
    // does not select.
    EXPECT_EQ(table.GetCurrentElement(), 26);
    EXPECT_TRUE(table.GetSelectedSymbols().isEmpty());
    CtrlClickElement(table, "Cu");
    EXPECT_EQ(table.GetSelectedSymbols(), QStringList{"Cu"});
    // Only the Ctrl-click emitted SelectionChanged; the plain click did not.
    EXPECT_EQ(changed.count(), 1);

    // Shift ranges run in reading order from the current cell, across rows.
    QTest::mouseClick(&table, Qt::LeftButton, Qt::ShiftModifier, ElementCellCentre(table, "Rb"));
    // The range runs from Cu to the end of its row and on to Rb at the start of the next. The
    // range replaces the selection, and the clicked cell becomes current (Rb, 37).
    EXPECT_EQ(table.GetSelectedSymbols(), (QStringList{"Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb"}));
    EXPECT_EQ(table.GetCurrentElement(), 37);
    // A range towards a row above selects nothing.
    QTest::mouseClick(&table, Qt::LeftButton, Qt::ShiftModifier, ElementCellCentre(table, "Na"));
    // A Shift-click towards a row above empties the whole selection, including what was selected
    // before.
    EXPECT_TRUE(table.GetSelectedSymbols().isEmpty());

    // Keys: arrows move the current cell, Space and S toggle, F4 too.
    table.OnSetCurrentKlmElement(26);
    EXPECT_EQ(table.GetCurrentCell(), QPoint(7, 3));
    QTest::keyClick(&table, Qt::Key_Right);
    EXPECT_EQ(table.GetCurrentElement(), 27);
    QTest::keyClick(&table, Qt::Key_Space);
    QTest::keyClick(&table, Qt::Key_Down);
    QTest::keyClick(&table, Qt::Key_S);
    QTest::keyClick(&table, Qt::Key_Left);
    QTest::keyClick(&table, Qt::Key_F4);
    // The keys toggled Co, Rh and Ru in that order. GetSelectedSymbols keeps toggle order, while
    // GetSelectionText sorts by atomic number (Ru 44 before Rh 45).
    EXPECT_EQ(table.GetSelectedSymbols(), (QStringList{"Co", "Rh", "Ru"}));
    EXPECT_EQ(table.GetSelectionText(), QStringLiteral("Co;Ru;Rh"));
    // F4 on Ru, still current, toggles it off again.
    QTest::keyClick(&table, Qt::Key_F4);
    EXPECT_EQ(table.GetSelectedSymbols(), (QStringList{"Co", "Rh"}));

    // A double click toggles; clicking an empty cell changes nothing.
    QTest::mouseDClick(&table, Qt::LeftButton, Qt::NoModifier, ElementCellCentre(table, "Co"));
    EXPECT_EQ(table.GetSelectedSymbols(), QStringList{"Rh"});
    // The test takes (30, 5) as a point with no element, and a click there must leave the
    // selection as it was.
    QTest::mouseClick(&table, Qt::LeftButton, Qt::NoModifier, QPoint(30, 5));
    EXPECT_EQ(table.GetSelectedSymbols(), QStringList{"Rh"});

    // Out-of-range element numbers leave the current cell.
    const QPoint current = table.GetCurrentCell();
    // The test expects neither 0 nor 100 to move the current cell.
    table.OnSetCurrentKlmElement(0);
    table.OnSetCurrentKlmElement(100);
    EXPECT_EQ(table.GetCurrentCell(), current);
}

TEST(ElementTableCtrlTest, ToolTipsAndNearLineMarks)
{
    CElementTableCtrl table;
    CPeriodicTableLayout layout;
    // The tooltip begins with the element's name and a line of Z, A and P; it also holds line and
    // threshold data and the measuring conditions.
    const QString fe = table.ToolTipText(layout.FindCell(QStringLiteral("Fe")));
    EXPECT_TRUE(fe.startsWith(QStringLiteral("Железо\nZ:26 A:55.8 P:7.87"))) << fe.toStdString();
    EXPECT_TRUE(fe.contains(QStringLiteral("кэВ,  Порог: 7.1"))) << fe.toStdString();
    EXPECT_TRUE(fe.contains(QStringLiteral("\nU: 25 кВ,  F: V,  A: Воздух"))) << fe.toStdString();
    const QString o = table.ToolTipText(layout.FindCell(QStringLiteral("O")));
    // For O the figures are separated by commas, and P is written in exponent form.
    EXPECT_TRUE(o.contains(QStringLiteral("Z:8,  A:16.0,  P:1.43e-03"))) << o.toStdString();
    // Fm has no tooltip, and neither does an empty cell such as (1, 0).
    EXPECT_TRUE(table.ToolTipText(layout.FindCell(QStringLiteral("Fm"))).isEmpty());
    EXPECT_TRUE(table.ToolTipText(QPoint(1, 0)).isEmpty());

    // 6400 eV: Fe Ka and the elements with a line within 50 eV.
    table.OnEnergyCursorChanged(6400);
    QStringList marked;
    for (const QPoint& cell : table.GetMarks())
        marked.append(layout.GetSymbol(cell));
    EXPECT_TRUE(marked.contains(QStringLiteral("Fe")));
    EXPECT_FALSE(marked.contains(QStringLiteral("Cu")));
    // Fe must be marked once, even where more than one of its lines lies near the energy.
    EXPECT_EQ(marked.count(QStringLiteral("Fe")), 1);
    table.OnEnergyCursorChanged(8040);
    EXPECT_TRUE(table.GetMarks().contains(layout.FindCell(QStringLiteral("Cu"))));
    EXPECT_FALSE(table.GetMarks().contains(layout.FindCell(QStringLiteral("Fe"))));
}

TEST(ElementTableCtrlTest, PaintsCategoriesSelectionAndCurrentCell)
{
    CElementTableCtrl table;
    // With 30x26 cells, the pixels of column c and row r start at (c*30, r*26).
    table.SetCellSize(QSize(30, 26));
    table.resize(table.GetTableSize());
    table.SetSelectionText(QStringLiteral("Cu;Zn;Pb"));
    table.OnSetCurrentKlmElement(26);
    table.OnEnergyCursorChanged(8040);
    const QImage image = table.grab().toImage();
    SaveArtefact(image, "element_table");
    // A cell's top-left inner pixel: the category colour unselected, white when selected.
    EXPECT_EQ(image.pixelColor(3 * 30 + 2, 3 * 26 + 6), QColor(100, 123, 225));  // Sc
    EXPECT_EQ(image.pixelColor(10 * 30 + 1, 3 * 26 + 3), QColor(Qt::white));      // Cu selected
    EXPECT_EQ(image.pixelColor(10 * 30, 3 * 26 + 10), QColor(100, 123, 225));     // its frame
    EXPECT_EQ(image.pixelColor(7 * 30 + 1, 3 * 26 + 10), QColor(255, 0, 0));      // Fe current
    // Fm is painted grey.
    EXPECT_EQ(image.pixelColor(13 * 30 + 1, 8 * 26 + 2), QColor(192, 192, 192));  // Fm
}

TEST(PeriodicTableDlgTest, SetAndGetSelected)
{
    CPeriodicTableDlg dialog;
    // The dialog's child widgets are found by object name: "1001" is the edit field, and "1002"
    // and "1004" are buttons.
    auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("1001"));
    ASSERT_NE(edit, nullptr);
    // SetText trims entries, drops empty ones and drops "Qq", which is no symbol; the rest are
    // selected in the table.
    dialog.SetText(QStringLiteral("  Fe ; Cu;; Qq"));
    dialog.show();
    EXPECT_EQ(dialog.Table().GetSelectedSymbols(), (QStringList{"Fe", "Cu"}));
    SaveArtefact(dialog.grab().toImage(), "periodic_table_dialog");
    dialog.OnGetSelected();
    // OnGetSelected writes the table selection to the edit field, joined with "; ", a space after
    // each semicolon.
    EXPECT_EQ(edit->text(), QStringLiteral("Fe; Cu"));
    dialog.Table().SelectSymbols({});
    // With nothing selected, button 1002 leaves the edit field empty.
    dialog.findChild<QPushButton*>(QStringLiteral("1002"))->click();
    EXPECT_EQ(edit->text(), QString());
    edit->setText(QStringLiteral("Zn;Pb"));
    // Button 1004 applies the edit field's text to the table.
    dialog.findChild<QPushButton*>(QStringLiteral("1004"))->click();
    EXPECT_EQ(dialog.Table().GetSelectedSymbols(), (QStringList{"Zn", "Pb"}));
    dialog.accept();
    // After accept, GetText returns the selection in the dialog's "; " form.
    EXPECT_EQ(dialog.GetText(), QStringLiteral("Zn; Pb"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}
