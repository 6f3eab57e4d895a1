#include "controls/CElementTableCtrl.h"

#include "controls/CElementList.h"
#include "controls/CElementReference.h"
#include "controls/VirtualKey.h"
#include "exchange/CFileArray.h"
#include "exchange/CPostOffice.h"
#include "exchange/CTubeItem.h"
#include "exchange/MessageTable.h"
#include "physics/CElement.h"
#include "platform/bus/BusReceivers.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kStripHeight = 60;
// The symbol keeps clear of the cell's white frame and the current cell's red one inside it.
constexpr int kSymbolMargin = 2;
constexpr int kMaxPieces = 200;
constexpr int kLastZ = 99;

int ZOfSymbol(const QString& symbol)
{
    CElement element;
    return element.InitializeBySymbol(symbol.toStdString()) ? element.Number() : 0;
}

}  // namespace

CElementTableCtrl::CElementTableCtrl(QWidget* parent) : QWidget(parent)
{
    // The symbols a quarter larger than the text around them, to be read from a step away.
    m_cellFont = font();
    m_cellFont.setPointSizeF(m_cellFont.pointSizeF() * 1.25);
    m_cellFont.setWeight(QFont::Bold);
    m_panelFont = QFont(QStringLiteral("Arial"));
    m_panelFont.setPointSizeF(8.5);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    ReadAnode();

    BusReceivers::Handle(this, tqEnergyCursorChangedMsg, [this](std::int32_t w, std::int32_t) {
        OnEnergyCursorChanged(w);
        return 0;
    });
    BusReceivers::Handle(this, tqSetCurrentKLMElementMsg, [this](std::int32_t w, std::int32_t) {
        OnSetCurrentKlmElement(w);
        return 0;
    });
    // Without an attached element list the text is empty, so these empty the selection.
    BusReceivers::Handle(this, tqShellElementListChangedMsg, [this](std::int32_t, std::int32_t) {
        OnElementListChanged(ListSymbols());
        return 0;
    });
    BusReceivers::Handle(this, tqEspRoiDeleteMsg, [this](std::int32_t, std::int32_t) {
        OnElementListChanged(ListSymbols());
        return 0;
    });
    BusReceivers::Handle(this, tqChangedDeviceConfigurationMsg, [this](std::int32_t, std::int32_t) {
        ReadAnode();
        return 0;
    });
}

void CElementTableCtrl::SetCellSize(QSize size)
{
    m_layout.SetCellSize(size);
    updateGeometry();
    update();
}

QSize CElementTableCtrl::CellSizeFor(const QFont& text) const
{
    // 4.5 average characters of the text wide, 1.5 of its lines high.
    const QFontMetrics metrics(text);
    QSize size(metrics.averageCharWidth() * 18 / 4, metrics.height() * 12 / 8);
    // Every symbol whole, descenders included, inside its frame and margin.
    const QFontMetrics symbols(m_cellFont);
    int widest = 0;
    for (int i = 0; i < CPeriodicTableLayout::kSymbols; ++i)
        widest = std::max(widest, symbols.horizontalAdvance(CPeriodicTableLayout::SymbolAt(i)));
    size = size.expandedTo(QSize(widest + 2 * kSymbolMargin, symbols.height() + 2 * kSymbolMargin - 1));
    // A panel row (two thirds of a cell, and its closing line) holds a line of the panel's text, a
    // column (three cells) its heading.
    const QFontMetrics panel(m_panelFont);
    const int panelRow = panel.height() - 1;
    size.setHeight(std::max(size.height(), (3 * panelRow + 1) / 2));
    for (const QString& heading : PanelRowTexts(0))
        size.setWidth(std::max(size.width(), (panel.horizontalAdvance(heading) + 2 * kSymbolMargin + 2) / 3));
    return size;
}

QRect CElementTableCtrl::SymbolRect(QPoint cell) const
{
    return CellRect(cell).adjusted(kSymbolMargin, kSymbolMargin, -kSymbolMargin, -kSymbolMargin);
}

QRect CElementTableCtrl::CellRect(QPoint cell) const
{
    const QSize size = m_layout.GetCellSize();
    const int w = size.width();
    const int h = size.height();
    return QRect(QPoint(cell.x() * w - 1, cell.y() * h - 1), QPoint((cell.x() + 1) * w - 1, (cell.y() + 1) * h - 1));
}

