/*
 * Draws and navigates an x-y graph that holds several graphics, each a list of series, of which
 * one is current. Data setters fill the series and their bounds. A paint takes the full window
 * when a new graphic was chosen, recomputes the plot rectangle and both axes, then draws the
 * captions, the grid, the frame and the clipped series. Every pan and zoom goes through SetWindow,
 * which clears the pending full-window flag and redoes the layout. The owner set by InitToolTip
 * supplies the standards that drive the tool tip, the labels, the marked point and centring.
 */
#include "controls/CGraphic.h"

#include "platform/Trace.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRubberBand>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// An axis narrower than this is widened by kWidenBy on each side.
constexpr double kMinRange = 0.001;
constexpr double kWidenBy = 0.0005;
// Used when no step from 1e-10 up to 5e10 reaches the wanted interval; the exponent then stays 10,
// so labels get 0 decimals.
constexpr double kFallbackStep = 5e10;
// Caps tickCount, so a step that is tiny against the range cannot produce millions of grid lines.
constexpr int kMaxTicks = 100;
// Half the arm length of a point's cross in pixels; labels also start just past it.
constexpr int kCrossHalf = 5;
// The hit box around a standard: |dx| <= 20 and |dy| < 21, so both allow up to 20 pixels.
constexpr int kHitDx = 20;
constexpr int kHitDy = 21;
// A rubber band smaller than this in either direction is treated as a click.
constexpr int kMinBand = 3;
// Far enough outside any plot to be clipped away, near enough for int and the painter.
constexpr double kPixelLimit = 1e6;
const QColor kGridColour(0xE0, 0xE0, 0xE0);

// Casting an out-of-range double to int is undefined, so the offset is clamped first; NaN and
// infinity map to 0. Example: 3e9 becomes 1e6.
int ClampedPixel(double offset)
{
    if (!std::isfinite(offset))
        return 0;
    return static_cast<int>(std::clamp(offset, -kPixelLimit, kPixelLimit));
}

// The space left on each side of the data [lo, hi]: a tenth of its span. Data of a single value
// have no span: a tenth of the value is its own scale, and zero, having none, gets a unit.
double Margin(double lo, double hi)
{
    // Example: lo 100, hi 600 gives 50; lo = hi = -50 gives 5; lo = hi = 0 gives 1.
    if (hi > lo)
        return (hi - lo) / 10.0;
    return lo != 0.0 ? std::abs(lo) / 10.0 : 1.0;
}

} // namespace

CGraphic::CGraphic(QWidget* parent)
    : QWidget(parent)
{
    // Tracking delivers mouseMoveEvent without a pressed button, which the hover tool tip needs;
    // StrongFocus lets keypad keys reach keyPressEvent.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent fills the background white itself.
    setAutoFillBackground(false);
}

// ---- data --------------------------------------------------------------------------------

void CGraphic::SetGraphicCount(int count)
{
    // A negative count is traced and ignored; the graphics stay as they were.
    if (count < 0) {
        Trace("CGraphic::SetGraphicCount,  nCount = %d\n", count);
        return;
    }
    // Shrinking drops the trailing graphics; a current index that no longer exists becomes -1,
    // e.g. count 0 always clears it.
    m_graphics.resize(static_cast<size_t>(count));
    if (m_nCurrentGraphic >= count)
        m_nCurrentGraphic = -1;
}

void CGraphic::SetSeriesCount(int graphic, int count)
{
    if (graphic < 0 || graphic >= GetGraphicCount()) {
        Trace("CGraphic::SetSeriesCount,  nGraphicIndex = %d\n", graphic);
        return;
    }
    if (count < 0) {
        Trace("CGraphic::SetSeriesCount,  nCount = %d\n", count);
        return;
    }
    // Growing adds default series; shrinking drops the trailing ones.
    m_graphics[static_cast<size_t>(graphic)].resize(static_cast<size_t>(count));
}

int CGraphic::GetSeriesCount(int graphic) const
{
    if (graphic < 0 || graphic >= GetGraphicCount())
        return 0;
    return static_cast<int>(m_graphics[static_cast<size_t>(graphic)].size());
}

