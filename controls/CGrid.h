#pragma once

#include "controls/CGridCell.h"
#include "controls/ColorRef.h"

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CeEdit;
class ECComboBox;
class QPainter;
class QScrollBar;

// The shell's spreadsheet-like control: rows x columns of text cells, leading rows and columns
// frozen against scrolling and painted as grey headings, one selected cell with an in-place editor
// (edit box or drop-down list), an optional highlighted row or column, and a copy of the whole
// grid to the clipboard as tab-separated text and RTF. Every table of the shell derives from it:
// the subclass fills the cells with the ...RC operations and learns of edits through the hooks.
class CGrid : public QWidget {
    Q_OBJECT
    friend class CeEdit;
    friend class ECComboBox;

public:
    static constexpr int kCopyCommand = 32951;
    static constexpr int kEditBoxId = 155;
    static constexpr int kDropDownId = 8888;

    struct CellPos {
        int row = -1;
        int col = -1;
        bool operator==(const CellPos&) const = default;
    };

    struct FormattedValue {
        QString text;
        QString format;
    };

    explicit CGrid(QWidget* parent = nullptr);
    ~CGrid() override;

    void SetRowCount(int n);
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    void SetColCount(int n);
    int GetColCount() const { return static_cast<int>(m_colWidths.size()); }
    void SetColWidth(int col, int width, bool onlyWiden = false);
    int GetColWidth(int col) const;
    int GetRowHeight() const { return m_nRowHeight; }

    void SetListRC(int row, int col, const QStringList& lines);
    QString GetTextRC(int row, int col, int line = -1) const;
    void SetTextRC(int row, int col, const QString& text, int line = -1);
    void SetSelLineRC(int row, int col, int line);
    int GetSelLineRC(int row, int col) const;
    void SetBkColorRC(int row, int col, ColorRef colour);
    void SetTextColorRC(int row, int col, ColorRef colour);
    ColorRef GetBkColorRC(int row, int col) const;
    ColorRef GetTextColorRC(int row, int col) const;
    void SetEditTypeRC(int row, int col, int kind);
    int GetEditTypeRC(int row, int col) const;
    void SetValueRC(int row, int col, int digits, double value);
    double GetValueRC(int row, int col) const;

    void SetNFrozenRow(int n);
    void SetNFrozenCol(int n);
    void SetNFixRow(int n);
    void SetNFixCol(int n);
    int GetNFrozenRow() const { return m_nFrozenRows; }
    int GetNFrozenCol() const { return m_nFrozenCols; }
    int GetNFixRow() const { return m_nFixRows; }
    int GetNFixCol() const { return m_nFixCols; }

    int GetSelRow() const { return m_SelRow; }
    int GetSelCol() const { return m_SelCol; }
    void SetRowSelectRange(int first, int last);
    void SetColSelectRange(int first, int last);
    void SetSelectedRow(int row);
    void SetSelectedCol(int col);
    int GetSelectedRow() const { return m_nSelectedRow; }
    int GetSelectedCol() const { return m_nSelectedCol; }

    // Bit r set: row r goes to the clipboard (rows from 32 on never do).
    void SetCopyRowMask(std::uint32_t mask) { m_nCopyRowMask = mask; }
    std::uint32_t GetCopyRowMask() const { return m_nCopyRowMask; }

    int GetTopRow() const { return m_nTopRow; }
    int GetLeftCol() const { return m_nLeftCol; }
    // Rows from here on are below the client area (the last one may be partly visible).
    int GetLastVisibleRow() const;
    // The first column whose right edge passes the client width; the column count when all fit.
    int GetLastVisibleCol() const;
    // The area cells are painted in: the widget less its scroll bars.
    QRect ClientRect() const;
    // Where the cell lies now (column width x row height), in client coordinates.
    QRect CellRect(int row, int col) const;

    CellPos HitTest(int x, int y) const;
    // Commits the open box and closes it; false when its text was refused (the cell kept its value).
    bool CloseEditors();
    // Runs a context-menu command by its id (the copy, 32951).
    void RunCommand(int id);
    void Copy();
    // The texts the copy puts on the clipboard: tab-separated text and RTF.
    struct CopyTexts {
        QString plain;
        QString rtf;
    };
    CopyTexts BuildCopyTexts() const;

