/*
 * Holds a table of cells, each with lines of text, colours, an edit kind and a numeric value, and
 * paints it as a grid widget. Fixed heading rows and columns and frozen rows and columns are drawn
 * outside the scrolled area, with its own scroll bars whose values count rows and columns.
 * Geometry comes from m_colWidths, m_nRowHeight, m_nTopRow and m_nHOffset; OnVScroll and OnHScroll
 * keep these in step with the bars, and UpdateScrollBars recomputes the bars only while
 * m_bLayoutDirty is set. Keys and clicks move the current cell and open a CeEdit or ECComboBox
 * over it; CommitEdit runs the overridable hooks (AcceptNumber, OnCellTextEntered, OnCellChanged)
 * before storing text through SetTextRC. Copy puts the filled part of the grid on the clipboard as
 * tab-separated text and as an RTF table.
 */
#include "controls/CGrid.h"

#include "controls/CeEdit.h"
#include "controls/ECComboBox.h"
#include "controls/VirtualKey.h"
#include "platform/Cp1251.h"
#include "platform/Prompt.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Background of every cell in the selected row or column; the heading cells of that row or column
// take kHeadingHighlightBk with white text instead.
constexpr ColorRef kHighlightBk = MakeColorRef(180, 205, 255);
constexpr ColorRef kHeadingHighlightBk = MakeColorRef(0, 65, 130);
constexpr ColorRef kWhite = 0xFFFFFF;
// Width given to the five initial columns and to each column that SetColCount adds.
constexpr int kNewColumnWidth = 32;
// Lower bound for FitRowHeight, so a small font never gives rows shorter than this.
constexpr int kMinRowHeight = 18;
// The cell text is drawn 2 pixels down, inside a 1-pixel etched edge at the top and bottom.
constexpr int kRowTextMargin = 4;
// Page steps of the scroll bars, in rows and columns, because the bar values are row and column
// indexes, not pixels.
constexpr int kPageRows = 5;
constexpr int kPageCols = 3;
// Only rows below this can be copied: row r is copied only when bit r of m_nCopyRowMask is set.
constexpr int kCopyRows = 32;

// Cell text inside RTF: the control characters escaped, everything beyond ASCII as the
// CP1251 byte the header announces (\ansicpg1251).
QString RtfEscape(const QString& text)
{
    // The escaping runs over the CP1251 bytes, not over QChars, so the result holds only ASCII
    // characters.
    const std::string bytes = Cp1251::FromUtf8(text.toStdString());
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Backslash and braces are RTF syntax and get a backslash in front: "{a}" becomes "\{a\}".
        if (byte == '\\' || byte == '{' || byte == '}') {
            out += QLatin1Char('\\');
            out += QLatin1Char(c);
        } else if (byte < 0x80) {
            out += QLatin1Char(c);
        } else {
            // A byte of 0x80 or above becomes a hex escape: byte 0xE0 is written as \'e0.
            out += QString::asprintf("\\'%02x", byte);
        }
    }
    return out;
}

// A number as typed: a point or a comma, a leading '+' but never "+-". With `whole` the whole text must
// be the number; without it what follows the number is left unread (the lenient reading of old cells).
std::optional<double> ReadTypedNumber(const QString& text, bool whole)
{
    // std::from_chars skips no whitespace and knows no comma or leading '+', so the text is
    // trimmed, "3,5" becomes "3.5", and a '+' is stepped over here.
    QByteArray bytes = text.trimmed().toLatin1();
    bytes.replace(',', '.');
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // Without this check, "+-5" would lose its '+' and then read as -5.
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return std::nullopt;
    }
    double value = 0.0;
    // The general format takes both fixed and exponent forms ("1e3" gives 1000). Empty text,
    // infinities and NaN are refused; "12abc" gives 12 when `whole` is false and nothing when it
    // is true.
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    if (result.ec != std::errc() || !std::isfinite(value) || (whole && result.ptr != end))
        return std::nullopt;
    return value;
}

} // namespace

CGrid::CGrid(QWidget* parent)
    : QWidget(parent)
{
    // Strong focus lets the arrow keys reach keyPressEvent; the opaque attribute matches
    // paintEvent, which fills the whole widget itself.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The bars start hidden with an empty range and NoFocus, so the keyboard stays on the grid;
    // UpdateScrollBars shows them once the content overflows.
    m_pVScroll = new QScrollBar(Qt::Vertical, this);
    m_pHScroll = new QScrollBar(Qt::Horizontal, this);
    m_pVScroll->setRange(0, 0);
    m_pHScroll->setRange(0, 0);
    m_pVScroll->setPageStep(kPageRows);
    m_pHScroll->setPageStep(kPageCols);
    m_pVScroll->setFocusPolicy(Qt::NoFocus);
    m_pHScroll->setFocusPolicy(Qt::NoFocus);
    m_pVScroll->hide();
    m_pHScroll->hide();
    connect(m_pVScroll, &QScrollBar::valueChanged, this, &CGrid::OnVScroll);
    connect(m_pHScroll, &QScrollBar::valueChanged, this, &CGrid::OnHScroll);
    // The widths are set before SetRowCount, which resizes each new row to GetColCount() cells and
    // marks the layout dirty.
    m_colWidths.assign(5, kNewColumnWidth);
    SetRowCount(55);
    FitRowHeight();
}

void CGrid::FitRowHeight()
{
    // The row height is the font height plus the text margin, at least kMinRowHeight: a font
    // height of 13 gives 17, raised to 18; a height of 16 gives 20.
    m_nRowHeight = std::max(kMinRowHeight, QFontMetrics(font()).height() + kRowTextMargin);
}

