/*
 * Maps the 18 × 9 periodic-table grid to element symbols with two constant tables. kCells holds
 * each cell's symbol by row and column, with empty strings for gaps. kSymbolList holds the symbols
 * in atomic-number order. GetSymbol and FindCell work on the grid, and IndexOfSymbol and SymbolAt
 * work on the list. The Move helpers step between non-empty cells, skipping gaps and wrapping at
 * the edges, and Move dispatches the arrow keys to them.
 */
#include "controls/CPeriodicTableLayout.h"

#include "controls/VirtualKey.h"

#include <array>

namespace {

using Row = std::array<const char*, CPeriodicTableLayout::kColumns>;

// La and Ac sit in column 2; the rare-earth rows 7 and 8 start at column 3.
constexpr std::array<Row, CPeriodicTableLayout::kRows> kCells{{
    {"H", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "He"},
    {"Li", "Be", "", "", "", "", "", "", "", "", "", "", "B", "C", "N", "O", "F", "Ne"},
    {"Na", "Mg", "", "", "", "", "", "", "", "", "", "", "Al", "Si", "P", "S", "Cl", "Ar"},
    {"K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr"},
    {"Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I", "Xe"},
    {"Cs", "Ba", "La", "Hf", "Ta", "W", "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn"},
    {"Fr", "Ra", "Ac", "", "", "", "", "", "", "", "", "", "", "", "", "", "", ""},
    {"", "", "", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", ""},
    {"", "", "", "Th", "Pa", "U", "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr", ""},
}};

constexpr std::array<const char*, CPeriodicTableLayout::kSymbols> kSymbolList{{
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar",
    "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr",
    "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe",
    "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf",
    "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md", "No", "Lr"}};

}  // namespace

QString CPeriodicTableLayout::GetSymbol(int nRow, int nColumn) const
{
    if (nRow < 0 || nRow >= kRows || nColumn < 0 || nColumn >= kColumns)
        return {};
    return QString::fromLatin1(kCells[static_cast<std::size_t>(nRow)][static_cast<std::size_t>(nColumn)]);
}

QPoint CPeriodicTableLayout::FindCell(const QString& symbol) const
{
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kColumns; ++x)
            if (!symbol.isEmpty() && GetSymbol(y, x) == symbol)
                return QPoint(x, y);
    return QPoint(-1, -1);
}

int CPeriodicTableLayout::IndexOfSymbol(const QString& symbol)
{
    for (int i = 0; i < kSymbols; ++i)
        if (symbol == QLatin1String(kSymbolList[static_cast<std::size_t>(i)]))
            return i;
    return -1;
}

QString CPeriodicTableLayout::SymbolAt(int nIndex)
{
    if (nIndex < 0 || nIndex >= kSymbols)
        return {};
    return QString::fromLatin1(kSymbolList[static_cast<std::size_t>(nIndex)]);
}

// Reading order, wrapping from the last cell to the first.
QPoint CPeriodicTableLayout::MoveRight(QPoint cell) const
{
    // The direct neighbour is tried first; past that, the scan continues along the row and then
    // wraps to later rows.
    if (Qualifies(cell.x() + 1, cell.y()))
        return QPoint(cell.x() + 1, cell.y());
    int y = cell.y();
    // x + 1 has already been tested. For example, from Be at (1, 1) the scan runs from column 3
    // through the gap to B at (12, 1).
    int x = cell.x() + 2;
    // kRows + 1 passes let the scan wrap all the way round to the start of its own row before
    // giving up and returning the cell unchanged.
    for (int rows = 0; rows <= kRows; ++rows) {
        for (; x < kColumns; ++x)
            if (Qualifies(x, y))
                return QPoint(x, y);
        // After the bottom row the scan goes back to row 0, so from Lr it reaches H.
        y = y >= kRows - 1 ? 0 : y + 1;
        x = 0;
    }
    return cell;
}

QPoint CPeriodicTableLayout::MoveLeft(QPoint cell) const
{
    if (Qualifies(cell.x() - 1, cell.y()))
        return QPoint(cell.x() - 1, cell.y());
    int y = cell.y();
    int x = cell.x() - 2;
    // Mirrors MoveRight: the scan runs leftwards and wraps from row 0 to the bottom row, right
    // end.
    for (int rows = 0; rows <= kRows; ++rows) {
        for (; x >= 0; --x)
            if (Qualifies(x, y))
                return QPoint(x, y);
        y = y <= 0 ? kRows - 1 : y - 1;
        x = kColumns - 1;
    }
    return cell;
}

QPoint CPeriodicTableLayout::MoveDown(QPoint cell) const
{
    const int x = cell.x();
    for (int y = cell.y() + 1; y < kRows; ++y)
        if (Qualifies(x, y))
            return QPoint(x, y);
    // Wraps to the top of the column. For example, from Rn at (17, 5) rows 6 to 8 are empty, so
    // the move lands on He at (17, 0).
    for (int y = 0; y < kRows; ++y)
        if (Qualifies(x, y))
            return QPoint(x, y);
    return cell;
}

QPoint CPeriodicTableLayout::MoveUp(QPoint cell) const
{
    const int x = cell.x();
    for (int y = cell.y() - 1; y >= 0; --y)
        if (Qualifies(x, y))
            return QPoint(x, y);
    // Wraps to the bottom of the column, searching upwards from the last row.
    for (int y = kRows - 1; y >= 0; --y)
        if (Qualifies(x, y))
            return QPoint(x, y);
    return cell;
}

bool CPeriodicTableLayout::Move(QPoint& cell, int nVirtualKey) const
{
    QPoint moved = cell;
    switch (nVirtualKey) {
    case VK_RIGHT: moved = MoveRight(cell); break;
    case VK_LEFT: moved = MoveLeft(cell); break;
    case VK_DOWN: moved = MoveDown(cell); break;
    case VK_UP: moved = MoveUp(cell); break;
    // Keys other than the four arrows move nothing.
    default: return false;
    }
    // No other qualifying cell was found, so the point stays as it was and false is returned.
    if (moved == cell)
        return false;
    cell = moved;
    return true;
}