QSize CElementTableCtrl::GetTableSize() const
{
    const QSize cell = m_layout.GetCellSize();
    return QSize(CPeriodicTableLayout::kColumns * cell.width(),
                 CPeriodicTableLayout::kRows * cell.height() + kStripHeight);
}

QStringList CElementTableCtrl::GetSelectedSymbols() const
{
    QStringList symbols;
    for (const QPoint& cell : m_selection)
        symbols.append(m_layout.GetSymbol(cell));
    return symbols;
}

void CElementTableCtrl::SelectSymbols(const QStringList& symbols)
{
    m_selection.clear();
    for (int y = 0; y < CPeriodicTableLayout::kRows; ++y)
        for (int x = 0; x < CPeriodicTableLayout::kColumns; ++x) {
            const QString symbol = m_layout.GetSymbol(y, x);
            if (!symbol.isEmpty() && symbols.contains(symbol))
                m_selection.append(QPoint(x, y));
        }
    update();
}

QString CElementTableCtrl::OrderByAtomicNumber(const QString& text)
{
    std::vector<int> numbers;
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        if (static_cast<int>(numbers.size()) >= kMaxPieces)
            break;
        const int z = ZOfSymbol(piece.trimmed());
        if (z > 1)
            numbers.push_back(z);
    }
    std::sort(numbers.begin(), numbers.end());
    QStringList symbols;
    for (int z : numbers) {
        CElement element;
        element.Initialize(z);
        symbols.append(QString::fromLatin1(element.Symbol().data(), static_cast<int>(element.Symbol().size())));
    }
    return symbols.join(QLatin1Char(';'));
}

QString CElementTableCtrl::GetSelectionText() const
{
    return OrderByAtomicNumber(GetSelectedSymbols().join(QStringLiteral("; ")));
}