const CGraphicSeries* CGraphic::Series(int graphic, int series) const
{
    // GetSeriesCount is 0 for a bad graphic index, so this single test rejects both bad indexes.
    if (series < 0 || series >= GetSeriesCount(graphic))
        return nullptr;
    return &m_graphics[static_cast<size_t>(graphic)][static_cast<size_t>(series)];
}

void CGraphic::SetSeriesData(int graphic, int series, int size, const double* x, const double* y, int style,
                             ColorRef colour, const QString& name, bool redraw)
{
    if (graphic < 0 || graphic >= GetGraphicCount()) {
        Trace("CGraphic::SetSeriesData,  nGraphicIndex = %d\n", graphic);
        return;
    }
    if (series < 0 || series >= GetSeriesCount(graphic)) {
        Trace("CGraphic::SetSeriesData,  nSeriesIndex = %d\n", series);
        return;
    }
    // A size of 0 is allowed with null arrays and empties the series.
    if (size < 0 || (size > 0 && (!x || !y))) {
        Trace("CGraphic::SetSeriesData,  nSize = %d\n", size);
        return;
    }
    CGraphicSeries& s = m_graphics[static_cast<size_t>(graphic)][static_cast<size_t>(series)];
    s.points.resize(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
        s.points[static_cast<size_t>(i)] = {x[i], y[i]};
    s.colour = colour;
    s.style = style;
    s.name = name;
    // GetFullWindow reads these bounds, so they must follow every change of points.
    s.RecomputeBounds();
    // The marked standard is cleared whenever any series data change.
    m_nMarkedPoint = -1;
    if (redraw)
        Redraw();
}

void CGraphic::SetCurrentGraphic(int index)
{
    // An out-of-range index is ignored and the current graphic stays.
    if (index < 0 || index >= GetGraphicCount())
        return;
    m_nCurrentGraphic = index;
    m_nMarkedPoint = -1;
    // The full window is computed at the next paint, so series data set before that paint still
    // count.
    m_bRecomputeFull = true;
    Redraw();
}

void CGraphic::ShowNoGraphic()
{
    // Painting then draws captions and the frame only.
    m_nCurrentGraphic = -1;
    m_nMarkedPoint = -1;
    Redraw();
}

bool CGraphic::HasCurrentGraphic() const
{
    // Also false when SetGraphicCount has since shrunk the list below the index.
    return m_nCurrentGraphic >= 0 && m_nCurrentGraphic < GetGraphicCount();
}

void CGraphic::Redraw()
{
    // update() schedules one paint; several calls before it are merged into one.
    update();
}

void CGraphic::SetTitle(const QString& text)
{
    m_sTitle = text;
    update();
}

void CGraphic::SetAxisXCaption(const QString& text)
{
    m_sAxisX = text;
    update();
}

void CGraphic::SetAxisYCaption(const QString& text)
{
    m_sAxisY = text;
    update();
}

void CGraphic::InitToolTip(CGraphicOwner* owner)
{
    // The pointer is only stored and never deleted here; while it is null there are no tool tips,
    // labels or found points.
    m_pOwner = owner;
}

// ---- view window -------------------------------------------------------------------------

CGraphic::Window CGraphic::GetFullWindow() const
{
    // Without a current graphic the default window 0..10 on both axes is returned.
    Window full;
    if (!HasCurrentGraphic())
        return full;
    bool any = false;
    const double inf = std::numeric_limits<double>::infinity();
    // Infinite starts make the first finite bound win each min and max.
    Window bounds{inf, -inf, inf, -inf};
    for (const CGraphicSeries& s : m_graphics[static_cast<size_t>(m_nCurrentGraphic)]) {
        if (!s.HasBounds())
            continue;
        any = true;
        bounds.minX = std::min(bounds.minX, s.minX);
        bounds.maxX = std::max(bounds.maxX, s.maxX);
        bounds.minY = std::min(bounds.minY, s.minY);
        bounds.maxY = std::max(bounds.maxY, s.maxY);
    }
    // Series without a single finite point keep the default window.
    if (!any)
        return full;
    // Example: x from 100 to 600 gives a margin of 50 and a window of 50..650.
    const double dx = Margin(bounds.minX, bounds.maxX);
    const double dy = Margin(bounds.minY, bounds.maxY);
    return {bounds.minX - dx, bounds.maxX + dx, bounds.minY - dy, bounds.maxY + dy};
}

void CGraphic::SetWindow(const Window& window)
{
    m_window = window;
    // An explicit window must not be replaced by the pending full window at the next paint.
    m_bRecomputeFull = false;
    // UpdateLayout may widen a very narrow window, so GetWindow can differ from what was passed.
    UpdateLayout();
    update();
}

void CGraphic::ShowAll()
{
    SetWindow(GetFullWindow());
}

void CGraphic::Zoom(double factor)
{
    // The centre stays fixed; a factor above 1 zooms in. Example: window 0..10 with factor 2
    // becomes 2.5..7.5.
    const double cx = (m_window.minX + m_window.maxX) / 2;
    const double cy = (m_window.minY + m_window.maxY) / 2;
    const double hx = (m_window.maxX - m_window.minX) / 2 / factor;
    const double hy = (m_window.maxY - m_window.minY) / 2 / factor;
    SetWindow({cx - hx, cx + hx, cy - hy, cy + hy});
}

void CGraphic::ZoomAt(double factor, QPoint at)
{
    // The data point under the pixel keeps its place on screen. Example: window 0..10, d.x = 2,
    // factor 2 gives 1..6, and 2 stays at a fifth of the width.
    const CGraphicPoint d = PixelToData(at);
    SetWindow({d.x - (d.x - m_window.minX) / factor, d.x + (m_window.maxX - d.x) / factor,
               d.y - (d.y - m_window.minY) / factor, d.y + (m_window.maxY - d.y) / factor});
}

void CGraphic::Pan(double dx, double dy)
{
    SetWindow({m_window.minX + dx, m_window.maxX + dx, m_window.minY + dy, m_window.maxY + dy});
}

// ---- axes and coordinates ----------------------------------------------------------------

CGraphic::Axis CGraphic::ComputeAxis(double min, double max, int pixels, int pixelsPerInterval)
{
    Axis axis;
    // Non-finite ends fall back to 0..10.
    if (!std::isfinite(min) || !std::isfinite(max)) {
        min = 0.0;
        max = 10.0;
    }
    axis.min = min;
    axis.max = max;
    // Example: min = max = 5 becomes 4.9995..5.0005.
    if (axis.max - axis.min < kMinRange) {
        axis.min -= kWidenBy;
        axis.max += kWidenBy;
    }
    const double range = axis.max - axis.min;
    // Between 1 and 100 intervals; the max with 1 keeps a zero or negative spacing from dividing
    // by zero.
    const int intervals = std::clamp(pixels / std::max(pixelsPerInterval, 1), 1, 100);
    const double wanted = range / intervals;
    int exponent = 10;
    axis.step = kFallbackStep;
    bool found = false;
    // Picks the smallest 1, 2 or 5 times 10^k, k from -10 to 10, not below the wanted interval.
    // Example: range 650 over 800 pixels at 80 per interval wants 65; 10, 20 and 50 are too small,
    // so the step is 100 with exponent 2.
    for (int decade = 0; decade < 21 && !found; ++decade) {
        const double base = std::pow(10.0, decade - 10);
        for (const int m : {1, 2, 5}) {
            if (m * base >= wanted) {
                axis.step = m * base;
                exponent = decade - 10;
                found = true;
                break;
            }
        }
    }
    // Example: a step of 0.05 has exponent -2, giving 2 decimals and the format %.2f.
    axis.decimals = std::max(0, -exponent);
    axis.format = QStringLiteral("%.%1f").arg(axis.decimals);
    // The first tick lies strictly above min: min 50, step 100 gives 100, and min 100 gives 200,
    // so a tick on the frame edge is skipped.
    axis.firstTick = (std::floor(axis.min / axis.step) + 1) * axis.step;
    // A zero or non-finite range gives a scale of 0, which DataToPixel maps to the lower edge and
    // PixelToData leaves at min.
    axis.pixelsPerUnit = range > 0 && std::isfinite(range) ? pixels / range : 0.0;
    // Ticks from firstTick up to max inclusive: firstTick 100, max 650, step 100 gives floor(5.5)
    // + 1 = 6 ticks.
    const double ticks = std::floor((axis.max - axis.firstTick) / axis.step) + 1;
    axis.tickCount = std::isfinite(ticks) ? static_cast<int>(std::clamp(ticks, 0.0, double(kMaxTicks))) : 0;
    return axis;
}

void CGraphic::UpdateLayout()
{
    // Margins in font units: 15 character widths on the left, 2 on the right, 3 lines above and 4
    // below.
    const QFontMetrics fm(font());
    const int cw = std::max(fm.averageCharWidth(), 1);
    const int ch = std::max(fm.height(), 1);
    const int w = width() - 15 * cw - 2 * cw;
    const int h = height() - 3 * ch - 4 * ch;
    // When the widget is too small the plot is empty, the axes and window are left unchanged and
    // nothing but captions is drawn.
    m_plot = (w > 0 && h > 0) ? QRect(15 * cw, 3 * ch, w, h) : QRect();
    if (m_plot.isEmpty())
        return;
    // One x interval per 8 character widths and one y interval per 2 text lines.
    m_axisX = ComputeAxis(m_window.minX, m_window.maxX, m_plot.width(), 8 * cw);
    m_axisY = ComputeAxis(m_window.minY, m_window.maxY, m_plot.height(), 2 * ch);
    // A window narrower than the smallest step stays widened, as drawn.
    m_window = {m_axisX.min, m_axisX.max, m_axisY.min, m_axisY.max};
}

QPoint CGraphic::DataToPixel(double x, double y) const
{
    // Adding 0.5 rounds to the nearest pixel; y is flipped because pixel rows grow downward.
    // Example: 40 pixels per unit from min 0 puts y = 2.5 100 pixels above the bottom.
    const int px = ClampedPixel((x - m_axisX.min) * m_axisX.pixelsPerUnit + 0.5);
    const int py = ClampedPixel((y - m_axisY.min) * m_axisY.pixelsPerUnit + 0.5);
    return {m_plot.x() + px, m_plot.y() + m_plot.height() - py};
}

CGraphicPoint CGraphic::PixelToData(QPoint pixel) const
{
    // The inverse of DataToPixel without rounding; an axis with zero scale keeps its min.
    CGraphicPoint d{m_axisX.min, m_axisY.min};
    if (m_axisX.pixelsPerUnit > 0)
        d.x += (pixel.x() - m_plot.x()) / m_axisX.pixelsPerUnit;
    if (m_axisY.pixelsPerUnit > 0)
        d.y += (m_plot.y() + m_plot.height() - pixel.y()) / m_axisY.pixelsPerUnit;
    return d;
}

// ---- painting ----------------------------------------------------------------------------

void CGraphic::paintEvent(QPaintEvent*)
{
    // SetCurrentGraphic only sets the flag, so the full window is taken here, after all data of
    // that change are in.
    if (m_bRecomputeFull) {
        m_window = GetFullWindow();
        m_bRecomputeFull = false;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // Layout is redone each paint because size, font and window may have changed since the last.
    UpdateLayout();
    DrawCaptions(painter);
    if (m_plot.isEmpty())
        return;
    if (HasCurrentGraphic())
        DrawGrid(painter);
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::NoBrush);
    // Width and height less one keep the right and bottom edges inside the plot rectangle.
    painter.drawRect(m_plot.x(), m_plot.y(), m_plot.width() - 1, m_plot.height() - 1);
    if (!HasCurrentGraphic())
        return;
    painter.save();
    // One pixel beyond the frame, so points on the edge still show; far-off points are clamped to
    // a million pixels and clipped away here.
    painter.setClipRect(m_plot.adjusted(-1, -1, 1, 1));
    DrawSeries(painter);
    painter.restore();
}

void CGraphic::DrawCaptions(QPainter& painter)
{
    const QFontMetrics fm(font());
    const int ch = fm.height();
    painter.save();
    painter.setPen(Qt::black);
    QFont titleFont(QStringLiteral("Verdana"));
    titleFont.setPointSize(10);
    painter.setFont(titleFont);
    // The title band is 3 lines tall, the same top margin UpdateLayout leaves.
    painter.drawText(QRect(0, 0, width(), 3 * ch), Qt::AlignCenter, m_sTitle);

    QFont yFont(QStringLiteral("Arial Cyr"));
    // A font sized in pixels reports a negative point size, so 9 points is used then.
    yFont.setPointSizeF(font().pointSizeF() > 0 ? font().pointSizeF() : 9);
    yFont.setWeight(QFont::Normal);
    painter.setFont(yFont);
    // Rotating about (ch, height/2) makes the caption read bottom to top, centred along the left
    // side.
    painter.translate(ch, height() / 2);
    painter.rotate(-90);
    painter.drawText(QRect(-height() / 2, -ch, height(), 2 * ch), Qt::AlignCenter, m_sAxisY);
    painter.restore();

    painter.save();
    painter.setPen(Qt::black);
    // Two lines below the plot, under the tick labels, inside the 4-line bottom margin.
    const int top = m_plot.y() + m_plot.height() + 2 * ch;
    painter.drawText(QRect(m_plot.x(), top, std::max(m_plot.width(), 0), 2 * ch), Qt::AlignCenter, m_sAxisX);
    painter.restore();
}

void CGraphic::DrawGrid(QPainter& painter)
{
    const QFontMetrics fm(font());
    const int ch = fm.height();
    const int cw = fm.averageCharWidth();
    const int bottom = m_plot.y() + m_plot.height();
    const int right = m_plot.x() + m_plot.width();
    // The formats from ComputeAxis are plain ASCII, so Latin-1 keeps them as they are for
    // asprintf.
    const QByteArray fx = m_axisX.format.toLatin1();
    const QByteArray fy = m_axisY.format.toLatin1();
    for (int i = 0; i < m_axisX.tickCount; ++i) {
        const double x = m_axisX.firstTick + i * m_axisX.step;
        const int px = DataToPixel(x, m_axisY.min).x();
        painter.setPen(kGridColour);
        painter.drawLine(px, m_plot.y(), px, bottom - 1);
        painter.setPen(Qt::black);
        // Each label is 12 characters wide, centred on its tick and a quarter line below the plot.
        painter.drawText(QRect(px - 6 * cw, bottom + ch / 4, 12 * cw, ch), Qt::AlignHCenter | Qt::AlignTop,
                         QString::asprintf(fx.constData(), x));
    }
    for (int i = 0; i < m_axisY.tickCount; ++i) {
        const double y = m_axisY.firstTick + i * m_axisY.step;
        const int py = DataToPixel(m_axisX.min, y).y();
        painter.setPen(kGridColour);
        painter.drawLine(m_plot.x(), py, right - 1, py);
        painter.setPen(Qt::black);
        // Right-aligned so the text ends one character left of the frame.
        painter.drawText(QRect(m_plot.x() - 13 * cw, py - ch / 2, 12 * cw, ch), Qt::AlignRight | Qt::AlignVCenter,
                         QString::asprintf(fy.constData(), y));
    }
}

void CGraphic::DrawSeries(QPainter& painter)
{
    const QFontMetrics fm(font());
    for (const CGraphicSeries& s : m_graphics[static_cast<size_t>(m_nCurrentGraphic)]) {
        const QColor colour = ToQColor(s.colour);
        // Polyline series become one 2-pixel path; every other style draws a 1-pixel cross per
        // point.
        if (s.style == CGraphicSeries::kPolyline) {
            painter.setPen(QPen(colour, 2));
            QPainterPath path;
            bool open = false;
            for (const CGraphicPoint& p : s.points) {
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
                    open = false; // a point that cannot be placed breaks the line
                    continue;
                }
                const QPoint px = DataToPixel(p.x, p.y);
                if (open)
                    path.lineTo(px);
                else
                    path.moveTo(px);
                open = true;
            }
            painter.drawPath(path);
            continue;
        }
        painter.setPen(QPen(colour, 1));
        for (size_t i = 0; i < s.points.size(); ++i) {
            const CGraphicPoint& p = s.points[i];
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                continue;
            const QPoint px = DataToPixel(p.x, p.y);
            painter.drawLine(px.x() - kCrossHalf, px.y(), px.x() + kCrossHalf, px.y());
            painter.drawLine(px.x(), px.y() - kCrossHalf, px.x(), px.y() + kCrossHalf);
            if (m_bShowLabels && m_pOwner) {
                // The point index is passed as the standard number; an index past the owner's
                // names gives an empty label and none is drawn.
                const QString label = PointLabel(static_cast<int>(i));
                if (!label.isEmpty())
                    painter.drawText(QRect(px.x() + kCrossHalf + 2, px.y() - 3 * fm.height() / 2, 40 * fm.averageCharWidth(),
                                           3 * fm.height()),
                                     Qt::AlignLeft | Qt::AlignVCenter, label);
            }
        }
    }
}