void CGrid::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new font changes the row height and the heading widths, so the layout is marked dirty
    // before the bars are recomputed.
    if (event->type() == QEvent::FontChange) {
        FitRowHeight();
        m_bLayoutDirty = true;
        UpdateScrollBars();
        update();
    }
}

CGrid::~CGrid()
{
    // The editors are children and die after this part of the grid: they must not call back.
    if (m_pEdit)
        m_pEdit->SetOwner(nullptr);
    if (m_pCombo)
        m_pCombo->SetOwner(nullptr);
}

CeEdit* CGrid::EditBox() const
{
    return m_pEdit.data();
}

ECComboBox* CGrid::DropDown() const
{
    return m_pCombo.data();
}

// Every RC accessor goes through this bounds check and quietly does nothing, or returns a default,
// for a position outside the grid.
CGridCell* CGrid::Cell(int row, int col)
{
    if (row < 0 || row >= GetRowCount() || col < 0 || col >= GetColCount())
        return nullptr;
    return &m_rows[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

const CGridCell* CGrid::Cell(int row, int col) const
{
    return const_cast<CGrid*>(this)->Cell(row, col);
}

void CGrid::SetRowCount(int n)
{
    // A count of zero or less keeps the current rows; either way, SetColCount gives any new rows
    // the current column count.
    if (n > 0)
        m_rows.resize(static_cast<size_t>(n));
    SetColCount(GetColCount());
}

void CGrid::SetColCount(int n)
{
    // A count of zero or less is ignored. Existing widths are kept, and new columns get
    // kNewColumnWidth.
    if (n <= 0)
        return;
    for (auto& row : m_rows)
        row.resize(static_cast<size_t>(n));
    m_colWidths.resize(static_cast<size_t>(n), kNewColumnWidth);
    m_bLayoutDirty = true;
    UpdateScrollBars();
}

void CGrid::SetColWidth(int col, int width, bool onlyWiden)
{
    if (col < 0 || col >= GetColCount())
        return;
    // With onlyWiden, a narrower width is dropped: at a current width of 40, a request for 30
    // changes nothing.
    if (onlyWiden && width < m_colWidths[static_cast<size_t>(col)])
        return;
    // A column never becomes narrower than its headings; the result is clamped to the quint16
    // range that m_colWidths stores.
    width = std::max(width, HeadingWidth(col));
    m_colWidths[static_cast<size_t>(col)] = static_cast<quint16>(std::clamp(width, 0, 0xFFFF));
    m_bLayoutDirty = true;
    UpdateScrollBars();
}

int CGrid::GetColWidth(int col) const
{
    if (col < 0 || col >= GetColCount())
        return 0;
    return m_colWidths[static_cast<size_t>(col)];
}

void CGrid::SetListRC(int row, int col, const QStringList& lines)
{
    // Only the lines are replaced: unlike SetTextRC, this neither reparses value nor widens a
    // heading column, and selectedLine stays as it was.
    if (CGridCell* cell = Cell(row, col))
        cell->lines = lines;
}

QString CGrid::GetTextRC(int row, int col, int line) const
{
    const CGridCell* cell = Cell(row, col);
    if (!cell)
        return QString();
    // A negative line means the cell's selected line; an index outside the lines gives an empty
    // string.
    const int index = line < 0 ? cell->selectedLine : line;
    if (index < 0 || index >= cell->lines.size())
        return QString();
    return cell->lines[index];
}

void CGrid::SetTextRC(int row, int col, const QString& text, int line)
{
    CGridCell* cell = Cell(row, col);
    if (!cell)
        return;
    const int index = line < 0 ? cell->selectedLine : line;
    // Text only overwrites an existing line and never appends, so a cell with no lines keeps none
    // and its value is untouched.
    if (index < 0 || index >= cell->lines.size())
        return;
    cell->lines[index] = text;
    // The value is reparsed leniently from every stored text, so "12 kg" sets 12 and "abc" sets 0.
    cell->value = ParseNumber(text);
    // A heading cell widens its column to fit its text plus the margin; SetTextRC never narrows
    // the column.
    if (row < m_nFixRows || col < m_nFixCols) {
        const int need = QFontMetrics(font()).horizontalAdvance(cell->Text()) + kRowTextMargin;
        if (need > GetColWidth(col))
            SetColWidth(col, need);
    }
}

// Headings are the grid's captions: their column is never narrower than the widest of them in the
// grid's font, whatever the dpi makes of it.
int CGrid::HeadingWidth(int col) const
{
    const QFontMetrics fm(font());
    int widest = 0;
    // Rows are scanned from the top. In a body column the scan stops at the first non-fixed row,
    // so only heading cells count; in a fixed column every row counts.
    for (int row = 0; row < GetRowCount(); ++row) {
        if (row >= m_nFixRows && col >= m_nFixCols)
            break;
        if (const CGridCell* cell = Cell(row, col))
            widest = std::max(widest, fm.horizontalAdvance(cell->Text()));
    }
    // Headings 30 and 50 pixels wide give 54. With no heading text the result is 0, so the
    // std::max in SetColWidth leaves the width as asked.
    return widest > 0 ? widest + kRowTextMargin : 0;
}

void CGrid::SetSelLineRC(int row, int col, int line)
{
    CGridCell* cell = Cell(row, col);
    // A line outside the cell's lines is ignored, and the previous selection stays.
    if (cell && line >= 0 && line < cell->lines.size())
        cell->selectedLine = line;
}

int CGrid::GetSelLineRC(int row, int col) const
{
    const CGridCell* cell = Cell(row, col);
    return cell ? cell->selectedLine : -1;
}

void CGrid::SetBkColorRC(int row, int col, ColorRef colour)
{
    if (CGridCell* cell = Cell(row, col))
        cell->bkColor = colour;
}

void CGrid::SetTextColorRC(int row, int col, ColorRef colour)
{
    if (CGridCell* cell = Cell(row, col))
        cell->textColor = colour;
}

ColorRef CGrid::GetBkColorRC(int row, int col) const
{
    const CGridCell* cell = Cell(row, col);
    return cell ? cell->bkColor : 0;
}

ColorRef CGrid::GetTextColorRC(int row, int col) const
{
    const CGridCell* cell = Cell(row, col);
    return cell ? cell->textColor : 0;
}

void CGrid::SetEditTypeRC(int row, int col, int kind)
{
    // OpenEditor reads this kind: kEditBox opens a line edit, kDropDown opens a combo box, and any
    // other value opens no box.
    if (CGridCell* cell = Cell(row, col))
        cell->editKind = kind;
}

int CGrid::GetEditTypeRC(int row, int col) const
{
    const CGridCell* cell = Cell(row, col);
    return cell ? cell->editKind : 0;
}

void CGrid::SetValueRC(int row, int col, int digits, double value)
{
    CGridCell* cell = Cell(row, col);
    if (!cell)
        return;
    // The cell is marked numeric, so GetValueRC returns the stored value and CommitEdit will check
    // and reformat typed text.
    cell->numeric = true;
    cell->value = value;
    const FormattedValue formatted = FormatValue(value, digits);
    cell->format = formatted.format;
    // SetTextRC reparses the value from the formatted text, so the stored value ends up as the
    // rounded number that is shown. If the selected line does not exist, the text is dropped but
    // the exact value and the format stay.
    SetTextRC(row, col, formatted.text, -1);
}

double CGrid::GetValueRC(int row, int col) const
{
    const CGridCell* cell = Cell(row, col);
    if (!cell)
        return 0.0;
    // Non-numeric cells are read from their shown text, giving 0 when no number starts it.
    return cell->numeric ? cell->value : ParseNumber(cell->Text());
}

void CGrid::SetNFrozenRow(int n)
{
    // Frozen rows are drawn at the top whatever the vertical scroll; a count above the row count
    // is ignored.
    if (n < 0 || n > GetRowCount())
        return;
    m_nFrozenRows = n;
    update();
}

void CGrid::SetNFrozenCol(int n)
{
    if (n < 0 || n > GetColCount())
        return;
    m_nFrozenCols = n;
    // m_nHOffset sums the widths that follow the frozen columns, so it is recomputed through
    // OnHScroll.
    OnHScroll(m_pHScroll->value());
}

void CGrid::SetNFixRow(int n)
{
    if (n < 0 || n > GetRowCount())
        return;
    m_nFixRows = n;
    // Recolouring overwrites every cell's background, including colours set earlier with
    // SetBkColorRC.
    RecolourFixedCells();
}

void CGrid::SetNFixCol(int n)
{
    if (n < 0 || n > GetColCount())
        return;
    m_nFixCols = n;
    RecolourFixedCells();
}

void CGrid::RecolourFixedCells()
{
    const ColorRef face = FromQColor(palette().color(QPalette::Button));
    // Cells in a fixed row or column take the palette's button colour, and all other cells become
    // white.
    for (int r = 0; r < GetRowCount(); ++r)
        for (int c = 0; c < GetColCount(); ++c)
            Cell(r, c)->bkColor = (r < m_nFixRows || c < m_nFixCols) ? face : kWhite;
    update();
}

// Only a heading click inside these ranges selects a row or column, and DrawCell highlights only
// while one of the two last values is zero or more.
void CGrid::SetRowSelectRange(int first, int last)
{
    m_nRowSelFirst = first;
    m_nRowSelLast = last;
}

void CGrid::SetColSelectRange(int first, int last)
{
    m_nColSelFirst = first;
    m_nColSelLast = last;
}

void CGrid::SetSelectedRow(int row)
{
    m_nSelectedRow = row;
    update();
}

void CGrid::SetSelectedCol(int col)
{
    m_nSelectedCol = col;
    update();
}

// ---- geometry ----------------------------------------------------------------------------

QRect CGrid::ClientRect() const
{
    // isVisibleTo(this) checks the bar's own visibility flag, so the area is correct even while
    // the grid itself is hidden.
    const int w = width() - (m_pVScroll->isVisibleTo(this) ? m_pVScroll->sizeHint().width() : 0);
    const int h = height() - (m_pHScroll->isVisibleTo(this) ? m_pHScroll->sizeHint().height() : 0);
    return QRect(0, 0, std::max(w, 0), std::max(h, 0));
}

int CGrid::ColumnX(int col) const
{
    int x = 0;
    for (int c = 0; c < col && c < GetColCount(); ++c)
        x += m_colWidths[static_cast<size_t>(c)];
    // Frozen columns ignore the scroll. With widths 40, 50, 60, one frozen column and an offset of
    // 50, column 2 lies at 90 - 50 = 40.
    return col < m_nFrozenCols ? x : x - m_nHOffset;
}

int CGrid::RowY(int row) const
{
    // Scrolled row m_nTopRow + i sits at i row heights, the same slot as frozen row i, which
    // paintEvent draws over it afterwards.
    return row < m_nFrozenRows ? m_nRowHeight * row : m_nRowHeight * (row - m_nTopRow);
}

QRect CGrid::CellRect(int row, int col) const
{
    return QRect(ColumnX(col), RowY(row), GetColWidth(col), m_nRowHeight);
}

int CGrid::GetLastVisibleRow() const
{
    // Whole rows that fit, plus the top row, used as an exclusive bound: a height of 100, rows of
    // 20 and top row 3 give 8.
    return ClientRect().height() / m_nRowHeight + m_nTopRow;
}

int CGrid::GetLastVisibleCol() const
{
    const int clientWidth = ClientRect().width();
    // Every column width is summed starting from -m_nHOffset, and the first column whose right
    // edge passes the client width is returned.
    int x = -m_nHOffset;
    for (int c = 0; c < GetColCount(); ++c) {
        x += m_colWidths[static_cast<size_t>(c)];
        if (x > clientWidth)
            return c;
    }
    return GetColCount();
}

CGrid::CellPos CGrid::HitTest(int x, int y) const
{
    CellPos pos;
    if (y >= 0) {
        // A visual row inside the frozen band is that row itself; below it, the scroll adds
        // m_nTopRow. A row past the visible or existing rows leaves pos.row as CellPos sets it.
        const int visual = y / m_nRowHeight;
        const int row = visual >= m_nFrozenRows ? visual + m_nTopRow : visual;
        if (row < GetLastVisibleRow() && row < GetRowCount())
            pos.row = row;
    }
    // Frozen columns are tried first, without the scroll, because they are painted over the
    // scrolled columns at the left.
    int right = 0;
    for (int c = 0; c < m_nFrozenCols; ++c) {
        right += m_colWidths[static_cast<size_t>(c)];
        if (right > x) {
            pos.col = c;
            return pos;
        }
    }
    right = -m_nHOffset;
    for (int c = 0; c < GetColCount(); ++c) {
        right += m_colWidths[static_cast<size_t>(c)];
        if (right > x) {
            pos.col = c;
            return pos;
        }
    }
    return pos;
}

// ---- painting ----------------------------------------------------------------------------

void CGrid::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = ClientRect();
    // The whole widget is filled and painting is clipped to the client area, so cells never draw
    // under the scroll bars.
    painter.fillRect(rect(), Qt::white);
    painter.setClipRect(client);
    // The loop stops at GetRowCount() visible slots, not at the last row, so m_nTopRow + i can
    // pass the end; DrawRow paints that slot in button colour.
    const int visibleRows = client.height() / m_nRowHeight;
    for (int i = 0; i < visibleRows && i < GetRowCount(); ++i)
        DrawRow(painter, m_nTopRow + i, i * m_nRowHeight);
    // Frozen rows are painted last, over the scrolled rows that share their slots.
    for (int r = 0; r < m_nFrozenRows; ++r)
        DrawRow(painter, r, r * m_nRowHeight);
}

void CGrid::DrawRow(QPainter& painter, int row, int y)
{
    const QRect client = ClientRect();
    // A row past the end is filled two rows high in button colour, to cover the space below the
    // grid.
    if (row >= GetRowCount()) {
        painter.fillRect(QRect(client.x(), y, client.width(), 2 * m_nRowHeight),
                         palette().color(QPalette::Button));
        return;
    }
    // Scrolled columns go first, skipping frozen ones and those wholly left of 0, and stop after
    // the one that crosses the right edge.
    int x = -m_nHOffset;
    for (int c = 0; c < GetColCount(); ++c) {
        const int w = m_colWidths[static_cast<size_t>(c)];
        if (c >= m_nFrozenCols && x + w > 0)
            DrawCell(painter, QRect(x, y, w, m_nRowHeight), row, c);
        x += w;
        if (x > client.width())
            break;
    }
    // Frozen columns are drawn from the left edge over any scrolled columns that slid beneath
    // them.
    x = client.x();
    for (int c = 0; c < m_nFrozenCols && c < GetColCount(); ++c) {
        const int w = m_colWidths[static_cast<size_t>(c)];
        DrawCell(painter, QRect(x, y, w, m_nRowHeight), row, c);
        x += w;
    }
    // The selection frame is drawn again with each row, so a row painted after the selected cell
    // cannot cover it.
    if (!m_selFrame.isEmpty()) {
        painter.save();
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_selFrame.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void CGrid::DrawCell(QPainter& painter, const QRect& rect, int row, int col)
{
    const CGridCell* cell = Cell(row, col);
    if (!cell)
        return;
    ColorRef bk = cell->bkColor;
    ColorRef fg = cell->textColor;
    // Highlighting needs both a selectable range set by the owner and a selected row or column.
    const bool rangeSet = m_nRowSelLast >= 0 || m_nColSelLast >= 0;
    if (rangeSet && (m_nSelectedRow >= 0 || m_nSelectedCol >= 0)) {
        if (row == m_nSelectedRow || col == m_nSelectedCol)
            bk = kHighlightBk;
        if ((row < m_nFixRows && col == m_nSelectedCol) || (col < m_nFixCols && row == m_nSelectedRow)) {
            bk = kHeadingHighlightBk;
            fg = kWhite;
        }
    }
    // The fill reaches one pixel beyond each side, so neighbouring cells overlap at their shared
    // edges.
    const QRect outer = rect.adjusted(-1, -1, 1, 1);
    painter.fillRect(outer, ToQColor(bk));
    // A changed frame asks for one more paint, in which rows drawn before the selected cell also
    // get the frame.
    if (row == m_SelRow && col == m_SelCol) {
        const QRect frame = outer.adjusted(-1, -1, 0, 0);
        if (frame != m_selFrame) {
            m_selFrame = frame;
            update();
        }
    }
    // Etched edge: a sunken outer line and a raised inner one.
    const QColor shadow(0x80, 0x80, 0x80);
    // l, t, r, b are the inclusive edge coordinates of the cell.
    const int l = rect.x(), t = rect.y(), r = rect.x() + rect.width() - 1, b = rect.y() + rect.height() - 1;
    painter.setPen(shadow);
    painter.drawLine(l, t, r - 1, t);
    painter.drawLine(l, t, l, b - 1);
    painter.drawLine(l + 1, b - 1, r - 1, b - 1);
    painter.drawLine(r - 1, t + 1, r - 1, b - 1);
    painter.setPen(Qt::white);
    painter.drawLine(l + 1, t + 1, r - 2, t + 1);
    painter.drawLine(l + 1, t + 1, l + 1, b - 2);
    painter.drawLine(l, b, r, b);
    painter.drawLine(r, t, r, b);
    painter.setPen(ToQColor(fg));
    painter.drawText(rect.adjusted(0, 2, 0, 0), Qt::AlignCenter | Qt::TextSingleLine, cell->Text());
    painter.setPen(shadow);
    painter.drawPoint(l, b);
    painter.drawPoint(r, t);
    painter.drawPoint(r, b - 1);
    painter.drawPoint(r - 1, b);
}

// ---- scrolling ---------------------------------------------------------------------------

void CGrid::UpdateScrollBars()
{
    // Callers set m_bLayoutDirty first; without it, a call changes nothing.
    if (!m_bLayoutDirty)
        return;
    m_bLayoutDirty = false;
    const int barWidth = m_pVScroll->sizeHint().width();
    const int barHeight = m_pHScroll->sizeHint().height();
    // These are rows beyond those that fit: 55 rows, a height of 400 and rows of 20 give 35.
    auto verticalMax = [&](int clientHeight) { return GetRowCount() - clientHeight / m_nRowHeight; };
    // These are the columns from the first one that overflows: five widths of 32 in 100 pixels
    // overflow at column 3 (128), giving 5 - 3 = 2.
    auto horizontalMax = [&](int clientWidth) {
        int sum = 0;
        for (int c = 0; c < GetColCount(); ++c) {
            sum += m_colWidths[static_cast<size_t>(c)];
            if (sum > clientWidth)
                return GetColCount() - c;
        }
        return 0;
    };
    // Showing one bar narrows the client area for the other.
    int vMax = verticalMax(height());
    int hMax = horizontalMax(width() - (vMax > 0 ? barWidth : 0));
    vMax = verticalMax(height() - (hMax > 0 ? barHeight : 0));
    hMax = horizontalMax(width() - (vMax > 0 ? barWidth : 0));

    // A bar shows only when its maximum is positive, and each bar's length leaves room for the
    // other.
    const bool vShow = vMax > 0;
    const bool hShow = hMax > 0;
    m_pVScroll->setVisible(vShow);
    m_pHScroll->setVisible(hShow);
    m_pVScroll->setGeometry(width() - barWidth, 0, barWidth, height() - (hShow ? barHeight : 0));
    m_pHScroll->setGeometry(0, height() - barHeight, width() - (vShow ? barWidth : 0), barHeight);
    m_pVScroll->setRange(0, std::max(vMax, 0));
    m_pHScroll->setRange(0, std::max(hMax, 0));
    // Re-applying the current values, which setRange may have clamped, recomputes m_nTopRow and
    // m_nHOffset.
    OnVScroll(m_pVScroll->value());
    OnHScroll(m_pHScroll->value());
    update();
}

void CGrid::OnVScroll(int value)
{
    // Editors close only when the top row really changes, so a repeated value keeps an open box.
    const bool moved = value != m_nTopRow;
    m_nTopRow = value;
    if (moved)
        CloseScrolledEditors();
    update();
}

void CGrid::OnHScroll(int value)
{
    const bool moved = value != m_nLeftCol;
    m_nLeftCol = value;
    // The offset is the total width of the m_nLeftCol columns after the frozen ones: one frozen
    // column, left column 2 and widths 40, 50, 60, 70 give 110.
    m_nHOffset = 0;
    for (int c = m_nFrozenCols; c < m_nFrozenCols + m_nLeftCol && c < GetColCount(); ++c)
        m_nHOffset += m_colWidths[static_cast<size_t>(c)];
    if (moved)
        CloseScrolledEditors();
    update();
}

// An open box stands where its cell stood: left there after the cells moved under it (the scroll
// bar, the wheel over it), it would cover another cell and take what is typed for its own, hidden
// one. Its cell takes what it holds, as on a move of the selection.
void CGrid::CloseScrolledEditors()
{
    if (m_pEdit || m_pCombo)
        CloseEditors();
}

void CGrid::ScrollRows(int delta)
{
    // setValue clamps to the range and emits valueChanged only on a change; the direct call covers
    // the unchanged case.
    m_pVScroll->setValue(m_pVScroll->value() + delta);
    OnVScroll(m_pVScroll->value());
}

void CGrid::ScrollCols(int delta)
{
    m_pHScroll->setValue(m_pHScroll->value() + delta);
    OnHScroll(m_pHScroll->value());
}

void CGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize to the same size is ignored; otherwise open boxes close, because their cells move.
    if (size() == m_lastSize)
        return;
    m_lastSize = size();
    CloseEditors();
    m_bLayoutDirty = true;
    UpdateScrollBars();
}

// ---- keys --------------------------------------------------------------------------------

void CGrid::keyPressEvent(QKeyEvent* event)
{
    const int vk = VirtualKeyFromQt(event->key());
    // Up, Down, Escape and Return go through HotKey, so both navigation and OnCellChar see them;
    // Left and Right only move.
    switch (vk) {
    case VK_DOWN:
    case VK_UP:
    case VK_ESCAPE:
    case VK_RETURN:
        HotKey(vk);
        return;
    case VK_LEFT:
    case VK_RIGHT:
        KeyDown(vk);
        return;
    default:
        break;
    }
    // Other keys that carry text reach OnCellChar with their first character; keys with no text go
    // to QWidget.
    if (!event->text().isEmpty()) {
        OnCellChar(event->text().at(0).unicode(), 1, 0);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CGrid::HotKey(int vk)
{
    // The move runs first, so OnCellChar sees the new current cell and any editor opened there.
    KeyDown(vk);
    OnCellChar(vk, 1, 0);
}

void CGrid::KeyDown(int vk)
{
    // A refused text keeps the operator on its cell, the box open, to type it again.
    if (vk != VK_ESCAPE && !CommitEdit()) {
        if (CeEdit* edit = m_pEdit.data()) {
            edit->setFocus();
            edit->selectAll();
        }
        return;
    }
    switch (vk) {
    case VK_RETURN:
    case VK_RIGHT:
        CloseEditors();
        ++m_SelCol;
        break;
    case VK_LEFT:
        CloseEditors();
        --m_SelCol;
        break;
    case VK_UP:
        CloseEditors();
        --m_SelRow;
        break;
    case VK_DOWN:
        CloseEditors();
        ++m_SelRow;
        break;
    // Escape commits nothing: the box gets back the text it opened with, and the selection stays.
    case VK_ESCAPE:
        if (m_pEdit)
            m_pEdit->setText(m_sEditStart);
        return;
    default:
        return;
    }
    const int lastCol = GetColCount() - 1;
    // A column below 0 or past the last one becomes the last: Left from column 0 jumps to the last
    // column, and Right at the end stays there.
    if (m_SelCol < 0 || m_SelCol > lastCol)
        m_SelCol = lastCol;
    // Scrolling moves one step for each leaving direction, which is enough because each key moves
    // the selection by one cell.
    if (m_SelRow < m_nTopRow + m_nFrozenRows)
        ScrollRows(-1);
    if (m_SelRow >= GetLastVisibleRow())
        ScrollRows(1);
    if (m_SelCol < m_nLeftCol + m_nFrozenCols)
        ScrollCols(-1);
    if (m_SelCol >= GetLastVisibleCol())
        ScrollCols(1);
    // The selection cannot land on a heading: with one fixed column, Left from column 1 gives 0,
    // which is then raised back to 1.
    m_SelRow = std::clamp(m_SelRow, 0, GetRowCount() - 1);
    m_SelRow = std::max(m_SelRow, m_nFixRows);
    m_SelCol = std::max(m_SelCol, m_nFixCols);
    OpenEditor();
    update();
}

// ---- mouse -------------------------------------------------------------------------------

void CGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        OnRButtonDown(event);
    else
        QWidget::mousePressEvent(event);
}

void CGrid::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        OnRButtonUp(event);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The selection follows the left button's release; the open box is committed and closed first.
    CloseEditors();
    const QPoint p = event->position().toPoint();
    const CellPos hit = HitTest(p.x(), p.y());
    m_SelRow = hit.row;
    m_SelCol = hit.col;
    // A heading click changes the row or column selection and opens no box; a body cell opens its
    // editor.
    if (!ClickOnFixedCell(m_SelRow, m_SelCol))
        OpenEditor();
    update();
}

void CGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    const CellPos hit = HitTest(p.x(), p.y());
    OnCellDblClk(hit.row, hit.col);
}

bool CGrid::ClickOnFixedCell(int row, int col)
{
    // The corner cell clears both selections. Clicking a heading in the allowed range toggles that
    // row or column (a second click clears it) and notifies OnSelectedChanged; outside the range,
    // it only clears that direction.
    if (row < m_nFixRows && col < m_nFixCols) {
        m_nSelectedRow = -1;
        m_nSelectedCol = -1;
    } else if (row < m_nFixRows) {
        if (col >= m_nColSelFirst && col <= m_nColSelLast) {
            m_nSelectedCol = m_nSelectedCol == col ? -1 : col;
            m_nSelectedRow = -1;
            OnSelectedChanged(m_nSelectedRow, m_nSelectedCol);
        } else {
            m_nSelectedCol = -1;
        }
    } else if (col < m_nFixCols) {
        if (row >= m_nRowSelFirst && row <= m_nRowSelLast) {
            m_nSelectedRow = m_nSelectedRow == row ? -1 : row;
            m_nSelectedCol = -1;
            OnSelectedChanged(m_nSelectedRow, m_nSelectedCol);
        } else {
            m_nSelectedRow = -1;
        }
    } else {
        return false;
    }
    // Any heading click also drops the current cell, which is why the method returns true.
    ClearSelection();
    return true;
}

void CGrid::ClearSelection()
{
    m_SelRow = -1;
    m_SelCol = -1;
    // With an empty frame, DrawRow stops drawing the selection frame.
    m_selFrame = QRect();
    update();
}

void CGrid::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copy = menu.addAction(QStringLiteral("Копировать"));
    // The command id rides on the action, so RunCommand can dispatch it once the menu returns.
    copy->setData(kCopyCommand);
    if (QAction* chosen = menu.exec(event->globalPos()))
        RunCommand(chosen->data().toInt());
}