void CElementTableCtrl::SetSelectionText(const QString& text)
{
    QStringList symbols;
    const QString ordered = OrderByAtomicNumber(text);
    for (const QString& piece : ordered.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        symbols.append(piece.trimmed());
    SelectSymbols(symbols);
}

QString CElementTableCtrl::ToolTipText(QPoint cell) const
{
    const QString symbol = m_layout.GetSymbol(cell);
    if (symbol.isEmpty() || (cell.y() == 8 && cell.x() > 12))
        return {};
    CElement element;
    if (!element.InitializeBySymbol(symbol.toStdString()))
        return {};
    const int z = element.Number();
    const QString name = QString::fromUtf8(element.NameRus().data(), static_cast<int>(element.NameRus().size()));
    const double a = CElementReference::AtomicWeight(z);
    const double p = CElementReference::Density(z);
    QString text = p < 1.0 ? QString::asprintf("%s\nZ:%d,  A:%.1f,  P:%.2e", name.toUtf8().constData(), z, a, p)
                           : QString::asprintf("%s\nZ:%d A:%.1f P:%.2f", name.toUtf8().constData(), z, a, p);
    // Ka, La and Ma, with the conditions of their series K, L and M.
    const int lines[3] = {0, 5, 16};
    for (int series = 0; series < 3; ++series) {
        const CLine* line = element.Line(lines[series]);
        const double e = line->Energy();
        if (!(e > 0.0))
            continue;
        const double t = std::max(line->EdgeEnergy(), e + 0.007);
        const std::string lineName(line->Name());
        text += QString::asprintf("\n\n%s: %.3f кэВ,  Порог: %.3f кэВ", lineName.c_str(), e, t);
        const std::string_view conditions = CElementReference::Conditions(z, series);
        if (!conditions.empty())
            text += QLatin1Char('\n') + QString::fromUtf8(conditions.data(), static_cast<int>(conditions.size()));
    }
    return text;
}

void CElementTableCtrl::OnEnergyCursorChanged(std::int32_t nEnergyEv)
{
    const double energy = nEnergyEv * 0.001;
    m_marks.clear();
    for (int z = 1; z <= kLastZ; ++z) {
        CElement element;
        element.Initialize(z);
        for (int i = 0; i < element.LineCount(); ++i) {
            const CLine* line = element.Line(i);
            if (line->RelIntensity() >= 0.01 && line->Energy() >= 0.1 && std::fabs(line->Energy() - energy) < 0.05) {
                const QPoint cell = m_layout.FindCell(CPeriodicTableLayout::SymbolAt(z - 1));
                if (cell.x() >= 0)
                    m_marks.append(cell);
                break;
            }
        }
    }
    update();
}

void CElementTableCtrl::OnSetCurrentKlmElement(std::int32_t nZ)
{
    if (nZ < 1 || nZ > kLastZ)
        return;
    const QPoint cell = m_layout.FindCell(CPeriodicTableLayout::SymbolAt(nZ - 1));
    if (cell.x() < 0)
        return;
    m_current = cell;
    m_nCurrentZ = nZ;
    update();
}

void CElementTableCtrl::OnElementListChanged(const QString& symbolText)
{
    SetSelectionText(symbolText);
    UpdatePanelScroll();
}

QString CElementTableCtrl::ListSymbols() const
{
    return m_pList ? m_pList->GetElementSymbols() : QString();
}

void CElementTableCtrl::AttachElementList(const CElementList* list)
{
    m_pList = list;
    UpdatePanelScroll();
    update();
}

void CElementTableCtrl::CreateScrollBar()
{
    const QSize cell = m_layout.GetCellSize();
    const int w = cell.width();
    const int h = cell.height();
    const int r = 2 * h / 3;
    if (!m_pScrollBar) {
        m_pScrollBar = new QScrollBar(Qt::Vertical, this);
        m_pScrollBar->setObjectName(QString::number(kScrollBarId));
        m_pScrollBar->setSingleStep(1);
        m_pScrollBar->setPageStep(5);
        connect(m_pScrollBar, &QScrollBar::valueChanged, this, &CElementTableCtrl::SetFirstPanelRow);
    }
    m_pScrollBar->setGeometry((18 + 16) * w + w / 2, h / 2 + r, std::max(w / 2, 1), 10 * r);
    m_pScrollBar->show();
    UpdatePanelScroll();
}

void CElementTableCtrl::UpdatePanelScroll()
{
    const int count = m_pList ? static_cast<int>(m_pList->ElementRecords().size()) : 0;
    const int last = std::max(count - kPanelRows, 0);
    m_nFirstRow = std::clamp(m_nFirstRow, 0, last);
    if (m_pScrollBar) {
        const QSignalBlocker quiet(m_pScrollBar);
        m_pScrollBar->setRange(0, last);
        m_pScrollBar->setValue(m_nFirstRow);
        m_pScrollBar->setVisible(count > kPanelRows);
    }
    update();
}

void CElementTableCtrl::SetFirstPanelRow(int row)
{
    const int count = m_pList ? static_cast<int>(m_pList->ElementRecords().size()) : 0;
    m_nFirstRow = std::clamp(row, 0, std::max(count - kPanelRows, 0));
    if (m_pScrollBar) {
        const QSignalBlocker quiet(m_pScrollBar);
        m_pScrollBar->setValue(m_nFirstRow);
    }
    update();
}

void CElementTableCtrl::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta != 0)
        SetFirstPanelRow(m_nFirstRow + (delta < 0 ? 1 : -1));
    event->accept();
}

QString CElementTableCtrl::FormatPanelNumber(double v, PanelNumber kind)
{
    if (kind == kError && v <= 0.0)
        return QStringLiteral("-");
    // The last test that holds decides: smaller numbers get more decimals, 0 its plain form.
    const int base = kind == kConcentration ? 2 : 1;
    int decimals = base;
    if (v < 1.0)
        decimals = base + 1;
    if (v < 0.1)
        decimals = base + 2;
    if (v < 0.01)
        decimals = base + 3;
    if (v < 0.001)
        decimals = base + 4;
    if (v == 0.0)
        decimals = base;
    return QString::asprintf("%.*f", decimals, v);
}