// ---- standards under the mouse -----------------------------------------------------------

CGraphicPoint CGraphic::StandardPosition(int standard) const
{
    // Needs a non-null owner; each caller checks it. The position follows the label mode, matching
    // the axes of the owner's graph.
    const CGraphicOwner::StandardValues v = m_pOwner->GraphStandardValues(m_pOwner->GraphElementIndex(), standard);
    switch (m_pOwner->GraphLabelMode()) {
    case 1: return {v.calcConc, v.tableConc};
    case 2: return {v.tableConc, v.deviation};
    default: return {v.intensity, v.tableConc};
    }
}

int CGraphic::FindPoint(QPoint pixel, bool withinHitDistance) const
{
    if (!m_pOwner || m_plot.isEmpty())
        return -1;
    // Candidates are the owner's standards, not series points; standards without a finite position
    // are skipped.
    const int count = static_cast<int>(m_pOwner->GraphStandardNames().size());
    int best = -1;
    double bestDistance = 0;
    for (int j = 0; j < count; ++j) {
        const CGraphicPoint d = StandardPosition(j);
        if (!std::isfinite(d.x) || !std::isfinite(d.y))
            continue;
        const QPoint p = DataToPixel(d.x, d.y);
        const double dx = double(p.x()) - pixel.x();
        const double dy = double(p.y()) - pixel.y();
        const double distance = dx * dx + dy * dy;
        // Squared distance in doubles from clamped pixels; on a tie the earlier standard is kept.
        if (best < 0 || distance < bestDistance) {
            best = j;
            bestDistance = distance;
        }
    }
    if (best < 0 || !withinHitDistance)
        return best;
    const CGraphicPoint d = StandardPosition(best);
    const QPoint p = DataToPixel(d.x, d.y);
    // A box, not a circle: a standard 15 pixels right and 15 up is hit although it lies about 21
    // pixels away.
    const bool hit = std::abs(p.x() - pixel.x()) <= kHitDx && std::abs(p.y() - pixel.y()) < kHitDy;
    return hit ? best : -1;
}