void CGrid::RunCommand(int id)
{
    if (id == kCopyCommand)
        Copy();
}

// ---- in-place editing --------------------------------------------------------------------

void CGrid::OpenEditor()
{
    CloseEditors();
    // The earlier box is committed and destroyed first. A cell with no editor kind gets the focus
    // back on the grid.
    const int kind = GetEditTypeRC(m_SelRow, m_SelCol);
    if (kind != CGridCell::kEditBox && kind != CGridCell::kDropDown) {
        setFocus();
        return;
    }
    const QRect cellRect = CellRect(m_SelRow, m_SelCol);
    if (kind == CGridCell::kEditBox) {
        auto* edit = new CeEdit(this);
        edit->setObjectName(QStringLiteral("CeEdit%1").arg(kEditBoxId));
        // The box sits one pixel inside the cell, so the cell's etched edge stays visible.
        edit->setGeometry(cellRect.adjusted(1, 1, -1, -1));
        edit->setAlignment(Qt::AlignCenter);
        edit->setFrame(false);
        edit->setFont(font());
        // The opening text is kept for Escape and for CommitEdit's check for unchanged text.
        m_sEditStart = GetTextRC(m_SelRow, m_SelCol);
        edit->SetOwner(this);
        edit->setText(m_sEditStart);
        m_pEdit = edit;
        edit->show();
        edit->setFocus();
        edit->selectAll();
        return;
    }
    auto* combo = new ECComboBox(this);
    combo->setObjectName(QStringLiteral("ECComboBox%1").arg(kDropDownId));
    combo->setFont(font());
    combo->setMaxVisibleItems(5);
    combo->setGeometry(cellRect.x(), cellRect.y(), cellRect.width(), m_nRowHeight);
    combo->SetOwner(this);
    const CGridCell* cell = Cell(m_SelRow, m_SelCol);
    {
        // Filling the items and setting the first index emit no combo signals.
        const QSignalBlocker quiet(combo);
        // Items are the cell's lines up to the first empty one, and a selected line past them
        // leaves no item current.
        for (const QString& line : cell->lines) {
            if (line.isEmpty())
                break;
            combo->addItem(line);
        }
        combo->setCurrentIndex(cell->selectedLine < combo->count() ? cell->selectedLine : -1);
    }
    combo->SetRestoreIndex(cell->selectedLine);
    m_pCombo = combo;
    combo->show();
    combo->setFocus();
}