QStringList CElementTableCtrl::PanelRowTexts(int k) const
{
    if (k == 0)
        return {QStringLiteral("№"),           QStringLiteral("Элемент"),  QStringLiteral("Формула"),
                QStringLiteral("Интенс., cps"), QStringLiteral("Конц., %"), QStringLiteral("Ошибка, %")};
    const std::vector<CElementItem> records = m_pList ? m_pList->ElementRecords() : std::vector<CElementItem>();
    const int index = m_nFirstRow + k - 1;
    if (index < 0 || index >= static_cast<int>(records.size()))
        return {};
    const CElementItem& item = records[static_cast<std::size_t>(index)];
    CElement element;
    element.InitializeBySymbol(item.GetSymbol());
    return {QString::asprintf("%d", index + 1),
            QString::fromUtf8(element.NameRus().data(), static_cast<int>(element.NameRus().size())),
            QString::fromStdString(item.GetName()),
            FormatPanelNumber(item.m_dIntensity, kIntensity),
            // The server could not resolve the element from its neighbours: its stored 0 is no result.
            item.IsUnresolved() ? QStringLiteral("не определена")
                                : FormatPanelNumber(item.m_dConcentration, kConcentration),
            FormatPanelNumber(item.m_dError, kError)};
}

void CElementTableCtrl::DrawPanel(QPainter& painter) const
{
    const QSize cell = m_layout.GetCellSize();
    const int w = cell.width();
    const int h = cell.height();
    const int r = 2 * h / 3;
    const int x0 = (18 + 1) * w;
    const int widths[6] = {w, 3 * w, 3 * w, 3 * w, 3 * w, 3 * w};
    const QColor face = palette().color(QPalette::Button);
    const std::vector<CElementItem> records = m_pList->ElementRecords();
    const int rows = std::min(kPanelRows, static_cast<int>(records.size()) - m_nFirstRow);
    painter.save();
    painter.setFont(m_panelFont);
    for (int k = 0; k <= rows; ++k) {
        const int top = h / 2 + k * r;
        const QRect row(x0, top, 16 * w, r + 1);
        painter.setPen(face);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(row.adjusted(0, 0, -1, -1));
        painter.fillRect(row.adjusted(1, 1, -1, -1), k == 0 ? face : QColor(Qt::white));
        QColor ink(Qt::black);
        if (k > 0 && m_nAnodeZ > 0 &&
            ZOfSymbol(QString::fromStdString(records[static_cast<std::size_t>(m_nFirstRow + k - 1)].GetSymbol())) == m_nAnodeZ)
            ink = QColor(192, 192, 192);
        painter.setPen(ink);
        const QStringList texts = PanelRowTexts(k);
        int x = x0;
        for (int c = 0; c < 6 && c < texts.size(); ++c) {
            painter.drawText(QRect(x, top, widths[c], r + 1), Qt::AlignCenter | Qt::TextSingleLine, texts[c]);
            x += widths[c];
        }
    }
    painter.restore();
}

void CElementTableCtrl::ReadAnode()
{
    CFileArray<CTubeItem> tubes;
    tubes.SetName("CTubeArray");
    if (tubes.Load() == IoStatus::Ok && tubes.GetSize() > 0)
        m_nAnodeZ = ZOfSymbol(QString::fromStdString(tubes[0].GetAnode()));
    update();
}

QPoint CElementTableCtrl::CellAt(QPoint pos) const
{
    const QSize cell = m_layout.GetCellSize();
    if (pos.x() < 0 || pos.y() < 0 || cell.width() <= 0 || cell.height() <= 0)
        return QPoint(-1, -1);
    return QPoint(pos.x() / cell.width(), pos.y() / cell.height());
}

void CElementTableCtrl::Toggle(QPoint cell)
{
    if (!m_selection.removeOne(cell))
        m_selection.append(cell);
}

void CElementTableCtrl::SelectRange(QPoint from, QPoint to)
{
    m_selection.clear();
    if (from.y() <= to.y()) {
        const int first = from.y() * CPeriodicTableLayout::kColumns + from.x();
        const int last = to.y() * CPeriodicTableLayout::kColumns + to.x();
        for (int i = first; i <= last; ++i) {
            const QPoint cell(i % CPeriodicTableLayout::kColumns, i / CPeriodicTableLayout::kColumns);
            if (!m_layout.IsEmpty(cell))
                m_selection.append(cell);
        }
    }
    HandOn();
}