QString CGraphic::PointLabel(int standard) const
{
    const QStringList names = m_pOwner->GraphStandardNames();
    if (standard < 0 || standard >= names.size())
        return QString();
    // QString::asprintf reads %s as UTF-8, so the name is converted first.
    const QByteArray name = names[standard].toUtf8();
    const CGraphicOwner::StandardValues v = m_pOwner->GraphStandardValues(m_pOwner->GraphElementIndex(), standard);
    switch (m_pOwner->GraphLabelMode()) {
    case 1:
        return QString::asprintf("Стандарт: %s\nКонц. калк.: %.4f\nКонц. таб.: %.4f", name.constData(), v.calcConc,
                                 v.tableConc);
    case 2:
        return QString::asprintf("Стандарт: %s\nКонц. таб.: %.4f\nДевиация: %.4f", name.constData(), v.tableConc,
                                 v.deviation);
    default:
        return QString::asprintf("Стандарт: %s\nИнтенс..: %.2f\nКонц. таб.: %.4f", name.constData(), v.intensity,
                                 v.tableConc);
    }
}

QString CGraphic::PointToolTip(int standard) const
{
    const QStringList names = m_pOwner->GraphStandardNames();
    const QStringList elements = m_pOwner->GraphElementNames();
    const int element = m_pOwner->GraphElementIndex();
    // value() gives an empty string for an out-of-range index, so bad indexes need no test.
    const QByteArray name = names.value(standard).toUtf8();
    const QByteArray elementName = elements.value(element).toUtf8();
    const CGraphicOwner::StandardValues v = m_pOwner->GraphStandardValues(element, standard);
    switch (m_pOwner->GraphLabelMode()) {
    case 1:
        return QString::asprintf("Стандарт: %s\nЭлемент : %s\nКонцентрация расч.: %.4f\nКонцентрация таб.: %.4f",
                                 name.constData(), elementName.constData(), v.calcConc, v.tableConc);
    case 2:
        return QString::asprintf("Стандарт: %s\nЭлемент : %s\nКонцентрация таб.: %.4f\nДевиация: %.4f",
                                 name.constData(), elementName.constData(), v.tableConc, v.deviation);
    default:
        return QString::asprintf("Стандарт: %s\nЭлемент : %s\nИнтенсивность: %.2f\nКонцентрация таб.: %.4f",
                                 name.constData(), elementName.constData(), v.intensity, v.tableConc);
    }
}