bool CGrid::CloseEditors()
{
    // The boxes are destroyed even when the commit is refused; KeyDown checks CommitEdit first to
    // keep a refused box open.
    const bool taken = CommitEdit();
    DestroyEditors();
    return taken;
}

void CGrid::DestroyEditors()
{
    bool hadFocus = false;
    if (CeEdit* edit = m_pEdit.data()) {
        // The pointer is cleared before hiding, so code reached during hide or focus-out finds no
        // open box.
        m_pEdit = nullptr;
        hadFocus = edit->hasFocus();
        edit->SetOwner(nullptr); // its focus-out must not ask for another commit
        edit->hide();
        // deleteLater defers the deletion to the event loop.
        edit->deleteLater();
    }
    if (ECComboBox* combo = m_pCombo.data()) {
        m_pCombo = nullptr;
        hadFocus = hadFocus || combo->hasFocus();
        combo->SetOwner(nullptr);
        if (combo->IsDropped())
            combo->hidePopup();
        combo->hide();
        combo->deleteLater();
    }
    // The grid takes the focus back only when one of the boxes had it.
    if (hadFocus)
        setFocus();
}

bool CGrid::CommitEdit()
{
    if (CeEdit* edit = m_pEdit.data()) {
        QString text = edit->text();
        // Unchanged text counts as taken and calls no hook.
        if (!edit->isModified() || text == m_sEditStart)
            return true;
        // Taken now: a hook's message takes the focus, and the box's focus loss then finds nothing new
        // to commit (one message, not two).
        m_sEditStart = text;
        edit->setModified(false);
        const QString held = GetTextRC(m_SelRow, m_SelCol);
        // A hook may close the box; the guarded pointer lets refuse skip restoring text into a box
        // that has gone.
        const QPointer<CeEdit> box = edit;
        const auto refuse = [&] {
            m_sEditStart = held;
            if (box && m_pEdit == box)
                box->setText(held);
            return false;
        };
        if (CGridCell* cell = Cell(m_SelRow, m_SelCol); cell && cell->numeric) {
            // AcceptNumber gets the strict reading, which is empty when anything follows the
            // number, while the stored value uses the lenient one.
            if (!AcceptNumber(m_SelRow, m_SelCol, text, ReadNumber(text)))
                return refuse();
            const double value = ParseNumber(text);
            // Accepted numbers are reformatted with 10 digits, and that formatted text is what the
            // hooks see and what the cell stores.
            const FormattedValue formatted = FormatValue(value, 10);
            cell->value = value;
            cell->format = formatted.format;
            text = formatted.text;
        }
        const QString typed = text;
        // The hook may rewrite the text it is passed; its result is what gets stored.
        OnCellTextEntered(m_SelRow, m_SelCol, text);
        // Taken back as the cell showed it, the owner's data would take the shown (rounded) value.
        if (text != typed && text == held)
            return refuse();
        // SetTextRC reparses the value from the final text, overwriting the value set just above.
        SetTextRC(m_SelRow, m_SelCol, text, -1);
        // The box stays open after a focus loss; what it holds now is stored, so a later
        // commit of the same box stores nothing and calls no hook a second time.
        m_sEditStart = edit->text();
        edit->setModified(false);
        // m_bNotify is false while OnCellChanged runs, so a commit started from inside the hook
        // stores its text but sends no second notice.
        if (m_bNotify) {
            m_bNotify = false;
            OnCellChanged(m_SelRow, m_SelCol, text);
            m_bNotify = true;
        }
        update();
        return true;
    }
    if (ECComboBox* combo = m_pCombo.data()) {
        // A combo box stores its current index as the cell's selected line.
        SetSelLineRC(m_SelRow, m_SelCol, combo->currentIndex());
        combo->setFocus();
    }
    return true;
}