void CElementTableCtrl::SetCurrent(QPoint cell)
{
    m_current = cell;
    m_nCurrentZ = ZOfSymbol(m_layout.GetSymbol(cell));
    if (m_nCurrentZ > 0)
        BroadcastCurrent();
}

void CElementTableCtrl::BroadcastCurrent() const
{
    CPostOffice().PostToAll(tqSetCurrentKLMMsg, m_nCurrentZ, 0, false, 15);
}

void CElementTableCtrl::HandOn()
{
    emit SelectionChanged(GetSelectionText());
}

void CElementTableCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint cell = CellAt(event->position().toPoint());
    const bool onSymbol = cell.x() >= 0 && !m_layout.IsEmpty(cell);
    if (event->button() == Qt::MiddleButton) {
        emit MarkersRequested(onSymbol ? m_layout.GetSymbol(cell) : QString());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (!onSymbol) {
        QToolTip::hideText();
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier)
        SelectRange(m_current, cell);
    if (cell != m_current)
        SetCurrent(cell);
    if (event->modifiers() & Qt::ControlModifier) {
        Toggle(m_current);
        HandOn();
    }
    update();
}

void CElementTableCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint cell = CellAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || cell.x() < 0 || m_layout.IsEmpty(cell))
        return;
    Toggle(cell);
    HandOn();
    update();
}

void CElementTableCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint cell = CellAt(event->position().toPoint());
    if (cell.x() < 0 || m_layout.IsEmpty(cell)) {
        m_sToolTip.clear();
        QToolTip::hideText();
        return;
    }
    if (cell != m_hover) {
        m_hover = cell;
        m_sToolTip = ToolTipText(cell);
        setToolTip(m_sToolTip);
    }
    if (event->modifiers() & Qt::ShiftModifier) {
        SelectRange(m_current, cell);
        update();
    }
}

void CElementTableCtrl::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Control) {
        if (m_nCurrentZ > 0)
            BroadcastCurrent();
        return;
    }
    const int vk = VirtualKeyFromQt(key);
    if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) {
        QPoint cell = m_current;
        if (m_layout.Move(cell, vk)) {
            SetCurrent(cell);
            update();
        }
        return;
    }
    const bool togglePlus = key == Qt::Key_Plus && (event->modifiers() & Qt::KeypadModifier);
    if (key == Qt::Key_Space || key == Qt::Key_S || togglePlus || key == Qt::Key_F4) {
        if (!m_layout.IsEmpty(m_current)) {
            Toggle(m_current);
            HandOn();
            update();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void CElementTableCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
}

void CElementTableCtrl::DrawCell(QPainter& painter, QPoint cell) const
{
    const QString symbol = m_layout.GetSymbol(cell);
    if (symbol.isEmpty())
        return;
    const QRect rect = CellRect(cell);
    painter.save();
    painter.setClipRect(rect.adjusted(-1, -1, 1, 1));
    const QColor colour = ToQColor(CElementReference::CategoryColor(symbol.toStdString()));
    const bool selected = IsSelected(cell);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(selected ? QColor(Qt::white) : colour);
    painter.drawRect(rect);
    if (selected) {
        painter.setPen(QPen(colour, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(1, 1, -1, -1));
    }
    painter.setFont(m_cellFont);
    painter.setPen(selected ? colour : QColor(Qt::white));
    painter.drawText(SymbolRect(cell), Qt::AlignCenter | Qt::TextSingleLine, symbol);
    if (cell == m_current) {
        painter.setPen(QPen(QColor(255, 0, 0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.adjusted(2, 2, -2, -2));
    }
    if (m_marks.contains(cell)) {
        painter.setPen(QPen(QColor(255, 0, 0), 2));
        painter.setBrush(QColor(255, 0, 0));
        painter.drawEllipse(QRect(QPoint(rect.right() - 7, rect.bottom() - 7), QPoint(rect.right() - 2, rect.bottom() - 2)));
    }
    painter.restore();
}

void CElementTableCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    for (int y = 0; y < CPeriodicTableLayout::kRows; ++y)
        for (int x = 0; x < CPeriodicTableLayout::kColumns; ++x)
            DrawCell(painter, QPoint(x, y));
    if (m_pList)
        DrawPanel(painter);
}