void CGraphic::UpdatePointUnderMouse(QPoint pixel)
{
    if (!m_pOwner)
        return;
    const int found = FindPoint(pixel, true);
    if (found < 0) {
        m_sToolTip.clear();
        QToolTip::hideText();
    } else if (found != m_nPointUnderMouse) {
        m_sToolTip = PointToolTip(found);
        QToolTip::showText(mapToGlobal(pixel), m_sToolTip, this);
    }
    m_nPointUnderMouse = found;
}

void CGraphic::CentreOn(int standard)
{
    // -1 from FindPoint, meaning no standard, is ignored.
    if (standard < 0 || !m_pOwner)
        return;
    const CGraphicPoint d = StandardPosition(standard);
    if (!std::isfinite(d.x) || !std::isfinite(d.y))
        return;
    // Pans the window centre onto the standard; the scale is unchanged.
    Pan(d.x - (m_window.minX + m_window.maxX) / 2, d.y - (m_window.minY + m_window.maxY) / 2);
}

// ---- mouse, keys, menu -------------------------------------------------------------------

void CGraphic::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::MiddleButton) {
        ShowAll();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Ctrl or Shift starts a rubber band; with both held Ctrl wins and the band zooms in.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
        m_bBandZoomIn = (event->modifiers() & Qt::ControlModifier) != 0;
        m_bandOrigin = pos;
        // One band is created and reused; as a child of this widget it is deleted with it.
        if (!m_pBand)
            m_pBand = new QRubberBand(QRubberBand::Rectangle, this);
        m_pBand->setGeometry(QRect(pos, QSize()));
        m_pBand->show();
        return;
    }
    // Panning starts only on the first move, so a press and release in place still marks a
    // standard.
    m_lastMouse = pos;
    m_bDragging = true;
}

