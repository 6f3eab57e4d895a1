#pragma once

#include <QPoint>
#include <QSize>
#include <QString>

// The periodic table as a grid of 18 columns and 9 rows of symbol cells (lanthanides and actinides
// in rows 7 and 8). Cells are points: x the column, y the row.
class CPeriodicTableLayout {
public:
    static constexpr int kColumns = 18;
    static constexpr int kRows = 9;
    static constexpr int kSymbols = 103;

    CPeriodicTableLayout() = default;
    virtual ~CPeriodicTableLayout() = default;

    QSize GetGridSize() const { return QSize(kColumns, kRows); }
    QSize GetCellSize() const { return m_cellSize; }
    void SetCellSize(QSize size) { m_cellSize = size; }

    // Empty outside the grid and for an empty cell.
    QString GetSymbol(int nRow, int nColumn) const;
    QString GetSymbol(QPoint cell) const { return GetSymbol(cell.y(), cell.x()); }
    // Exact, case-sensitive; (-1, -1) when absent.
    QPoint FindCell(const QString& symbol) const;
    bool IsEmpty(QPoint cell) const { return GetSymbol(cell).isEmpty(); }
    // Moves by one arrow key (VK_LEFT..VK_DOWN) in reading order (left/right) or within the column
    // (up/down), wrapping; false and the point unchanged when it would not move.
    bool Move(QPoint& cell, int nVirtualKey) const;
    // Index 0..102 (Z - 1) of the symbol, -1 when absent.
    static int IndexOfSymbol(const QString& symbol);
    static QString SymbolAt(int nIndex);

private:
    bool Qualifies(int x, int y) const { return !GetSymbol(y, x).isEmpty(); }
    QPoint MoveRight(QPoint cell) const;
    QPoint MoveLeft(QPoint cell) const;
    QPoint MoveDown(QPoint cell) const;
    QPoint MoveUp(QPoint cell) const;

    QSize m_cellSize{20, 18};
};