void CGrid::ComboSelChanged(int index, const QString& text)
{
    SetSelLineRC(m_SelRow, m_SelCol, index);
    // A copy is passed, so whatever the hook does to the text is dropped.
    QString changed = text;
    OnCellChanged(m_SelRow, m_SelCol, changed);
    update();
}

// ---- hooks -------------------------------------------------------------------------------

void CGrid::OnCellChanged(int, int, QString&) {}
// The base hooks do nothing: every number is accepted, and right-button events go to QWidget.
void CGrid::OnCellTextEntered(int, int, QString&) {}
bool CGrid::AcceptNumber(int, int, const QString&, std::optional<double>)
{
    return true;
}
void CGrid::OnCellDblClk(int, int) {}
void CGrid::OnCellClick(Qt::KeyboardModifiers, QPoint, int, int) {}
void CGrid::OnCellChar(int, int, int) {}
void CGrid::OnRButtonDown(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
}
void CGrid::OnRButtonUp(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
}
void CGrid::OnSelectedChanged(int, int) {}

// ---- numbers -----------------------------------------------------------------------------

CGrid::FormattedValue CGrid::FormatValue(double x, int digits)
{
    FormattedValue out;
    const double a = std::fabs(x);
    // Zero digits prints no decimals, e.g. 3.7 gives "4".
    if (digits == 0) {
        out.format = QStringLiteral("%.0f");
        out.text = QString::asprintf("%0.f", x);
        return out;
    }
    // Magnitudes below 1e-100 print as zero with `digits` decimals, without a sign: 3 digits give
    // "0.000".
    if (a < 1e-100) {
        out.format = QString::asprintf("%%.%df", digits);
        out.text = QString::asprintf(out.format.toLatin1().constData(), 0.0);
        return out;
    }
    double v = a * std::pow(10.0, digits);
    int k = digits;
    // While the scaled value is at most 1, a decimal is added, up to five in all when digits is
    // below 5.
    for (int i = 0; i < 5 - digits && v <= 1; ++i) {
        v *= 10;
        ++k;
    }
    const double w = std::floor(v);
    const double f = v - w;
    // A value still below 1 after scaling is printed in exponent form: 1e-9 with 2 digits gives
    // "1.00e-09".
    if (w == 0) {
        out.format = QString::asprintf("%%.%de", digits);
    } else {
        // The fraction's share of the scaled value, in thousandths, adds log10 of itself in
        // decimals: 0.0123 with 2 digits gives v = 1.23, share about 187, so k = 4 and the text is
        // "0.0123".
        const double share = (f / v) / 0.001;
        if (share > 1)
            k += static_cast<int>(std::log10(share));
        out.format = QString::asprintf("%%.%df", k);
    }
    out.text = QString::asprintf(out.format.toLatin1().constData(), x);
    return out;
}