void CGraphic::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (m_pBand && m_pBand->isVisible()) {
        m_pBand->setGeometry(QRect(m_bandOrigin, pos).normalized());
        return;
    }
    if (m_bDragging) {
        m_bPanning = true;
        setCursor(Qt::SizeAllCursor);
        // Moving the mouse right shifts the window left so the data follow the cursor; y has the
        // opposite sign because rows grow downward. Example: 40 pixels per unit and 80 pixels
        // right give dx = -2.
        const double dx = m_axisX.pixelsPerUnit > 0 ? (m_lastMouse.x() - pos.x()) / m_axisX.pixelsPerUnit : 0.0;
        const double dy = m_axisY.pixelsPerUnit > 0 ? (pos.y() - m_lastMouse.y()) / m_axisY.pixelsPerUnit : 0.0;
        m_lastMouse = pos;
        Pan(dx, dy);
        return;
    }
    UpdatePointUnderMouse(pos);
}

void CGraphic::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (m_pBand && m_pBand->isVisible()) {
        m_pBand->hide();
        const QRect band = QRect(m_bandOrigin, pos).normalized();
        // A click without a drag makes no band: a zero-size band would zoom by 0 or infinity.
        if (band.width() < kMinBand || band.height() < kMinBand || m_plot.isEmpty())
            return;
        // The band's centre is panned to the middle first, so the zoom around the centre then
        // frames it.
        const CGraphicPoint centre = PixelToData(band.center());
        Pan(centre.x - (m_window.minX + m_window.maxX) / 2, centre.y - (m_window.minY + m_window.maxY) / 2);
        // The smaller ratio makes the whole band fit. Example: a 200x200 band on an 800x400 plot
        // gives 0.25, so Ctrl zooms in by 4 and Shift zooms out by 4.
        const double ratio = std::min(double(band.width()) / m_plot.width(), double(band.height()) / m_plot.height());
        Zoom(m_bBandZoomIn ? 1.0 / ratio : ratio);
        return;
    }
    if (!m_bPanning) {
        // A click in empty space gives -1 and clears the marked standard.
        const int found = FindPoint(pos, true);
        if (found != m_nMarkedPoint) {
            m_nMarkedPoint = found;
            update();
        }
    }
    m_bDragging = false;
    m_bPanning = false;
    unsetCursor();
}