    // The open in-place editors (null when none).
    CeEdit* EditBox() const;
    ECComboBox* DropDown() const;

    static FormattedValue FormatValue(double x, int digits);
    // A cell number: plain decimal with '.' or ',' (and an exponent); anything else,
    // "nan", "inf" and hexadecimal text included, is 0.
    static double ParseNumber(const QString& text);
    // The whole text as a number (decimal point or comma), or nothing: "12abc" and "" are none.
    static std::optional<double> ReadNumber(const QString& text);
    // The judgement of a number typed into a cell of `where` (an element and a field, said first):
    // none, or one `outOfRange` finds a fault with (its text, empty when none), is refused and said.
    static bool JudgeNumber(const QString& where, const QString& typed, std::optional<double> value,
                            const std::function<QString(double)>& outOfRange);

protected:
    virtual void DrawCell(QPainter& painter, const QRect& rect, int row, int col);
    virtual void OnCellChanged(int row, int col, QString& text);
    // A text typed into a text cell, before the cell takes it. Set back to what the cell holds, it is
    // refused (the owner having said why): the cell and its owner's data stay as they were.
    virtual void OnCellTextEntered(int row, int col, QString& text);
    // A text typed into a numeric cell, before the cell takes it (value: the text as a number, if it
    // is one). False keeps what the cell held, the owner having said why; the default takes any text,
    // one that is no number as 0.
    virtual bool AcceptNumber(int row, int col, const QString& typed, std::optional<double> value);
    virtual void OnCellDblClk(int row, int col);
    virtual void OnCellClick(Qt::KeyboardModifiers flags, QPoint point, int row, int col);
    virtual void OnCellChar(int ch, int repeat, int flags);
    virtual void OnRButtonDown(QMouseEvent* event);
    virtual void OnRButtonUp(QMouseEvent* event);
    virtual void OnSelectedChanged(int selectedRow, int selectedCol);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

    // Key logic of the moving keys; then OnCellChar with the key (the old hot-key path).
    void HotKey(int vk);
    void KeyDown(int vk);
    void OpenEditor();
    // False when the box's text was refused: the cell keeps what it held, and so does the box.
    bool CommitEdit();

private:
    CGridCell* Cell(int row, int col);
    const CGridCell* Cell(int row, int col) const;
    void DrawRow(QPainter& painter, int row, int y);
    bool ClickOnFixedCell(int row, int col);
    void ClearSelection();
    void RecolourFixedCells();
    void UpdateScrollBars();
    void ScrollRows(int delta);
    void ScrollCols(int delta);
    void OnVScroll(int value);
    void OnHScroll(int value);
    void CloseScrolledEditors();
    int ColumnX(int col) const;
    int RowY(int row) const;
    void DestroyEditors();
    void ComboSelChanged(int index, const QString& text);
    void FitRowHeight();
    // The width the heading texts of a column need in the grid's font (0 without any).
    int HeadingWidth(int col) const;

    std::vector<std::vector<CGridCell>> m_rows;
    std::vector<quint16> m_colWidths;
    int m_nRowHeight = 18;  // at least kMinRowHeight, more when the font's lines need it
    int m_nTopRow = 0;
    int m_nLeftCol = 0;
    int m_nHOffset = 0;
    int m_nFrozenRows = 1;
    int m_nFrozenCols = 1;
    int m_nFixRows = 0;
    int m_nFixCols = 0;
    int m_SelRow = -1;
    int m_SelCol = -1;
    QRect m_selFrame;
    int m_nRowSelFirst = -1;
    int m_nRowSelLast = -1;
    int m_nColSelFirst = -1;
    int m_nColSelLast = -1;
    int m_nSelectedRow = -1;
    int m_nSelectedCol = -1;
    std::uint32_t m_nCopyRowMask = 0xFFFFFFFFu;
    bool m_bNotify = true;
    bool m_bLayoutDirty = false;
    // Each grid keeps the last size it saw, so a grid resized to another grid's size still
    // recomputes its scroll ranges.
    QSize m_lastSize;
    QString m_sEditStart;
    QPointer<CeEdit> m_pEdit;
    QPointer<ECComboBox> m_pCombo;
    QScrollBar* m_pVScroll = nullptr;
    QScrollBar* m_pHScroll = nullptr;
};