std::optional<double> CGrid::ReadNumber(const QString& text)
{
    return ReadTypedNumber(text, true);
}

bool CGrid::JudgeNumber(const QString& where, const QString& typed, std::optional<double> value,
                        const std::function<QString(double)>& outOfRange)
{
    // Empty means no number was read, which gives a not-a-number refusal; otherwise outOfRange
    // judges the value, and an empty string from it means accepted.
    const QString refusal = value ? outOfRange(*value) : QStringLiteral("\"%1\" не число").arg(typed.trimmed());
    if (refusal.isEmpty())
        return true;
    // The refusal is shown as an error prefixed with `where`, and the caller gets false.
    Prompt::Error((where + QStringLiteral(": ") + refusal + QStringLiteral(". Значение не принято.")).toStdString());
    return false;
}

double CGrid::ParseNumber(const QString& text)
{
    return ReadTypedNumber(text, false).value_or(0.0);
}

// ---- clipboard ---------------------------------------------------------------------------

CGrid::CopyTexts CGrid::BuildCopyTexts() const
{
    // Only the block up to the last row that has text, and to the widest column that has text in
    // any row, is copied. An empty grid gives empty plain text and an RTF header with no rows.
    int lastRow = -1;
    int lastCol = -1;
    for (int r = 0; r < GetRowCount(); ++r)
        for (int c = 0; c < GetColCount(); ++c)
            if (!GetTextRC(r, c).isEmpty()) {
                lastRow = r;
                lastCol = std::max(lastCol, c);
            }
    // Each row starts with this prefix; its \cellx boundaries are running sums of the column
    // widths times 10, so widths 32 and 40 give 320 and 720.
    QString prefix = QStringLiteral("\\trowd \\trgaph30\\trleft-30\\trrh262\\intbl \\qr \\f0\\fs20 ");
    int right = 0;
    for (int c = 0; c <= lastCol; ++c) {
        right += GetColWidth(c) * 10;
        prefix += QStringLiteral("\\cellx") + QString::number(right);
    }
    CopyTexts out;
    out.rtf = QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\par ");
    for (int r = 0; r <= lastRow; ++r) {
        // Rows at or past kCopyRows, or whose mask bit is clear, are left out of both texts.
        if (r >= kCopyRows || ((m_nCopyRowMask >> r) & 1u) == 0)
            continue;
        out.rtf += prefix;
        for (int c = 0; c <= lastCol; ++c) {
            const QString text = GetTextRC(r, c);
            out.rtf += QStringLiteral("\\gr ") + RtfEscape(text) + QStringLiteral("\\cell ");
            out.plain += text;
            if (c != lastCol)
                out.plain += QLatin1Char('\t');
        }
        out.rtf += QStringLiteral("\\intbl \\row");
        if (r != lastRow)
            out.plain += QStringLiteral("\r\n");
    }
    out.rtf += QLatin1Char('}');
    // The user's decimal separator in the copied text only; the process locale is left alone.
    const QString separator = QLocale::system().decimalPoint();
    // Every '.' is replaced, in all text and not only in numbers, and the RTF gets the separator
    // in escaped form.
    out.plain.replace(QLatin1Char('.'), separator);
    out.rtf.replace(QLatin1Char('.'), RtfEscape(separator));
    return out;
}

void CGrid::Copy()
{
    const CopyTexts texts = BuildCopyTexts();
    // RtfEscape and the ASCII literals leave the RTF text in ASCII, so toLatin1 keeps it intact;
    // the clipboard takes ownership of the QMimeData.
    auto* data = new QMimeData;
    data->setText(texts.plain);
    data->setData(QStringLiteral("text/rtf"), texts.rtf.toLatin1());
    QApplication::clipboard()->setMimeData(data);
}