void CGraphic::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Nothing happens when no standard lies within the hit box.
    if (event->button() == Qt::LeftButton)
        CentreOn(FindPoint(event->position().toPoint(), true));
}

void CGraphic::wheelEvent(QWheelEvent* event)
{
    // One wheel notch is 120 units. A forward notch gives ZoomAt(1 / 1.2), widening the window;
    // two notches use 1.44.
    const double notches = event->angleDelta().y() / 120.0;
    // A purely horizontal scroll has no y delta and is left unaccepted.
    if (notches == 0)
        return;
    const double factor = std::pow(1.2, std::abs(notches));
    ZoomAt(notches > 0 ? 1.0 / factor : factor, event->position().toPoint());
    event->accept();
}

void CGraphic::keyPressEvent(QKeyEvent* event)
{
    // Only keypad keys zoom, about the window centre; all other keys go to QWidget.
    if (event->modifiers() & Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Plus: Zoom(2.0); return;
        case Qt::Key_Minus: Zoom(0.5); return;
        case Qt::Key_Asterisk: ShowAll(); return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

void CGraphic::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    const std::pair<int, QString> items[] = {
        {kZoomInCommand, QStringLiteral("Растянуть")},
        {kZoomOutCommand, QStringLiteral("Сжать")},
        {kShowAllCommand, QStringLiteral("Показать весь график")},
        {kNearestPointCommand, QStringLiteral("Переход к ближайшей точке")},
        {kLabelsCommand, QStringLiteral("Показать подписи")},
    };
    for (const auto& [id, text] : items)
        menu.addAction(text)->setData(id);
    // Zooms and the nearest-point command act where the menu was opened, not where an item was
    // chosen.
    const QPoint at = event->pos();
    // exec returns null when the menu is dismissed, and nothing runs.
    if (QAction* chosen = menu.exec(event->globalPos()))
        RunCommand(chosen->data().toInt(), at);
}

void CGraphic::RunCommand(int id, QPoint at)
{
    switch (id) {
    // Menu zooms keep the clicked data point fixed, unlike the keypad zooms about the centre.
    case kZoomInCommand: ZoomAt(2.0, at); break;
    case kZoomOutCommand: ZoomAt(0.5, at); break;
    case kShowAllCommand: ShowAll(); break;
    // Searches anywhere, without the hit-distance limit.
    case kNearestPointCommand: CentreOn(FindPoint(at, false)); break;
    case kLabelsCommand:
        m_bShowLabels = !m_bShowLabels;
        update();
        break;
    // Unknown ids are ignored.
    default: break;
    }
}
