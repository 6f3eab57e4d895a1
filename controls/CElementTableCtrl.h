#pragma once

#include "controls/CPeriodicTableLayout.h"

#include <QFont>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

class CElementList;
class QScrollBar;

// The periodic table as coloured element cells: the current element (its line markers show in the
// spectrum display), the selection (the element list of the analysis) and marks on the elements with
// a line near the spectrum cursor's energy.
class CElementTableCtrl : public QWidget {
    Q_OBJECT

public:
    explicit CElementTableCtrl(QWidget* parent = nullptr);

    static constexpr int kScrollBarId = 100;
    static constexpr int kPanelRows = 10;
    enum PanelNumber { kIntensity, kConcentration, kError };

    CPeriodicTableLayout& Layout() { return m_layout; }
    // The element list whose records the panel right of the table shows, and whose symbols the
    // selection follows (null: no panel, as in the periodic-table dialog).
    void AttachElementList(const CElementList* list);
    // The panel's scroll bar (control 100), placed from the cell size.
    void CreateScrollBar();
    QScrollBar* PanelScrollBar() const { return m_pScrollBar; }
    int GetFirstPanelRow() const { return m_nFirstRow; }
    void SetFirstPanelRow(int row);
    // A number of the panel in the format its size calls for; an error of 0 or less is "-".
    static QString FormatPanelNumber(double v, PanelNumber kind);
    // The texts of panel row k (0 the header): the six columns.
    QStringList PanelRowTexts(int k) const;
    void SetCellSize(QSize size);
    // The cell size for a table among widgets of the given font: every symbol and panel line whole.
    QSize CellSizeFor(const QFont& text) const;
    // Where a cell's symbol is written, in the cell font.
    QRect SymbolRect(QPoint cell) const;
    const QFont& CellFont() const { return m_cellFont; }
    const QFont& PanelFont() const { return m_panelFont; }
    // 18 cells wide, 9 cells high plus a strip of 60 pixels.
    QSize GetTableSize() const;
    QSize sizeHint() const override { return GetTableSize(); }

    // Symbols of the selected cells in selection order.
    QStringList GetSelectedSymbols() const;
    // Empties the selection, then selects every cell whose symbol is in the list (exact), in table order.
    void SelectSymbols(const QStringList& symbols);
    // Selected symbols in order of atomic number, joined by ";".
    QString GetSelectionText() const;
    void SetSelectionText(const QString& text);
    // Pieces of a ";" text resolved to Z > 1 (at most 200), sorted by Z and joined by ";".
    static QString OrderByAtomicNumber(const QString& text);

    QPoint GetCurrentCell() const { return m_current; }
    int GetCurrentElement() const { return m_nCurrentZ; }
    int GetAnode() const { return m_nAnodeZ; }
    const QList<QPoint>& GetMarks() const { return m_marks; }
    // The tool tip of a cell; empty for empty cells and the four elements past Es.
    QString ToolTipText(QPoint cell) const;
    QString GetToolTip() const { return m_sToolTip; }

    // The handlers of the bus messages the control follows.
    void OnEnergyCursorChanged(std::int32_t nEnergyEv);
    void OnSetCurrentKlmElement(std::int32_t nZ);
    void OnElementListChanged(const QString& symbolText);
    void ReadAnode();

signals:
    // The operator changed the selection: the ordered symbol text for the attached element list.
    void SelectionChanged(const QString& symbolText);
    // Middle button on a cell: the symbol whose line markers the spectrum display adds.
    void MarkersRequested(const QString& symbol);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QPoint CellAt(QPoint pos) const;
    QRect CellRect(QPoint cell) const;
    bool IsSelected(QPoint cell) const { return m_selection.contains(cell); }
    void Toggle(QPoint cell);
    void SelectRange(QPoint from, QPoint to);
    void SetCurrent(QPoint cell);
    void BroadcastCurrent() const;
    void HandOn();
    void DrawCell(QPainter& painter, QPoint cell) const;
    void DrawPanel(QPainter& painter) const;
    // Scroll bar shown only for more than ten records, the first row kept within its range.
    void UpdatePanelScroll();
    QString ListSymbols() const;

    CPeriodicTableLayout m_layout;
    QPoint m_current{0, 0};
    QPoint m_hover{0, 0};
    QList<QPoint> m_selection;
    QList<QPoint> m_marks;
    int m_nCurrentZ = 0;
    int m_nAnodeZ = 0;
    QString m_sToolTip;
    QFont m_cellFont;
    QFont m_panelFont;
    const CElementList* m_pList = nullptr;
    QScrollBar* m_pScrollBar = nullptr;
    int m_nFirstRow = 0;
};
