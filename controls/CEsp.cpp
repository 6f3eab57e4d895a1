/*
 * Draws one spectrum of channel counts as coloured columns, with an optional overlay curve, KLM
 * line markers, regions of interest and graph markers, and lets the operator zoom, pan and edit
 * them with mouse, keys and a context menu. Each mode pairs a spectrum with an overlay of the same
 * index, and SelectMode copies the chosen spectrum into the working curve m_work, from which the
 * ROI map, the per-channel column widths and every marker's pixel position are derived. Channel
 * and pixel conversions go through integer column widths and their prefix sums, so RebuildWidths
 * must run whenever the pixel scale or channel count changes, followed by UpdatePositions. Draw
 * lays out the caption strip, plot and axis strip from font metrics. paintEvent renders through it
 * into an image, and DrawAside reuses it for clipboard and JPEG pictures while saving and
 * restoring the screen's view. Changes to regions, KLM elements and overlays are broadcast to
 * other windows through the post office.
 */
#include "controls/CEsp.h"

#include "controls/CEspOwner.h"
#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "physics/CEnergyScale.h"
#include "physics/XrayPhysics.h"
#include "platform/Prompt.h"
#include "platform/bus/BusReceivers.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QTabBar>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Zoom limits in pixels per channel; MinPixPerCh may lower the 0.1 floor further when the whole
// curve needs it to fit.
constexpr double kMinPixPerCh = 0.1;
constexpr double kMaxPixPerCh = 25.0;
constexpr double kMaxYScale = 10000.0;
// Floors for m_dYScale: in linear mode it is pixels per count, in logarithmic mode pixels per
// decade, so a scale of 30 keeps each factor of ten at least 30 pixels tall.
constexpr double kMinYScaleLinear = 1e-5;
constexpr double kMinYScaleLog = 30.0;
// The tab strip is at least this tall; kTabFrame is the space above and below the tab font's line.
constexpr int kTabStripHeight = 20;
constexpr int kTabFrame = 2;
// Compared with the squared distances in UpdateHover; a candidate farther than this clears the
// hover.
constexpr int kHoverRadius2 = 25;  // 5 pixels
// Qt reports a Cyrillic letter key by its upper-case code point; ES shares the key with the Latin C.
constexpr int kKeyCyrillicEs = 0x0421;

// The display's colours when the colour file names none.
const std::array<ColorRef, 6> kOwnColours = {MakeColorRef(220, 192, 0),   MakeColorRef(255, 255, 255),
                                             MakeColorRef(255, 255, 255), MakeColorRef(200, 200, 200),
                                             MakeColorRef(0, 0, 192),     MakeColorRef(55, 55, 55)};
// Screen colours of columns inside a region, inside the selected region, and of the bar shown over
// a hovered bound of the selected region.
const ColorRef kRoiColour = MakeColorRef(255, 128, 128);
const ColorRef kSelRoiColour = MakeColorRef(255, 0, 0);
const ColorRef kBoundColour = MakeColorRef(0, 255, 255);

// Indexed by KLM line number; the pairs 18/19, 20/21 and 22/23 are the escape and sum peaks that
// SetKlmElement derives from Ma, La1 and Ka1 respectively.
const char* const kLineNames[CKlmMarker::kLines] = {
    "Ka1", "Ka2", "Kb1", "Kb2", "Kb3", "La1", "La2", "Lb1", "Lb2", "Lb3", "Lb4", "Lg1",
    "Lg2", "Lg3", "Ll",  "Ln",  "Ma",  "Mb",  "Esc", "Sum", "Esc", "Sum", "Esc", "Sum"};

// Larger magnitude of the two; NaN never wins.
double LargerMagnitude(double m, double v)
{
    // On equal magnitudes m is kept, so among channels that share a pixel the first of equal size
    // decides the column.
    return std::abs(v) > std::abs(m) ? v : m;
}

// Clamps to half the int range, leaving headroom when a pixel offset is later added to the result;
// NaN fails the first comparison and becomes INT_MIN / 2.
int ClampToInt(double v)
{
    if (!(v > INT_MIN / 2))
        return INT_MIN / 2;
    if (v > INT_MAX / 2)
        return INT_MAX / 2;
    return static_cast<int>(v);
}

// The first of 1 k, 2 k, 5 k (k = 0.001, 0.01, ...) not below raw; decimals counts down from 3.
bool NiceStep(double raw, double& step, int& decimals)
{
    // No step for a non-finite or non-positive span; ComputeTicks then sets the step to 0 and no
    // ticks are drawn.
    if (!std::isfinite(raw) || raw <= 0.0)
        return false;
    int counter = 3;
    // Example: raw 0.37 passes 0.001 to 0.2 and stops at 0.5 with decimals 1; raw 37 reaches k =
    // 10, where counter is -1, giving step 50 with decimals 0.
    for (double k = 0.001; k < 1e11; k *= 10.0, --counter) {
        for (double m : {1.0, 2.0, 5.0}) {
            if (m * k >= raw) {
                step = m * k;
                decimals = std::max(counter, 0);
                return true;
            }
        }
    }
    return false;
}

// One pixel every 4, as the grid and the current KLM marker are dotted.
void DottedVertical(QPolygon& points, int x, int y0, int y1)
{
    // The upper end is excluded, and the direction of y0 and y1 does not matter.
    for (int y = std::min(y0, y1); y < std::max(y0, y1); y += 4)
        points.append(QPoint(x, y));
}

void DottedHorizontal(QPolygon& points, int x0, int x1, int y)
{
    for (int x = x0; x < x1; x += 4)
        points.append(QPoint(x, y));
}

// Right and bottom are exclusive, so the outline lies on the last pixels inside; the horizontal
// pass draws the corners, the vertical pass skips them.
void SolidRectangle(QPolygon& points, const EspRect& r)
{
    for (int x = r.left; x < r.right; ++x) {
        points.append(QPoint(x, r.top));
        points.append(QPoint(x, r.bottom - 1));
    }
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        points.append(QPoint(r.left, y));
        points.append(QPoint(r.right - 1, y));
    }
}

// The screen grid: each pixel becomes NOT (pen XOR pixel), so it shows on any field colour. Written
// straight into the screen image (the raster operation of the painter takes a slow path per point);
// another device gets the painter's own raster operation.
void DrawNotXorPoints(QPainter& painter, const QPolygon& points, const QColor& colour)
{
    // Works because QImage is a QPaintDevice; the direct path needs no transform, no clip and a
    // 32-bit pixel format, otherwise Qt's raster operation is used.
    auto* image = dynamic_cast<QImage*>(painter.device());
    const bool direct = image && painter.transform().isIdentity() && !painter.hasClipping() &&
                        (image->format() == QImage::Format_RGB32 || image->format() == QImage::Format_ARGB32);
    if (!direct) {
        painter.save();
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter.setPen(QPen(colour, 0));
        painter.drawPoints(points);
        painter.restore();
        return;
    }
    // The pen's alpha is dropped and each written pixel is made opaque. Example: pen 0x808080 over
    // a black pixel gives NOT 0x808080, that is 0x7F7F7F.
    const QRgb pen = colour.rgb() & 0xFFFFFF;
    const int width = image->width();
    const int height = image->height();
    for (const QPoint& p : points) {
        // The direct path has no clipping, so points off the image are skipped here.
        if (p.x() < 0 || p.y() < 0 || p.x() >= width || p.y() >= height)
            continue;
        auto* line = reinterpret_cast<QRgb*>(image->scanLine(p.y()));
        line[p.x()] = 0xFF000000 | (~(pen ^ line[p.x()]) & 0xFFFFFF);
    }
}

} // namespace

CEsp::CEsp(QWidget* parent) : QWidget(parent)
{
    // paintEvent covers the whole widget with its image, so Qt need not erase the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Tracking delivers moves without a button held, so hover and readout follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // The own colours hold until LoadSettings applies the colour file.
    m_colours = kOwnColours;
    m_settings.SetName("CInterfaceColorArray");

    m_pTabs = new QTabBar(this);
    m_pTabs->setProperty("controlId", kTabStripId);
    m_pTabs->setExpanding(false);
    QFont tabFont(QStringLiteral("Arial"));
    tabFont.setPointSizeF(8.5);
    m_pTabs->setFont(tabFont);
    // A tab within the modes selects that mode; an index past them means the tab bar is stale and
    // is rebuilt; -1 comes when the last tab is removed.
    connect(m_pTabs, &QTabBar::currentChanged, this, [this](int tab) {
        if (tab < 0)
            return;
        if (tab < std::max(GetSpectrumCount(), GetOverlayCount()))
            SelectMode(tab);
        else
            RebuildTabs();
    });

    // Element data for Z = 1 to 99, stored at index Z - 1, read by SetKlmElement and the
    // nearest-element searches.
    m_elements.reserve(99);
    for (int z = 1; z <= 99; ++z) {
        m_elements.push_back(std::make_unique<CKlmElement>());
        m_elements.back()->Initialize(z);
    }
    BuildMenu();

    // Other windows set the current KLM element and the selected region through these bus
    // messages.
    BusReceivers::Handle(this, tqSetCurrentKLMMsg,
                         [this](std::int32_t w, std::int32_t l) { return OnSetCurrentKlm(w, l); });
    BusReceivers::Handle(this, tqSelectedRoiChangedMsg,
                         [this](std::int32_t w, std::int32_t l) { return OnSelectedRoiChanged(w, l); });

    // Gives the widget a working curve of 1024 zero channels, so widths, the ROI map and scales
    // exist before any data arrives.
    const std::vector<double> zeros(1024, 0.0);
    SetData(static_cast<int>(zeros.size()), zeros.data(), false);
    RebuildTabs();
    // paintEvent draws nothing until this is set, so no paint runs on a half-built widget.
    m_bDrawEnabled = true;
}

CEsp::~CEsp() = default;

// ---------------------------------------------------------------- model

void CEsp::SetData(int count, const double* values, bool autoFitY)
{
    // A negative count is treated as empty, and a null values pointer as a curve of zeros.
    count = std::max(count, 0);
    std::vector<double> v(static_cast<std::size_t>(count), 0.0);
    if (values)
        std::copy(values, values + count, v.begin());
    SetWorking(std::move(v));
    // While the left button is held the new curve is stored, but no Y fit is made and no repaint
    // is requested here.
    if (m_bButtonHeld)
        return;
    if (autoFitY)
        FitYScale();
    Redraw();
}

void CEsp::SetWorking(std::vector<double> values)
{
    // A first curve or a new length sets m_bCountChanged, and the next paint then rescales both
    // axes.
    if (!m_bHaveData || values.size() != m_work.size())
        m_bCountChanged = true;
    m_bHaveData = true;
    m_work = std::move(values);
    // A shorter curve must not leave the view starting past its end.
    m_nFirst = std::clamp(m_nFirst, 0, std::max(ChannelCount() - 1, 0));
    // Widths come before UpdatePositions because ChannelToPixel reads the prefix sums; the ROI map
    // is resized to the new curve.
    RebuildWidths();
    UpdateRoiMap();
    UpdatePositions();
}

void CEsp::RebuildWidths()
{
    // Channel i gets trunc((i + 1) p) - trunc(i p) pixels, so columns tile the plot without drift:
    // at p = 2.5 the widths run 2, 3, 2, 3; at p = 0.4 they run 0, 0, 1, 0, 1. m_prefix[i] is the
    // offset of channel i's column from channel 0's.
    const int n = ChannelCount();
    m_widths.assign(static_cast<std::size_t>(n), 0);
    if (n == 1)
        m_widths[0] = static_cast<int>(m_dPixPerCh);
    for (int i = 0; i + 1 < n; ++i)
        m_widths[i] = static_cast<int>((i + 1) * m_dPixPerCh) - static_cast<int>(i * m_dPixPerCh);
    // The last channel copies its neighbour's width, as the loop stops one short.
    if (n >= 2)
        m_widths[n - 1] = m_widths[n - 2];
    m_prefix.assign(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        m_prefix[i + 1] = m_prefix[i] + m_widths[i];
}

void CEsp::SetSpectrumCount(int n)
{
    n = std::max(n, 0);
    // Resizing keeps existing curves; new ones start empty. SelectMode then clamps the current
    // mode and reloads m_work.
    m_spectra.resize(static_cast<std::size_t>(n));
    m_spectrumNames.resize(static_cast<std::size_t>(n));
    RebuildTabs();
    SelectMode(m_nCurrentMode);
}

void CEsp::SetSpectrumName(int i, const QString& name)
{
    if (i < 0 || i >= GetSpectrumCount())
        return;
    m_spectrumNames[i] = name;
    RebuildCaption();
}

// Resamples counts on a calibrated channel axis onto a uniform energy grid of kGridKeV bins, each
// bin taking the fractional overlap of the input channels it spans; the output length covers
// energies up to that of channel 2048, whatever the input count.
std::optional<std::vector<double>> CEsp::Rebin(int count, const double* values, double zero, double gain,
                                                double quadratic) const
{
    // Values from files: a non-finite calibration or an absurd length would loop for ever or
    // allocate without bound.
    if (!std::isfinite(zero) || !std::isfinite(gain) || !std::isfinite(quadratic) || gain < 0.0 || count < 0)
        return std::nullopt;
    // With zero gain every channel would have the same energy, so the operator is told and nothing
    // is returned.
    if (gain == 0.0) {
        Prompt::Error("Коэффициент = 0.");
        return std::nullopt;
    }
    const CEnergyScale scale{zero, gain, quadratic};
    const double top = scale.Energy(2048.0);
    const double length = top / kGridKeV + 1.0;
    // A NaN length fails the first test.
    if (!(length >= 1.0) || length > kMaxChannels)
        return std::nullopt;
    const int total = static_cast<int>(length);
    std::vector<double> out(static_cast<std::size_t>(total), 0.0);
    auto position = [&](double e) { return scale.ChannelOf(e); };
    // Bins start at the grid index of the zero offset, at least 1; bin 0 and the last bin (the
    // loop ends at total - 2) stay zero.
    const int start = std::max(1, static_cast<int>(zero / kGridKeV));
    for (int j = start; j <= total - 2; ++j) {
        double xl = position(kGridKeV * j);
        const double xh = position(kGridKeV * (j + 1));
        // A bin that starts below the first channel takes only its part above it (truncation
        // would count -0.3 as channel 0 and weigh channel 0 by 1.3).
        if (xh <= 0.0)
            continue;
        xl = std::max(xl, 0.0);
        const int il = static_cast<int>(xl);
        // The upper edge is capped before the int conversion.
        const int ih = static_cast<int>(std::min(xh, 1e9));
        // The first bin that reaches past the input's last channel ends the loop; it and the bins
        // above it stay zero.
        if (ih > count - 1)
            break;
        if (ih <= il) {
            // A bin inside one channel takes its fraction of that channel.
            out[j] = (xh - xl) * values[il];
        } else {
            double sum = 0.0;
            for (int k = il + 1; k < ih; ++k)
                sum += values[k];
            // Example: xl = 3.25 and xh = 5.5 take 0.75 of channel 3, all of channel 4 and 0.5 of
            // channel 5.
            out[j] = sum + (xh - ih) * values[ih] + (1.0 - (xl - il)) * values[il];
        }
    }
    return out;
}

bool CEsp::SetSpectrum(int i, int count, const double* values, double zero, double gain, double quadratic,
                       const QString& name)
{
    // A bad index or a refused rebinning returns false and leaves the spectrum unchanged.
    if (i < 0 || i >= GetSpectrumCount())
        return false;
    auto out = Rebin(count, values, zero, gain, quadratic);
    if (!out)
        return false;
    m_spectra[i].values = std::move(*out);
    // Tabs show the curve's own name, and an empty name gets a numbered default; the caption reads
    // m_spectrumNames, which this does not change.
    m_spectra[i].name = name.isEmpty() ? QString::asprintf("Набор %d", i + 1) : name;
    RebuildTabs();
    SelectMode(m_nCurrentMode);
    return true;
}

void CEsp::SetOverlayCount(int n)
{
    n = std::max(n, 0);
    m_overlays.resize(static_cast<std::size_t>(n));
    m_overlayNames.resize(static_cast<std::size_t>(n));
    RebuildTabs();
    RebuildCaption();
}

void CEsp::SetOverlayName(int i, const QString& name)
{
    if (i < 0 || i >= GetOverlayCount())
        return;
    m_overlayNames[i] = name;
    RebuildCaption();
}

bool CEsp::SetOverlay(int i, int count, const double* values, double zero, double gain, double quadratic,
                      const QString& name)
{
    if (i < 0 || i >= GetOverlayCount())
        return false;
    auto out = Rebin(count, values, zero, gain, quadratic);
    if (!out)
        return false;
    // The overlay is drawn straight from m_overlays in Draw, so only a repaint is needed, with no
    // change to the working curve.
    m_overlays[i].values = std::move(*out);
    m_overlays[i].name = name.isEmpty() ? QString::asprintf("Набор %d", i + 1) : name;
    RebuildTabs();
    RebuildCaption();
    Redraw();
    return true;
}

void CEsp::AddSpectrum(int count, const double* values, const QString& name)
{
    CEspCurve curve;
    curve.values.assign(static_cast<std::size_t>(std::max(count, 0)), 0.0);
    if (values)
        std::copy(values, values + std::max(count, 0), curve.values.begin());
    curve.name = name;
    // Only the first spectrum added gets flag 1. The new spectrum becomes the current mode.
    curve.flag = m_spectra.empty() ? 1 : 0;
    m_spectra.push_back(std::move(curve));
    m_spectrumNames.push_back(name);
    RebuildTabs();
    SelectMode(GetSpectrumCount() - 1);
}

void CEsp::SetSpectrumData(int i, int count, const double* values, bool autoFitY)
{
    // An index one past the end appends a spectrum named after that index instead of replacing
    // one.
    if (i == GetSpectrumCount()) {
        AddSpectrum(count, values, QString::asprintf("AutoAdd%-d", i));
        return;
    }
    if (i < 0 || i > GetSpectrumCount())
        return;
    m_spectra[i].values.assign(static_cast<std::size_t>(std::max(count, 0)), 0.0);
    if (values)
        std::copy(values, values + std::max(count, 0), m_spectra[i].values.begin());
    Redraw();
    // Only the current mode's curve is on show, so only then is the working curve replaced, with
    // the optional Y fit.
    if (i == m_nCurrentMode)
        SetData(count, values, autoFitY);
}

void CEsp::MakeEmptySpectra(int n)
{
    n = std::max(n, 0);
    // Replaces every spectrum with n zero curves of 2048 channels named 1 to n; the current mode
    // is not reselected, so m_work keeps its curve until SelectMode runs.
    m_spectra.assign(static_cast<std::size_t>(n), CEspCurve{});
    m_spectrumNames.assign(static_cast<std::size_t>(n), QString());
    for (int i = 0; i < n; ++i) {
        m_spectra[i].values.assign(2048, 0.0);
        m_spectra[i].name = QString::number(i + 1);
        m_spectrumNames[i] = m_spectra[i].name;
    }
    RebuildTabs();
}

namespace {

// Zero-fills the caller's n values and copies what the curve has, cutting a longer curve short; it
// returns the curve's own length whatever n is, so a call with no buffer reports the size.
int CopyCurve(const std::vector<CEspCurve>& curves, const std::vector<QString>& names, int i, int n, double* out,
              QString* name)
{
    if (i < 0 || i >= static_cast<int>(curves.size()))
        return 0;
    const auto& values = curves[i].values;
    if (out && n > 0) {
        std::fill(out, out + n, 0.0);
        std::copy_n(values.begin(), std::min<std::size_t>(static_cast<std::size_t>(n), values.size()), out);
    }
    if (name)
        *name = names[i];
    return static_cast<int>(values.size());
}

} // namespace

int CEsp::GetSpectrum(int i, int n, double* out, QString* name) const
{
    return CopyCurve(m_spectra, m_spectrumNames, i, n, out, name);
}

int CEsp::GetOverlay(int i, int n, double* out, QString* name) const
{
    return CopyCurve(m_overlays, m_overlayNames, i, n, out, name);
}

int CEsp::GetSpectrumSize(int i) const
{
    return i >= 0 && i < GetSpectrumCount() ? static_cast<int>(m_spectra[i].values.size()) : 0;
}

QString CEsp::GetSpectrumName(int i) const
{
    return i >= 0 && i < GetSpectrumCount() ? m_spectrumNames[i] : QString();
}

QString CEsp::GetOverlayName(int i) const
{
    return i >= 0 && i < GetOverlayCount() ? m_overlayNames[i] : QString();
}

void CEsp::SelectMode(int i)
{
    // With no modes at all, modes - 1 is -1 and i becomes 0, which then loads a zero curve.
    const int modes = std::max(GetSpectrumCount(), GetOverlayCount());
    i = std::max(0, std::min(i, modes - 1));
    const bool otherMode = i != m_nCurrentMode;
    m_nCurrentMode = i;
    if (i < GetSpectrumCount()) {
        SetWorking(m_spectra[i].values);
    } else {
        // A mode past the spectra (overlay only) shows a zero curve as long as the longer of the
        // working curve and the first spectrum, so the overlay has channels to be drawn over.
        std::size_t length = m_work.size();
        if (!m_spectra.empty())
            length = std::max(length, m_spectra[0].values.size());
        SetWorking(std::vector<double>(length, 0.0));
    }
    // The modes share one Y scale, fitted to the mode on show when its set arrived: a mode brought
    // forward later (measured at another voltage, far more counts) is fitted as it comes into view,
    // unless the operator has set Y himself.
    if (otherMode)
        FitArrivedSpectrum();
    // Signals are blocked, so setting the tab does not call SelectMode again through
    // currentChanged.
    if (m_pTabs && i < m_pTabs->count() && m_pTabs->currentIndex() != i) {
        const QSignalBlocker block(m_pTabs);
        m_pTabs->setCurrentIndex(i);
    }
    RebuildCaption();
    Redraw();
}

void CEsp::RebuildCaption()
{
    const int i = m_nCurrentMode;
    // Only a mode with a spectrum gets a caption; a matching overlay name is appended after a
    // slash.
    if (i < 0 || i >= GetSpectrumCount())
        return;
    m_strCaption = m_spectrumNames[i];
    if (i < GetOverlayCount())
        m_strCaption += QStringLiteral(" / ") + m_overlayNames[i];
    Redraw();
}

int CEsp::TabHeight() const
{
    // No modes gives no tab strip, and Draw then uses the full height.
    if (std::max(GetSpectrumCount(), GetOverlayCount()) == 0)
        return 0;
    // A line of the tabs' font between the tab's top and bottom frame lines.
    const int line = m_pTabs ? m_pTabs->fontMetrics().height() : 0;
    // Example: a font line of 14 pixels needs 18, so the 20-pixel minimum applies.
    return std::max(kTabStripHeight, line + 2 * kTabFrame);
}

void CEsp::RebuildTabs()
{
    if (!m_pTabs)
        return;
    // Blocked so that adding and removing tabs does not select modes through currentChanged.
    const QSignalBlocker block(m_pTabs);
    const int modes = std::max(GetSpectrumCount(), GetOverlayCount());
    const int selected = m_pTabs->currentIndex();
    while (m_pTabs->count() > modes)
        m_pTabs->removeTab(m_pTabs->count() - 1);
    while (m_pTabs->count() < modes)
        m_pTabs->addTab(QString());
    for (int t = 0; t < modes; ++t)
        m_pTabs->setTabText(t, t < GetSpectrumCount() ? m_spectra[t].name : m_overlays[t].name);
    if (modes > 0)
        m_pTabs->setCurrentIndex(std::clamp(selected, 0, modes - 1));
    m_pTabs->setGeometry(0, 0, width(), TabHeight());
    m_pTabs->setVisible(modes > 0);
    Redraw();
}

void CEsp::UpdateTabs(bool erase)
{
    Q_UNUSED(erase);
    RebuildTabs();
    m_pTabs->update();
    update();
}

void CEsp::Redraw()
{
    update();
}

// ---------------------------------------------------------------- conversions

void CEsp::OnRoiListChanged()
{
    Broadcast(tqEspRoiListChangedMsg, 0, 15);
}

int CEsp::EnergyToChannel(double keV) const
{
    // Zero gain maps every energy to channel 0.
    if (m_dGain == 0.0)
        return 0;
    // The display's own linear grid, energies at channel centres; the small offset keeps a channel's
    // own centre energy in that channel despite rounding.
    return ClampToInt(CEnergyScale{m_dZero, m_dGain, 0.0}.ChannelOf(keV) - 0.5 + 1e-9);
}

double CEsp::ChannelToEnergy(int channel) const
{
    return CEnergyScale{m_dZero, m_dGain, 0.0}.Energy(channel + 0.5);
}

int CEsp::RawPixelToChannel(int x) const
{
    // The channel whose column [trunc(i p), trunc((i + 1) p)) holds the pixel, so that a pixel maps
    // back to the channel drawn there (rounding to the nearest channel edge named the right-hand
    // neighbour on the right half of every column at high zoom).
    // Below one pixel per channel several channels share a pixel: the first of them.
    const double r = x - m_plot.left;
    // Example at p = 2.5 with r = 4: holding = ceil(2 - 1e-9) - 1 = 1, starting = ceil(1.6) = 2,
    // so channel 1, whose column spans pixels 2 to 4, is returned.
    const double holding = std::ceil((r + 1.0) / m_dPixPerCh - 1e-9) - 1.0;
    const double starting = std::ceil(r / m_dPixPerCh - 1e-9);
    return ClampToInt(m_nFirst + std::min(holding, starting));
}

int CEsp::PixelToChannel(int x) const
{
    const int ch = RawPixelToChannel(x);
    // -1 marks a pixel left of channel 0 or right of the curve's last channel.
    return ch < 0 || ch > ChannelCount() - 1 ? -1 : ch;
}

int CEsp::ChannelToPixel(int channel) const
{
    // A channel left of the view has no pixel: -1.
    if (channel < m_nFirst)
        return -1;
    const int n = ChannelCount();
    const int end = std::min(channel, n);
    int x = m_plot.left + m_prefix[end] - m_prefix[std::min(m_nFirst, n)];
    // A visible channel maps to its column's centre; a channel at or past the curve's end maps to
    // the right edge of the last column. Example: p = 2.5, first 0, channel 1 gives left + 2 + 1.
    if (channel < n)
        x += m_widths[channel] / 2;
    return x;
}

int CEsp::ValueToY(double value) const
{
    double y = m_nBaseline;
    if (!m_bLog)
        y = m_nBaseline - std::trunc(value * m_dYScale);
    else if (value > 0.0)
        y = m_nBaseline - std::trunc(std::log10(1000.0 * value) * m_dYScale);
    if (std::isnan(y))
        y = m_nBaseline;
    // Clamped in double, so 1e30 counts or NaN never reach an int conversion.
    const double top = m_plot.top;
    const double bottom = std::max(m_plot.bottom, m_plot.top);
    return static_cast<int>(std::max(top, std::min(bottom, y)));
}

double CEsp::YToValue(int y) const
{
    // Without a positive scale there is no inverse, and 1 is returned.
    if (!(m_dYScale > 0.0))
        return 1.0;
    const double d = (m_nBaseline - y) / m_dYScale;
    // The inverse of ValueToY without its clamp, so a y above the plot still gives a value.
    return m_bLog ? std::pow(10.0, d) / 1000.0 : d;
}

// ---------------------------------------------------------------- scales

int CEsp::LastPlotChannel() const
{
    // The channel drawn at the plot's last pixel column; it exceeds the curve's last channel when
    // the view runs past the end.
    return RawPixelToChannel(m_plot.right - 1);
}

double CEsp::MinPixPerCh(int plotWidth) const
{
    // Zoomed out no further than ten channels a pixel, or than the whole curve where that is wider:
    // a set rebinned finer than the plot's pixels (4097 bins of 10 eV in a 400-pixel preview) is still
    // fitted whole.
    const int n = ChannelCount();
    return plotWidth > 0 && n > 0 ? std::min(kMinPixPerCh, static_cast<double>(plotWidth) / n) : kMinPixPerCh;
}

void CEsp::SetXScale(double pixelsPerChannel)
{
    // A request outside the limits is ignored, leaving the scale as it was.
    if (!(pixelsPerChannel >= MinPixPerCh(m_plot.Width()) && pixelsPerChannel <= kMaxPixPerCh))
        return;
    const int n = ChannelCount();
    const int cursorBefore = RawPixelToChannel(m_nCursorX);
    const int firstBefore = m_nFirst;
    m_dPixPerCh = pixelsPerChannel;
    // While the view would run past the curve's end, the view first slides left; once it starts at
    // channel 0, the scale grows by 0.1 % steps until the curve fills the plot or the maximum is
    // reached.
    while (LastPlotChannel() > n - 1) {
        if (m_nFirst > 0) {
            --m_nFirst;
            continue;
        }
        if (m_dPixPerCh >= kMaxPixPerCh)
            break;
        m_dPixPerCh = std::min(m_dPixPerCh * 1.001, kMaxPixPerCh);
    }
    RebuildWidths();
    const int cursorNow = RawPixelToChannel(m_nCursorX);
    // Keeps the channel under m_nCursorX at the same pixel. Example: cursor on channel 500 with
    // first 100 (offset 400); after doubling the scale the cursor shows offset 200, so first
    // becomes 300 and channel 500 is under the cursor again.
    SetFirstChannel(m_nFirst + ((cursorBefore - firstBefore) - (cursorNow - m_nFirst)));
    UpdatePositions();
    Redraw();
}

void CEsp::SetFirstChannel(int channel)
{
    // An out-of-range first channel is ignored; an accepted one is pulled back so the view does
    // not run past the curve's end.
    if (channel < 0 || channel >= ChannelCount())
        return;
    m_nFirst = channel;
    while (LastPlotChannel() > ChannelCount() - 1 && m_nFirst > 0)
        --m_nFirst;
    Redraw();
    UpdatePositions();
}

void CEsp::SetYScale(double scale)
{
    // The result lies between the mode's floor and 10000; NaN fails the comparison and becomes the
    // floor.
    if (scale >= kMaxYScale)
        scale = kMaxYScale;
    const double floor = m_bLog ? kMinYScaleLog : kMinYScaleLinear;
    if (!(scale > floor))
        scale = floor;
    m_dYScale = scale;
    UpdatePositions();
    Redraw();
}

double CEsp::LogRef(double m) const
{
    // Logarithmic: the height that log10(1000 m) takes, as ValueToY plots it.
    return m_bLog ? std::log10(1000.0 * m) : m;
}

void CEsp::AutoScaleX()
{
    if (ChannelCount() == 0)
        return;
    // With few channels the ratio can exceed 25 pixels per channel; SetXScale then ignores it and
    // only the first channel resets.
    SetXScale(static_cast<double>(m_plot.Width()) / ChannelCount());
    SetFirstChannel(0);
}

void CEsp::AutoScaleY()
{
    // Clears the operator's Y choice, so later mode changes fit again.
    m_bOperatorYScale = false;
    double m = 1.0;
    for (double v : m_work)
        if (std::abs(v) > m)
            m = std::abs(v);
    const double ref = LogRef(m);
    if (ref > 0.0)
        SetYScale((m_bBipolar ? 0.45 : 0.9) * m_plot.Height() / ref);
}

void CEsp::AutoScale()
{
    AutoScaleX();
    AutoScaleY();
}

void CEsp::FitYScale()
{
    double m = 1.0;
    for (double v : m_work)
        if (std::abs(v) > m)
            m = std::abs(v);
    // When the peak already plots within the range this test accepts, the scale is kept; otherwise
    // it is refitted to 45 % of the height (22 % bipolar).
    const int y = ValueToY(m);
    if (y > m_plot.top && y <= m_plot.Height())
        return;
    const double ref = LogRef(m);
    if (ref > 0.0)
        SetYScale((m_bBipolar ? 0.22 : 0.45) * m_plot.Height() / ref);
}

void CEsp::FitArrivedSpectrum()
{
    if (m_bOperatorYScale)
        return;
    // Before the first layout there is no plot to fit into: the first paint fits.
    if (m_plot.Height() <= 0) {
        m_bFitPending = true;
        return;
    }
    FitYScale();
}

void CEsp::SetEnergyScale(double zero, double gain)
{
    // Only marker pixels move here; tick positions follow in the next Draw.
    m_dZero = zero;
    m_dGain = gain;
    UpdatePositions();
    Redraw();
}

void CEsp::SetReadout(const QString& text)
{
    m_strReadout = text;
    // Only the caption strip is repainted, as the readout changes with every mouse move.
    update(m_captionStrip.ToQRect());
}

void CEsp::SetCaption(const QString& text)
{
    m_strCaption = text;
    Redraw();
}

void CEsp::SetBipolar(bool on)
{
    m_bBipolar = on;
    Redraw();
}

void CEsp::SetLogarithmic(bool on)
{
    m_bLog = on;
    Redraw();
}

void CEsp::LoadSettings()
{
    if (!IsLoaded(m_settings.Load()))
        return;
    // A kind the file no longer holds (a cancelled choice, an emptied file) shows in the own colour.
    m_colours = kOwnColours;
    for (int i = 0; i < m_settings.GetSize(); ++i) {
        const CInterfaceColorItem& item = std::as_const(m_settings)[i];
        ApplyColour(item.m_nKind, item.m_crColor);
    }
    Redraw();
}

std::array<ColorRef, 6> CEsp::OwnColours()
{
    return kOwnColours;
}

void CEsp::ApplyColour(int kind, ColorRef colour)
{
    if (kind >= 0 && kind < static_cast<int>(m_colours.size()))
        m_colours[kind] = colour & 0xFFFFFF;
}

ColorRef CEsp::Colour(int kind) const
{
    // An unknown kind gives 0.
    return kind >= 0 && kind < static_cast<int>(m_colours.size()) ? m_colours[kind] : 0;
}

// ---------------------------------------------------------------- drawing

QColor CEsp::WindowBackground(Scheme scheme) const
{
    return scheme == Scheme::Screen ? palette().color(QPalette::Button) : QColor(Qt::white);
}

void CEsp::DrawText(QPainter& painter, const QRect& box, int flags, const QString& text, bool klm)
{
    // Each drawn text is recorded with its device rectangle, font and a KLM flag; the lists are
    // cleared at the start of every Draw.
    m_drawnLabels.push_back(text);
    m_drawnTexts.push_back({text, painter.transform().mapRect(box), painter.font(), klm});
    painter.drawText(box, flags, text);
}

QFont CEsp::AxisFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.5);
    return font;
}

QString CEsp::YTitle() const
{
    return m_bCountRate ? QStringLiteral("Интенсивность (имп/сек)") : QStringLiteral("Интенсивность (имп)");
}

QSize CEsp::minimumSizeHint() const
{
    const QFontMetrics fm(AxisFont(), this);
    const int h = std::max(fm.height(), 1);
    const int w = std::max(fm.averageCharWidth(), 1);
    // The Y title, written in a font a line high, stands along the plot; the caption strip, the tick
    // labels and the X title take three lines and their gaps. The X title and a few ticks fit beside
    // the Y labels' twelve characters.
    QFont title = AxisFont();
    title.setPixelSize(h);
    const int length = QFontMetrics(title, this).horizontalAdvance(YTitle()) + 2;
    const int xTitle = fm.horizontalAdvance(QStringLiteral("Энергия (кэВ)")) + 2;
    // The caption strip: the readout's 20 and the hover label's 25 characters, then the caption.
    const int caption = 45 * w + fm.horizontalAdvance(m_strCaption) + 6;
    // Width: the 12-character Y label margin plus the X title or 24 characters, or the caption
    // strip if that is wider. Height: the Y title's length plus three lines and gaps, plus the
    // tabs.
    return QSize(std::max(12 * w + std::max(xTitle, 24 * w), caption), length + 3 * h + 9 + TabHeight());
}

void CEsp::Draw(QPainter& painter, const QRect& outerRect, Scheme scheme)
{
    painter.save();
    m_drawnLabels.clear();
    m_drawnTexts.clear();
    const QFont font = AxisFont();
    painter.setFont(font);
    painter.setPen(Qt::black);
    const QFontMetrics fm(font, painter.device());
    const int h = std::max(fm.height(), 1);
    const int w = std::max(fm.averageCharWidth(), 1);

    EspRect outer = EspRect::FromQRect(outerRect);
    // Pictures keep a one-pixel border on every side; the screen gives up only its last row.
    if (scheme != Scheme::Screen)
        outer = {outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
    else
        outer.bottom -= 1;

    // The plot is laid out again only when the outer rectangle changes: a caption strip of h + 4
    // on top, a 12-character margin for Y labels on the left, tick labels and the X title below.
    if (!m_prevOuter || *m_prevOuter != outer) {
        EspRect plot = outer;
        plot.bottom -= h;
        plot.top += h + 4;
        plot.left += 12 * w;
        plot.bottom -= h + 4;
        if (m_prevOuter) {
            // Keep the same channels and counts in view at the new size.
            if (m_plot.Width() > 0 && plot.Width() > 0)
                m_dPixPerCh = std::clamp(m_dPixPerCh * plot.Width() / m_plot.Width(), MinPixPerCh(plot.Width()), kMaxPixPerCh);
            if (m_plot.Height() > 0 && plot.Height() > 0) {
                const double floor = m_bLog ? kMinYScaleLog : kMinYScaleLinear;
                m_dYScale = std::clamp(m_dYScale * plot.Height() / m_plot.Height(), floor, kMaxYScale);
            }
        }
        m_plot = plot;
        m_prevOuter = outer;
        RebuildWidths();
    }
    if (m_bScreenDraw) {
        // Mouse hit tests use these strips, so only screen drawing updates them; a picture of
        // another size leaves them alone.
        m_captionStrip = {outer.left, outer.top, outer.right, outer.top + h + 4};
        m_axisStrip = {outer.left, outer.bottom - (h + 4), outer.right, outer.bottom};
    }

    const QColor background = WindowBackground(scheme);
    DrawCaptionStrip(painter, outer, h, w, scheme);
    painter.fillRect(EspRect{outer.left, outer.top, outer.left + 12 * w, outer.bottom}.ToQRect(), background);
    painter.fillRect(EspRect{outer.left, outer.bottom - (h + 4), outer.right, outer.bottom}.ToQRect(), background);

    // Bipolar puts the baseline at mid-height so negative counts draw below it.
    m_nBaseline = m_bBipolar ? m_plot.bottom - m_plot.Height() / 2 : m_plot.bottom;
    m_nHeightAbove = m_nBaseline - m_plot.top;
    // Marker heights and KLM line tops depend on the baseline just set, so positions are refreshed
    // before ticks and drawing.
    UpdatePositions();
    ComputeTicks(outer, h, w);

    const EspRect work{outer.left + 12 * w, outer.top + h + 4, outer.right - 1, outer.bottom - (h + 4)};
    painter.fillRect(work.ToQRect(), background);
    EspRect plot = m_plot;
    // Pictures leave 10 pixels free on the right of the plot.
    if (scheme != Scheme::Screen)
        plot.right -= 10;
    painter.fillRect(plot.ToQRect(), scheme == Scheme::Screen ? ToQColor(m_colours[CInterfaceColorItem::SpectrumField])
                                                              : QColor(Qt::white));

    // Columns and the overlay are clipped to the plot; axes, labels and markers are drawn after
    // clipping is turned off.
    painter.setClipRect(plot.ToQRect());
    DrawSpectrum(painter, plot, scheme);
    if (m_nCurrentMode < GetOverlayCount()) {
        const auto& overlay = m_overlays[m_nCurrentMode].values;
        QPen pen(ToQColor(m_colours[CInterfaceColorItem::Contour]), 1);
        if (scheme == Scheme::Print)
            pen = QPen(Qt::black, 1);
        else if (scheme == Scheme::ColourPicture)
            pen = QPen(QColor(255, 0, 0), 2);
        painter.setPen(pen);
        // Drawn over the current mode's spectrum, no further than the shorter of the two curves.
        DrawStepLine(painter, plot, overlay, static_cast<int>(std::min(overlay.size(), m_work.size())));
    }
    painter.setClipping(false);
    DrawAxes(painter, plot, h, w, scheme);
    DrawKlm(painter, plot, h, scheme);
    painter.setPen(Qt::black);
    for (const CGraphMarker& marker : m_markers)
        marker.Draw(painter, plot.ToQRect(), scheme != Scheme::Screen);
    painter.restore();
}

void CEsp::DrawCaptionStrip(QPainter& painter, const EspRect& outer, int h, int w, Scheme scheme)
{
    const EspRect strip{outer.left, outer.top, outer.right, outer.top + h + 4};
    painter.fillRect(strip.ToQRect(), WindowBackground(scheme));
    // The readout takes 20 average character widths, the hover label the next 25, and the caption
    // the rest.
    const EspRect boxes[3] = {
        {strip.left, strip.top, strip.left + 20 * w, strip.bottom},
        {strip.left + 20 * w, strip.top, strip.left + 45 * w, strip.bottom},
        {strip.left + 45 * w, strip.top, strip.right, strip.bottom},
    };
    const QString texts[3] = {m_strReadout, m_strHover, m_strCaption};
    for (int b = 0; b < 3; ++b) {
        const EspRect box{boxes[b].left + 2, boxes[b].top + 2, boxes[b].right - 2, boxes[b].bottom - 2};
        if (box.Width() <= 0 || box.Height() <= 0)
            continue;
        // The screen shows each box sunken, grey above and left, white below and right; pictures
        // show only the caption's text.
        if (scheme == Scheme::Screen) {
            painter.setPen(QColor(127, 127, 127));
            painter.drawLine(box.left, box.top, box.right - 1, box.top);
            painter.drawLine(box.left, box.top, box.left, box.bottom - 1);
            painter.setPen(Qt::white);
            painter.drawLine(box.left, box.bottom - 1, box.right - 1, box.bottom - 1);
            painter.drawLine(box.right - 1, box.top, box.right - 1, box.bottom - 1);
        } else if (b != 2) {
            continue;
        }
        painter.setPen(Qt::black);
        painter.save();
        painter.setClipRect(box.ToQRect());
        DrawText(painter, box.ToQRect(), Qt::AlignLeft | Qt::AlignTop, texts[b]);
        painter.restore();
    }
}

void CEsp::ComputeTicks(const EspRect& outer, int h, int w)
{
    EspRect d = outer;
    d.left += 12 * w;
    d.bottom -= h + 4;
    EspRect t = d;
    t.left += 12 * w;
    t.bottom -= h + 4;

    // Small previews: the divisors are at least 1, so the step stays finite.
    const int xDivisor = std::max(1, t.Width() / (6 * w));
    // The energy span of the tick area divided by the divisor. Example: width 600 and w = 6 give
    // 16 divisions; at 1 pixel per channel and gain 0.01 the span is 6 keV, raw 0.375, and
    // NiceStep picks 0.5 with format "%.1f".
    const double xRaw = (t.Width() * m_dGain / m_dPixPerCh) / xDivisor;
    int decimals = 0;
    if (NiceStep(xRaw, m_dXStep, decimals)) {
        m_strXFormat = QString::asprintf("%%.%-df", decimals);
        const double e0 = ChannelToEnergy(m_nFirst);
        // The first multiple of the step at or above the energy of the first visible channel.
        m_dXOrigin = std::ceil(e0 / m_dXStep - 1e-9) * m_dXStep;
    } else {
        m_dXStep = 0.0;
    }
    const int yDivisor = std::max(1, t.Height() / (4 * h));
    // The value at the top of the area divided by the divisor; in logarithmic mode ticks fall on
    // decades, and this step only chooses the label format.
    const double yRaw = YToValue(d.top) / yDivisor;
    if (!NiceStep(yRaw, m_dYStep, decimals))
        m_dYStep = 0.0;
}

int CEsp::ColumnEnd(int channel) const
{
    // The pixel just past the channel's column.
    return m_plot.left + m_prefix[channel + 1] - m_prefix[m_nFirst];
}

void CEsp::DrawSpectrum(QPainter& painter, const EspRect& plot, Scheme scheme)
{
    const int n = ChannelCount();
    if (n == 0 || m_nFirst >= n)
        return;
    // Pictures draw the curve as a 2-pixel step line; the screen fills columns.
    if (scheme != Scheme::Screen) {
        painter.setPen(QPen(scheme == Scheme::Print ? QColor(Qt::black) : QColor(0, 0, 255), 2));
        DrawStepLine(painter, plot, m_work, n);
        return;
    }
    const QColor normal = ToQColor(m_colours[CInterfaceColorItem::Spectrum]);
    const QColor inRoi = ToQColor(kRoiColour);
    const QColor inSelected = ToQColor(kSelRoiColour);
    const QColor bound = ToQColor(kBoundColour);
    // Columns are gathered per colour and filled in three calls.
    std::array<QVector<QRect>, 3> columns;
    for (auto& list : columns)
        list.reserve(plot.Width() + 1);
    int x = plot.left;
    int c = x;
    double m = 0.0;
    int rank = 0;  // strongest colour of the open column: 0 plain, 1 ROI, 2 selected ROI
    bool boundBar = false;
    // Channels that share a pixel merge into one column, opened at c: it takes their largest
    // magnitude and strongest region colour and spans from the value to the baseline, so negative
    // counts go below it.
    auto close = [&](int end) {
        if (!boundBar) {
            const int y = ValueToY(m);
            const int top = std::min(y, m_nBaseline);
            const int height = std::max(y, m_nBaseline) - top;
            if (height > 0)
                columns[rank].append(QRect(c, top, std::max(1, end - c), height));
        }
        c = end;
        m = 0.0;
        rank = 0;
        boundBar = false;
    };
    for (int ch = m_nFirst; ch < n && x < plot.right; ++ch) {
        // Example at 0.4 pixels per channel: channels 0 to 2 add no width before channel 2, so x
        // stays at c and they accumulate; channel 3 finds x one past c and closes a one-pixel
        // column showing the largest of channels 0 to 2.
        if (c < x)
            close(x);
        const int roi = m_roiMap[ch];
        const int chRank = roi < 0 ? 0 : roi == m_nSelRoi ? 2 : 1;
        rank = std::max(rank, chRank);
        m = LargerMagnitude(m, m_work[ch]);
        if (m_nSelRoi >= 0 && m_nSelRoi < static_cast<int>(m_rois.size())) {
            const CSpectrumRoi& sel = m_rois[m_nSelRoi];
            // When the hover is on a bound of the selected region, that bound's channel is painted
            // as a full-height bar, and the column it falls in is not drawn over it.
            if ((ch == sel.lowerChannel && m_hover.lower == m_nSelRoi) ||
                (ch == sel.upperChannel && m_hover.upper == m_nSelRoi)) {
                painter.fillRect(QRect(x, plot.top, std::max(1, m_widths[ch]), m_nBaseline - plot.top), bound);
                boundBar = true;
            }
        }
        x += m_widths[ch];
    }
    if (c < x)
        close(std::min(x, plot.right));
    const QColor colours[3] = {normal, inRoi, inSelected};
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int r = 0; r < 3; ++r) {
        painter.setBrush(colours[r]);
        // One drawRects call per colour.
        painter.drawRects(columns[r]);
    }
    painter.restore();
}

void CEsp::DrawStepLine(QPainter& painter, const EspRect& plot, const std::vector<double>& values, int count)
{
    if (m_nFirst >= count)
        return;
    int x = plot.left;
    int c = x;
    double m = 0.0;
    // The first riser starts from the first visible channel's own height.
    int previous = ValueToY(values[m_nFirst]);
    // Each closed column draws its top at its value, from its left edge to end, then a riser at
    // its left edge from the previous column's height.
    auto close = [&](int end) {
        const int y = ValueToY(m);
        painter.drawLine(end, y, c, y);
        painter.drawLine(c, y, c, previous);
        previous = y;
        c = end;
        m = 0.0;
    };
    for (int ch = m_nFirst; ch < count && x < plot.right; ++ch) {
        if (c < x)
            close(x);
        m = LargerMagnitude(m, values[ch]);
        x += m_widths[ch];
    }
    if (c < x)
        close(std::min(x, plot.right));
}

QString CEsp::FormatYLabel(double t, double step, bool logarithmic)
{
    // Logarithmic labels are sized by the tick itself, linear ones by the step. Examples: step
    // 5000 gives "5.0e3", step 2 "%.0f", step 0.5 "0.5", and the logarithmic tick 0.1 gives
    // "0.10".
    const double size = logarithmic ? std::abs(t) : step;
    if (size > 1000.0) {
        // "2.0e+03" is written 2.0e3: mantissa, "e", the exponent without sign and leading zeros.
        const QString full = QString::asprintf("%3.1e", t);
        const int e = full.indexOf(QLatin1Char('e'));
        QString exponent = full.mid(e + 2);
        while (exponent.size() > 1 && exponent.startsWith(QLatin1Char('0')))
            exponent.remove(0, 1);
        return full.left(e + 1) + exponent;
    }
    if (size > 1.999)
        return QString::asprintf("%.0f", t);
    if (!logarithmic && size > 0.1999)
        return QString::asprintf("%.1f", t);
    return QString::asprintf("%.2f", t);
}

void CEsp::DrawAxes(QPainter& painter, const EspRect& plot, int h, int w, Scheme scheme)
{
    QColor gridColour = ToQColor(m_colours[CInterfaceColorItem::Grid]);
    if (scheme == Scheme::Print)
        gridColour = Qt::black;
    else if (scheme == Scheme::ColourPicture)
        gridColour = QColor(192, 192, 192);
    QPolygon grid;

    painter.setPen(Qt::black);
    const QString xTitle = QStringLiteral("Энергия (кэВ)");
    const int xTitleWidth = QFontMetrics(painter.font(), painter.device()).horizontalAdvance(xTitle) + 2;
    DrawText(painter, QRect(plot.right / 2 - xTitleWidth / 2, plot.bottom + h, xTitleWidth, h + 2),
             Qt::AlignHCenter | Qt::AlignTop, xTitle);

    // X ticks and the vertical grid.
    const int n = ChannelCount();
    if (m_dXStep > 0.0 && m_nFirst < n) {
        int k = 0;
        // A tick goes at the first channel whose centre energy reaches the next multiple of the
        // step and is labelled with that multiple. Example: step 0.5, origin 1.0, channel energies
        // 0.98 and 1.01: the tick sits on the 1.01 channel labelled 1.0.
        for (int ch = m_nFirst; ch < n; ++ch) {
            const int xc = ColumnEnd(ch) - m_widths[ch] + m_widths[ch] / 2;
            if (xc >= plot.right)
                break;
            const double e = ChannelToEnergy(ch);
            if (e + 1e-9 < m_dXOrigin + k * m_dXStep)
                continue;
            DottedVertical(grid, xc, plot.top, plot.bottom);
            const QString label = QString::asprintf(m_strXFormat.toLatin1().constData(), m_dXOrigin + k * m_dXStep);
            DrawText(painter, QRect(xc - 6 * w, plot.bottom, 12 * w, h + 2), Qt::AlignHCenter | Qt::AlignTop, label);
            // Every multiple already passed by this channel's energy is skipped, so a channel
            // wider than the step takes one tick.
            while (m_dXOrigin + k * m_dXStep <= e + 1e-9)
                ++k;
        }
    }

    // Y ticks and the horizontal grid.
    auto yTick = [&](double t) {
        const int y = ValueToY(t);
        // Ticks within half a line of the plot's edges are skipped, so labels stay beside the
        // plot; scanning upward, the first tick above the top ends the loop.
        if (y > plot.bottom - h / 2)
            return true;  // below the plot: skip, go on
        if (y < plot.top + h / 2)
            return false;  // above: stop
        DottedHorizontal(grid, plot.left, plot.right, y);
        DrawText(painter, QRect(0, y - h / 2, plot.left - 5, h + 2), Qt::AlignRight | Qt::AlignTop,
                 FormatYLabel(t, m_dYStep, m_bLog));
        return true;
    };
    if (m_bLog) {
        // Decades from 1e-20 up, until one would plot above the top.
        for (int k = -20; k <= 19; ++k)
            if (!yTick(std::pow(10.0, k)))
                break;
    } else if (m_dYStep > 0.0) {
        // Multiples from -20 steps up, so a bipolar plot gets ticks below the baseline too.
        for (int i = -20; i < 20; ++i)
            if (!yTick(i * m_dYStep))
                break;
    }

    // The frame.
    SolidRectangle(grid, plot);
    // Grid and frame share one point list: NOT-XOR onto the screen image, plain points in
    // pictures.
    if (scheme == Scheme::Screen) {
        DrawNotXorPoints(painter, grid, gridColour);
    } else {
        painter.setPen(QPen(gridColour, 0));
        painter.drawPoints(grid);
    }

    // The Y title, a quarter turn counter-clockwise, centred on the plot height.
    // On a plot lower than the title the font shrinks until the title fits its height.
    const QString title = YTitle();
    QFont titleFont = AxisFont();
    titleFont.setPixelSize(h);
    titleFont.setWeight(QFont::Normal);
    int length = QFontMetrics(titleFont, painter.device()).horizontalAdvance(title);
    // The title shrinks a pixel at a time, down to 4 pixels, while it is longer than the plot is
    // high.
    while (length > plot.Height() && titleFont.pixelSize() > 4) {
        titleFont.setPixelSize(titleFont.pixelSize() - 1);
        length = QFontMetrics(titleFont, painter.device()).horizontalAdvance(title);
    }
    painter.save();
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    // The origin goes to the left margin at the title's lower end, then the quarter turn makes the
    // text run upward from there.
    painter.translate(m_plot.left - 12 * w + 1, plot.top + (plot.Height() + length) / 2);
    painter.rotate(-90.0);
    DrawText(painter, QRect(0, 0, length + 2, QFontMetrics(titleFont, painter.device()).height()),
             Qt::AlignLeft | Qt::AlignTop, title);
    painter.restore();
}

void CEsp::DrawKlm(QPainter& painter, const EspRect& plot, int h, Scheme scheme)
{
    QColor normal = ToQColor(m_colours[CInterfaceColorItem::ExtraKlm]);
    QColor highlight = ToQColor(m_colours[CInterfaceColorItem::MainKlm]);
    if (scheme == Scheme::Print) {
        normal = QColor(55, 55, 55);
        highlight = Qt::black;
    } else if (scheme == Scheme::ColourPicture) {
        normal = Qt::black;
        highlight = Qt::black;
    }
    for (int mi = 0; mi < static_cast<int>(m_klm.size()); ++mi) {
        const CKlmMarker& marker = m_klm[mi];
        for (int l = 0; l < CKlmMarker::kLines; ++l) {
            // An energy below 0.1 keV means no such line for this element.
            if (marker.m_dEnergy[l] < 0.1)
                continue;
            const int x = marker.m_nLineX[l];
            const int top = marker.m_nLineTop[l];
            // A top of 0 marks a line past the curve's end (set by UpdatePositions); lines at or
            // beyond the plot's sides are skipped too.
            if (top <= 0 || x <= plot.left + 1 || x >= plot.right)
                continue;
            const bool hovered = mi == m_hover.klmMarker && l == m_hover.klmLine;
            const bool current = mi == m_nCurKlm;
            const QColor& colour = hovered ? highlight : normal;
            // A hovered line is dotted in 2-pixel highlight, lines of the current marker dotted in
            // 1-pixel normal colour, all others solid.
            if (hovered || current) {
                painter.setPen(QPen(colour, hovered ? 2 : 1));
                QPolygon dots;
                DottedVertical(dots, x, top, m_nBaseline);
                painter.drawPoints(dots);
            } else {
                painter.setPen(QPen(colour, 0));
                painter.drawLine(x, m_nBaseline, x, top);
            }
        }
    }
    DrawKlmLabels(painter, plot, h, normal, highlight);
}

void CEsp::DrawKlmLabels(QPainter& painter, const EspRect& plot, int h, const QColor& normal, const QColor& highlight)
{
    struct Label {
        int marker, line, rank;
    };
    std::vector<Label> labels;
    for (int mi = 0; mi < static_cast<int>(m_klm.size()); ++mi)
        for (int l = 0; l < CKlmMarker::kLines; ++l) {
            const CKlmMarker& marker = m_klm[mi];
            const int x = marker.m_nLineX[l];
            if (marker.m_dEnergy[l] < 0.1 || marker.m_nLineTop[l] <= 0 || x <= plot.left + 1 || x >= plot.right)
                continue;
            const bool hovered = mi == m_hover.klmMarker && l == m_hover.klmLine;
            // Rank 0 for the hovered line, 1 for the current marker's lines, 2 for the rest.
            labels.push_back({mi, l, hovered ? 0 : mi == m_nCurKlm ? 1 : 2});
        }
    // Lower rank first, then stronger intensity; the stable sort keeps marker and line order among
    // equals, so earlier labels claim their places first.
    std::stable_sort(labels.begin(), labels.end(), [this](const Label& a, const Label& b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        return m_klm[a.marker].m_dIntensity[a.line] > m_klm[b.marker].m_dIntensity[b.line];
    });
    const QFontMetrics fm(painter.font(), painter.device());
    std::vector<QRect> placed;
    for (const Label& label : labels) {
        const CKlmMarker& marker = m_klm[label.marker];
        const QString text = QString::fromStdString(marker.m_strSymbol) + QLatin1Char(':') + KlmLineName(label.line);
        const int width = fm.horizontalAdvance(text) + 2;
        // Above the line's top, else a line higher at a time, no higher than a line at the plot's top has it.
        const int left = std::clamp(marker.m_nLineX[label.line] - width / 2, plot.left, std::max(plot.left, plot.right - width));
        QRect box(left, marker.m_nLineTop[label.line] - h, width, h);
        const auto taken = [&placed](const QRect& r) {
            return std::any_of(placed.begin(), placed.end(), [&r](const QRect& p) { return p.intersects(r); });
        };
        // A label overlapping one already placed moves up a line at a time; one still overlapping
        // after passing the plot's top is dropped.
        while (taken(box) && box.top() >= plot.top)
            box.translate(0, -h);
        if (taken(box))
            continue;
        placed.push_back(box);
        painter.setPen(label.rank == 0 ? highlight : normal);
        DrawText(painter, box, Qt::AlignHCenter | Qt::AlignTop, text, true);
    }
}

void CEsp::paintEvent(QPaintEvent*)
{
    // Nothing is drawn before construction ends, while the widget is hidden or minimised, or when
    // it is 19 pixels or less on a side.
    if (!m_bDrawEnabled || width() <= 19 || height() <= 19 || !isVisible() || isMinimized())
        return;
    // An RGB32 image lets the grid use DrawNotXorPoints' direct path.
    QImage image(size(), QImage::Format_RGB32);
    // Draw leaves the strip under the tab bar (which paints only its tabs) and the last row alone.
    image.fill(WindowBackground(Scheme::Screen));
    {
        QPainter painter(&image);
        // Only this draw updates the mouse hit strips.
        m_bScreenDraw = true;
        Draw(painter, QRect(0, TabHeight(), width(), height() - TabHeight()), Scheme::Screen);
        m_bScreenDraw = false;
    }
    QPainter(this).drawImage(0, 0, image);
    // The image covers the editor's area, so the editor is asked to repaint.
    if (m_pEditor)
        m_pEditor->update();
    // Autoscaling needs the plot that Draw just laid out, so it runs after painting; its scale
    // changes request another paint. It also covers a pending fit.
    if (m_bCountChanged) {
        AutoScale();
        m_bCountChanged = false;
        m_bFitPending = false;
    }
    if (m_bFitPending) {
        m_bFitPending = false;
        FitArrivedSpectrum();
    }
}

void CEsp::resizeEvent(QResizeEvent*)
{
    // The tab strip follows the new width at once; the plot itself is laid out again in the next
    // Draw.
    if (m_pTabs)
        m_pTabs->setGeometry(0, 0, width(), TabHeight());
    UpdatePositions();
    Redraw();
}

CEsp::ViewState CEsp::SaveView() const
{
    return {m_dPixPerCh, m_dYScale, m_nFirst, m_prevOuter, m_plot, m_widths, m_prefix,
            m_nBaseline, m_nHeightAbove};
}

void CEsp::RestoreView(const ViewState& view)
{
    m_dPixPerCh = view.pixPerCh;
    m_dYScale = view.yScale;
    // The first channel is clamped to the curve as it is now.
    m_nFirst = std::clamp(view.first, 0, std::max(ChannelCount() - 1, 0));
    m_prevOuter = view.prevOuter;
    m_plot = view.plot;
    m_nBaseline = view.baseline;
    m_nHeightAbove = view.heightAbove;
    RebuildWidths();
    UpdatePositions();
}

void CEsp::DrawAside(QPainter& painter, const QRect& outerRect, Scheme scheme)
{
    // Another size would rescale the screen's view: it is saved and put back.
    const ViewState view = SaveView();
    Draw(painter, outerRect, scheme);
    RestoreView(view);
}

QImage CEsp::RenderPicture(Scheme scheme)
{
    QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawAside(painter, image.rect(), scheme);
    return image;
}

void CEsp::CopyToClipboard()
{
    // A yes chooses a colour picture, otherwise a black-on-white print picture.
    const bool colour = Prompt::Ask("Сделать цветную копию?");
    const QImage image = RenderPicture(colour ? Scheme::ColourPicture : Scheme::Print);
    QApplication::clipboard()->setImage(image);
}

CJpegWriter::Status CEsp::SaveJpeg(const QString& folder, bool colour)
{
    const int remembered = m_nCurrentMode;
    CJpegWriter::Status status = CJpegWriter::Status::Ok;
    // Each spectrum mode is selected in turn, which may refit Y, and saved as Spectrum0 followed
    // by its number from 1; the first failed write stops the loop. The current mode is restored,
    // and with no spectra the result is Ok.
    for (int i = 0; i < GetSpectrumCount(); ++i) {
        SelectMode(i);
        const QImage image = RenderPicture(colour ? Scheme::ColourPicture : Scheme::Screen);
        const QString path = folder + QLatin1Char('/') + QString::asprintf("Spectrum0%d.jpg", i + 1);
        status = m_jpeg.WriteJpeg(path, image);
        if (status != CJpegWriter::Status::Ok)
            break;
    }
    SelectMode(remembered);
    return status;
}

// ---------------------------------------------------------------- regions and markers

void CEsp::AddRoi(const QString& name, double lowerKeV, double upperKeV, int mode)
{
    CSpectrumRoi roi;
    roi.name = name;
    roi.lowerChannel = EnergyToChannel(lowerKeV);
    roi.upperChannel = EnergyToChannel(upperKeV);
    // -1 binds the region to the current mode.
    roi.mode = mode == -1 ? m_nCurrentMode : mode;
    roi.lowerPixel = ChannelToPixel(roi.lowerChannel);
    roi.upperPixel = ChannelToPixel(roi.upperChannel);
    m_rois.push_back(roi);
    UpdateRoiMap();
}

void CEsp::AddRoiByChannels(const QString& name, int lowerChannel, int upperChannel, int mode)
{
    CSpectrumRoi roi;
    roi.name = name;
    roi.lowerChannel = lowerChannel;
    roi.upperChannel = upperChannel;
    roi.lowerEnergy = ChannelToEnergy(lowerChannel);
    roi.upperEnergy = ChannelToEnergy(upperChannel);
    roi.mode = mode == -1 ? m_nCurrentMode : mode;
    roi.lowerPixel = ChannelToPixel(roi.lowerChannel);
    roi.upperPixel = ChannelToPixel(roi.upperChannel);
    m_rois.push_back(roi);
    UpdateRoiMap();
}

void CEsp::RemoveAllRois()
{
    m_rois.clear();
    // No stale hovered bound may be dragged past the empty list.
    m_hover.body = m_hover.lower = m_hover.upper = -1;
    m_nSelRoi = -1;
    UpdateRoiMap();
    OnRoiListChanged();
    m_strHover.clear();
    Broadcast(tqEspRoiDeleteMsg, 0, 15);
    Redraw();
}

void CEsp::UpdateRoiMap()
{
    // One entry per channel: the index of the region drawn there, or -1.
    m_roiMap.assign(m_work.size(), -1);
    // The selection is clamped to the list, becoming -1 when it is empty.
    if (m_nSelRoi > static_cast<int>(m_rois.size()) - 1)
        m_nSelRoi = static_cast<int>(m_rois.size()) - 1;
    for (int i = 0; i < static_cast<int>(m_rois.size()); ++i)
        if (m_rois[i].mode == m_nCurrentMode)
            MarkRoi(i);
    // The selected region is marked last, so its channels show as selected over any other, even
    // when it belongs to another mode.
    MarkRoi(m_nSelRoi);
}

void CEsp::MarkRoi(int i)
{
    if (i < 0 || i >= static_cast<int>(m_rois.size()))
        return;
    CSpectrumRoi& roi = m_rois[i];
    // Reversed bounds, as after dragging one past the other, are swapped together with their
    // pixels, energies and hovered bound, so the dragged bound carries on as the other one.
    if (roi.upperChannel < roi.lowerChannel) {
        std::swap(roi.lowerChannel, roi.upperChannel);
        std::swap(roi.lowerPixel, roi.upperPixel);
        std::swap(roi.lowerEnergy, roi.upperEnergy);
        std::swap(m_hover.lower, m_hover.upper);
    }
    // Channels outside the curve are skipped.
    const int last = std::min(roi.upperChannel, ChannelCount() - 1);
    for (int ch = std::max(roi.lowerChannel, 0); ch <= last; ++ch)
        m_roiMap[ch] = i;
}

QString CEsp::RoiLabel(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_rois.size()))
        return QString();
    const CSpectrumRoi& roi = m_rois[i];
    const int lo = std::clamp(roi.lowerChannel, 0, ChannelCount());
    const int hi = std::clamp(roi.upperChannel, 0, ChannelCount());
    double sum = 0.0;
    double top = 0.0;
    // Sums channels from the lower bound up to, but not including, the upper one.
    for (int ch = lo; ch < hi; ++ch) {
        sum += m_work[ch];
        top = std::max(top, m_work[ch]);
    }
    // The width in keV of a rectangle as tall as the peak with the same area. Example: sum 600,
    // peak 200, gain 0.01 give 0.030.
    const double width = top * m_dGain > 0.0 ? sum / top * m_dGain : 0.0;
    return QString::asprintf("%s %.0f %.3f", roi.name.toUtf8().constData(), sum, width);
}

QString CEsp::KlmLineName(int line)
{
    return line >= 0 && line < CKlmMarker::kLines ? QString::fromLatin1(kLineNames[line]) : QString();
}

void CEsp::SetKlmElement(CKlmMarker& marker, int slot, int z, bool broadcast)
{
    // Z outside 1 to 99 is ignored, and the marker is left as it was.
    if (z <= 0 || z >= 100)
        return;
    if (broadcast)
        Broadcast(tqSetCurrentKLMElementMsg, z, 15);
    const CKlmElement& element = *m_elements[z - 1];
    marker.m_nZ = z;
    marker.m_strSymbol = element.Symbol();
    for (int l = 0; l < 18; ++l) {
        marker.m_dEnergy[l] = element.LineEnergy(l);
        marker.m_dIntensity[l] = element.LineIntensity(l);
    }
    // Escape (Si Ka below, only for a line the detector's silicon absorbs in its K shell) and sum
    // (twice) peaks of Ka1, La1 and Ma; 0 where there is none.
    const int principal[3][3] = {{0, 22, 23}, {5, 20, 21}, {16, 18, 19}};
    for (const auto& p : principal) {
        const double e = marker.m_dEnergy[p[0]];
        const bool escapes = XrayPhysics::SiliconEscapeFraction(e) > 0.0;
        const double sum = 2.0 * e;
        marker.m_dEnergy[p[1]] = escapes ? e - XrayPhysics::kSiliconEscapeKeV : 0.0;
        // A sum below 0.2 keV becomes 0 and is not drawn.
        marker.m_dEnergy[p[2]] = sum < 0.2 ? 0.0 : sum;
        // Derived lines get intensity 3, so their drawn height is 3/110 of the height above the
        // baseline.
        marker.m_dIntensity[p[1]] = 3.0;
        marker.m_dIntensity[p[2]] = 3.0;
    }
    // The marker set becomes the current one.
    m_nCurKlm = slot;
    UpdatePositions();
}

void CEsp::RemoveAllKlm()
{
    m_klm.clear();
    m_hover.klmMarker = m_hover.klmLine = -1;
    UpdatePositions();
    m_strHover.clear();
    Redraw();
}

void CEsp::ToggleKlmElement(const QString& symbol)
{
    CElement element;
    element.InitializeBySymbol(symbol.toStdString());
    const int z = element.Number();
    // Removes the first marker other than the current one that shows this element. The current
    // marker is never removed here; when no other marker matches, a new one is added and becomes
    // current.
    for (int j = 0; j < static_cast<int>(m_klm.size()); ++j) {
        if (j == m_nCurKlm || m_klm[j].m_nZ != z)
            continue;
        m_klm.erase(m_klm.begin() + j);
        // Keeps m_nCurKlm pointing at the same marker after the erase.
        if (j < m_nCurKlm)
            --m_nCurKlm;
        m_hover.klmMarker = m_hover.klmLine = -1;
        Redraw();
        return;
    }
    m_klm.emplace_back();
    SetKlmElement(m_klm.back(), static_cast<int>(m_klm.size()) - 1, z, true);
    Redraw();
}

void CEsp::UpdatePositions()
{
    const int n = ChannelCount();
    for (CGraphMarker& marker : m_markers) {
        marker.m_nPixelX = ChannelToPixel(EnergyToChannel(marker.m_dX));
        marker.m_nPixelY = ValueToY(marker.m_dY);
    }
    for (CKlmMarker& marker : m_klm) {
        for (int l = 0; l < CKlmMarker::kLines; ++l) {
            const int ch = EnergyToChannel(marker.m_dEnergy[l]);
            marker.m_nLineX[l] = ChannelToPixel(ch);
            if (ch < n) {
                // A line rises in proportion to intensity: intensity 100 with 220 pixels above the
                // baseline gives 200 pixels; the top is clamped to the plot's top.
                const double rise = std::trunc(m_nHeightAbove * marker.m_dIntensity[l] / 110.0);
                marker.m_nLineTop[l] = std::max(m_plot.top, ClampToInt(m_nBaseline - rise));
            } else {
                // A line past the curve's end gets top 0, which drawing and hover skip.
                marker.m_nLineTop[l] = 0;
            }
        }
    }
    for (CSpectrumRoi& roi : m_rois) {
        roi.lowerPixel = ChannelToPixel(roi.lowerChannel);
        roi.upperPixel = ChannelToPixel(roi.upperChannel);
    }
}

int CEsp::FindNearestElement(double keV, int fromLine, int toLine) const
{
    if (fromLine < 0 || fromLine >= CKlmMarker::kLines || toLine < 0 || toLine >= CKlmMarker::kLines)
        return 0;
    double best = 1e11;
    int found = 0;
    // Searches Z 6 to 99 only and returns 0 when no line qualifies.
    for (int z = 6; z <= 99; ++z) {
        const CKlmElement& element = *m_elements[z - 1];
        for (int l = fromLine; l <= toLine; ++l) {
            // Ka1, La1 and Ma always count; in auto mode Kb1, Lb1 and Lg1 also do.
            const bool principal = l == 0 || l == 5 || l == 16;
            const bool extra = m_bAutoLines && (l == 2 || l == 7 || l == 11);
            if (!principal && !extra)
                continue;
            // A zero intensity means the element lacks the line.
            if (element.LineIntensity(l) == 0.0)
                continue;
            const double d = std::abs(keV - element.LineEnergy(l));
            if (d < best) {
                best = d;
                found = z;
            }
        }
    }
    return found;
}

int CEsp::FindElementByLine(double keV, int line) const
{
    if (line < 0 || line >= 18)
        return 0;
    double best = 1e11;
    int found = 0;
    for (int z = 6; z <= 99; ++z) {
        const CKlmElement& element = *m_elements[z - 1];
        if (element.LineIntensity(line) == 0.0)
            continue;
        const double d = std::abs(keV - element.LineEnergy(line));
        if (d < best) {
            best = d;
            found = z;
        }
    }
    return found;
}

void CEsp::Broadcast(unsigned msg, std::int32_t wParam, int mask)
{
    // Each message goes through a fresh post office with lParam 0.
    CPostOffice().PostToAll(msg, wParam, 0, false, mask);
}

std::int32_t CEsp::OnSetCurrentKlm(std::int32_t wParam, std::int32_t)
{
    // With no markers one is created, so the received element has a place.
    if (m_klm.empty())
        m_klm.emplace_back();
    const int slot = std::clamp(m_nCurKlm, 0, static_cast<int>(m_klm.size()) - 1);
    // Not broadcast, so a received element is not sent back out.
    SetKlmElement(m_klm[slot], slot, wParam, false);
    Redraw();
    return 0;
}

std::int32_t CEsp::OnSelectedRoiChanged(std::int32_t wParam, std::int32_t)
{
    // An index from another program that names no region means none.
    m_nSelRoi = wParam < -1 || wParam >= static_cast<int>(m_rois.size()) ? -1 : wParam;
    UpdateRoiMap();
    Redraw();
    return 0;
}

// ---------------------------------------------------------------- mouse and keys

void CEsp::UpdateReadout(int x, int y)
{
    const int ch = PixelToChannel(x);
    // Off the curve, the readout keeps its last text.
    if (ch < 0)
        return;
    const double e = ChannelToEnergy(ch);
    const double v = YToValue(y);
    QString text;
    if (m_bLog) {
        text = m_bEnergyReadout ? QString::asprintf("%4.3f, %4.3e       ", e, v)
                                : QString::asprintf("%5d, %4.1e       ", ch, v);
    } else {
        // Linear values take fewer decimals as they grow; trailing spaces pad the readout box.
        const char* value = v < 1 ? "%4.3f" : v < 10 ? "%4.2f" : v < 100 ? "%4.1f" : "%4.0f";
        const QByteArray format = (m_bEnergyReadout ? QByteArray("%4.3f, ") : QByteArray("%5d, ")) + value + "       ";
        text = m_bEnergyReadout ? QString::asprintf(format.constData(), e, v)
                                : QString::asprintf(format.constData(), ch, v);
    }
    SetReadout(text);
}

void CEsp::UpdateHover(int x, int y)
{
    const int ch = PixelToChannel(x);
    if (ch < 0)
        return;
    // Squared distances in 64 bits: a line far off a zoomed plot must not wrap round to "near".
    std::int64_t best = 10000;
    Hover h;
    for (int i = 0; i < static_cast<int>(m_markers.size()); ++i) {
        const std::int64_t d = m_markers[i].Distance(x, y);
        if (d < best) {
            best = d;
            h.marker = i;
        }
    }
    for (int mi = 0; mi < static_cast<int>(m_klm.size()); ++mi) {
        const CKlmMarker& marker = m_klm[mi];
        for (int l = 0; l < CKlmMarker::kLines; ++l) {
            // Only drawn lines can be under the mouse.
            if (marker.m_dEnergy[l] < 0.1 || marker.m_nLineTop[l] <= 0 || marker.m_nLineX[l] < 0)
                continue;
            const std::int64_t dx = static_cast<std::int64_t>(x) - marker.m_nLineX[l];
            // A KLM line counts by horizontal distance only when the mouse is below its top; above
            // it the distance is 4096, beyond the hover radius.
            const std::int64_t d = marker.m_nLineTop[l] < y ? dx * dx : 4096;
            if (d < best) {
                best = d;
                h.klmMarker = mi;
                h.klmLine = l;
                h.marker = -1;
            }
        }
    }
    // Region bounds count only with the mouse below a tenth of the above-baseline height over the
    // curve at this channel.
    if (y > ValueToY(m_work[ch]) - m_nHeightAbove / 10) {
        for (int i = 0; i < static_cast<int>(m_rois.size()); ++i) {
            const CSpectrumRoi& roi = m_rois[i];
            if (roi.mode != m_nCurrentMode)
                continue;
            const std::int64_t dl = static_cast<std::int64_t>(x) - roi.lowerPixel;
            const std::int64_t du = static_cast<std::int64_t>(x) - roi.upperPixel;
            if (dl * dl < best) {
                best = dl * dl;
                h.lower = i;
                h.upper = -1;
            }
            if (du * du < best) {
                best = du * du;
                h.upper = i;
                h.lower = -1;
            }
            // Only the selected region can be hovered as a body.
            if (x >= roi.lowerPixel && x <= roi.upperPixel && i == m_nSelRoi)
                h.body = i;
        }
    }
    // Bounds are kept only when the mouse lies within the selected region, so only its bounds can
    // be grabbed.
    if (h.body < 0 || h.body != m_nSelRoi)
        h.body = h.lower = h.upper = -1;
    if (best > kHoverRadius2)
        h.marker = h.klmMarker = h.klmLine = h.lower = h.upper = -1;
    // An unchanged hover requests no repaint.
    if (h == m_hover)
        return;
    if (m_hover.marker >= 0 && m_hover.marker < static_cast<int>(m_markers.size()))
        m_markers[m_hover.marker].m_bSelected = false;
    m_strHover.clear();
    m_hover = h;
    if (h.lower >= 0) {
        m_strHover = QStringLiteral("LBound of ") + m_rois[h.lower].name;
        // A hovered bound also names its region as the body, which dragging and deleting read.
        m_hover.body = h.lower;
    } else if (h.upper >= 0) {
        m_strHover = QStringLiteral("RBound of ") + m_rois[h.upper].name;
        m_hover.body = h.upper;
    } else if (h.body >= 0) {
        m_strHover = RoiLabel(h.body);
    } else if (h.klmMarker >= 0) {
        m_strHover = QString::fromStdString(m_klm[h.klmMarker].m_strSymbol) + QLatin1Char(':') + KlmLineName(h.klmLine);
    } else if (h.marker >= 0) {
        m_markers[h.marker].m_bSelected = true;
        m_strHover = m_markers[h.marker].m_sLabel;
    }
    Redraw();
}

void CEsp::Drag(int x, int y)
{
    if (m_hover.marker >= 0 && m_hover.marker < static_cast<int>(m_markers.size())) {
        // A marker moves only when x changes; the return also skips the vertical Y scaling below.
        if (x == m_lastPt.x())
            return;
        CGraphMarker& marker = m_markers[m_hover.marker];
        marker.m_nPixelX = x;
        marker.m_nPixelY = y;
        marker.m_dY = YToValue(y);
        const int ch = PixelToChannel(x);
        if (ch >= 0)
            marker.m_dX = ChannelToEnergy(ch);
        CloseLabelEditor();
        Redraw();
        return;
    }
    if (m_hover.klmMarker >= 0 && m_hover.klmMarker < static_cast<int>(m_klm.size())) {
        const int ch = PixelToChannel(x);
        if (ch >= 0) {
            CKlmMarker& marker = m_klm[m_hover.klmMarker];
            // The marker switches to the element whose same line lies nearest the energy under the
            // mouse.
            const int z = FindElementByLine(ChannelToEnergy(ch), m_hover.klmLine);
            if (z != 0 && z != marker.m_nZ) {
                SetKlmElement(marker, m_hover.klmMarker, z, true);
                m_strHover = QString::fromStdString(marker.m_strSymbol) + QLatin1Char(':') + KlmLineName(m_hover.klmLine);
                Redraw();
            }
        }
    } else if (m_bAxisDrag) {
        if (std::abs(x - m_lastPt.x()) > 2) {
            // The scale changes by the ratio of distances from the zoom cursor. Example: cursor at
            // 300, last x 200, now 150 gives 150/100, stretching by 1.5.
            SetXScale(static_cast<double>(m_nCursorX - x) * m_dPixPerCh / (m_nCursorX - m_lastPt.x()));
            m_lastPt.setX(x);
        }
    } else if (m_hover.lower >= 0 || m_hover.upper >= 0 || m_hover.body >= 0) {
        const int from = PixelToChannel(m_lastPt.x());
        const int to = PixelToChannel(x);
        if (from >= 0 && to >= 0 && from != to) {
            // Bounds and bodies move by whole channels, and m_lastPt moves only when a channel
            // step was made.
            const int d = from - to;
            const bool bodyOnly = m_hover.lower < 0 && m_hover.upper < 0;
            if (m_hover.lower >= 0 && m_hover.lower < static_cast<int>(m_rois.size()))
                m_rois[m_hover.lower].lowerChannel -= d;
            else if (m_hover.upper >= 0 && m_hover.upper < static_cast<int>(m_rois.size()))
                m_rois[m_hover.upper].upperChannel -= d;
            else if (bodyOnly && m_hover.body < static_cast<int>(m_rois.size())) {
                m_rois[m_hover.body].lowerChannel -= d;
                m_rois[m_hover.body].upperChannel -= d;
            }
            m_lastPt.setX(x);
            UpdateRoiMap();
            UpdatePositions();
            if (bodyOnly)
                m_strHover = RoiLabel(m_hover.body);
            OnRoiListChanged();
            Redraw();
        }
    } else {
        // Panning moves the view only once the mouse has passed more than one channel.
        const double d = (m_lastPt.x() - x) / m_dPixPerCh;
        if (std::abs(d) > 1.0) {
            SetFirstChannel(m_nFirst + static_cast<int>(d));
            m_lastPt.setX(x);
        }
    }
    if (y > 0 && m_plot.Height() > 0) {
        const double s = m_dYScale;
        // Vertical motion scales Y by 1 + 4 dy / height, clamped to 0.5 to 2: moving up an eighth
        // of the plot gives 1.5.
        const double factor = std::clamp(((m_lastPt.y() - y) * s * 4.0 / m_plot.Height() + s) / s, 0.5, 2.0);
        if (factor != 1.0)
            m_bOperatorYScale = true;
        SetYScale(factor * s);
        m_lastPt.setY(y);
    }
}

void CEsp::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_bButtonHeld && (event->buttons() & Qt::LeftButton))
        Drag(p.x(), p.y());
    else
        UpdateHover(p.x(), p.y());
    // The readout follows the mouse whether or not a drag is in progress.
    UpdateReadout(p.x(), p.y());
}

void CEsp::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // Context-menu commands that add KLM markers or normalise use the point of the last press.
        m_lastPt = p;
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_bButtonHeld = true;
    CloseLabelEditor();
    m_lastPt = p;
    // A click in the caption strip opens the menu.
    if (m_captionStrip.Contains(p.x(), p.y())) {
        UpdateMenu();
        m_pMenu->popup(event->globalPosition().toPoint());
        return;
    }
    // A press on the axis strip makes horizontal drags zoom instead of pan.
    m_bAxisDrag = m_axisStrip.Contains(p.x(), p.y());
    setFocus(Qt::MouseFocusReason);
}

void CEsp::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bButtonHeld = false;
}

void CEsp::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int x = event->position().toPoint().x();
    const int y = event->position().toPoint().y();
    const int ch = PixelToChannel(x);
    if (ch >= 0) {
        // With no selection, the last region of this mode that holds the click (in the zone below
        // the curve) becomes selected; with one, the selection clears.
        if (m_nSelRoi < 0) {
            if (y > ValueToY(m_work[ch]) - m_nHeightAbove / 10) {
                for (int i = 0; i < static_cast<int>(m_rois.size()); ++i) {
                    const CSpectrumRoi& roi = m_rois[i];
                    if (roi.mode == m_nCurrentMode && x > roi.lowerPixel && x < roi.upperPixel)
                        m_nSelRoi = i;
                }
            }
        } else {
            m_nSelRoi = -1;
        }
        UpdateRoiMap();
        Redraw();
        Broadcast(tqSelectedRoiChangedMsg, m_nSelRoi, 15);
    }
    // A double click on the axis strip sets the zoom cursor; elsewhere it edits the hovered
    // marker's label.
    if (m_axisStrip.Contains(x, y)) {
        m_nCursorX = x;
        Redraw();
    } else {
        CloseLabelEditor();
        if (m_hover.marker >= 0 && m_hover.marker < static_cast<int>(m_markers.size()))
            OpenLabelEditor(m_hover.marker);
    }
    if (ch >= 0)
        Broadcast(tqEnergyCursorChangedMsg, static_cast<std::int32_t>(std::trunc(ChannelToEnergy(ch) * 1000.0)), 15);
}

void CEsp::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    m_nCursorX = std::max(0, event->position().toPoint().x());
    // A forward turn multiplies the scale by 0.8, a backward turn by 1.25, keeping the channel
    // under the mouse in place; limits may refuse the change.
    SetXScale((delta > 0 ? 1.0 / 1.25 : 1.25) * m_dPixPerCh);
    event->accept();
}

void CEsp::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    const int key = event->key();
    if (const int id = KeyCommand(key, ctrl, keypad)) {
        RunCommand(id);
        return;
    }
    // The keypad's plus and minus only refresh the picture.
    if (keypad && (key == Qt::Key_Plus || key == Qt::Key_Minus)) {
        Redraw();
        return;
    }
    QWidget::keyPressEvent(event);
}

int CEsp::KeyCommand(int key, bool ctrl, bool keypad)
{
    // A key runs what its menu item runs. Copy is Ctrl with the C key in any layout (the Latin letter or
    // the Cyrillic one on the same key) or Ctrl+Insert; the scale keys are the keypad's.
    enum class Needs { Nothing, Ctrl, Keypad };
    struct Binding {
        int key;
        Needs needs;
        int id;
    };
    static constexpr Binding kBindings[]{
        {Qt::Key_C, Needs::Ctrl, IdCopy},
        {kKeyCyrillicEs, Needs::Ctrl, IdCopy},
        {Qt::Key_Insert, Needs::Ctrl, IdCopy},
        {Qt::Key_Delete, Needs::Nothing, IdDelete},
        {Qt::Key_B, Needs::Nothing, IdBipolar},
        {Qt::Key_L, Needs::Nothing, IdLogarithmic},
        {Qt::Key_O, Needs::Nothing, IdCopySpectrumToOverlay},
        {Qt::Key_S, Needs::Nothing, IdSwapSpectrumOverlay},
        {Qt::Key_X, Needs::Nothing, IdAutoScaleX},
        {Qt::Key_Y, Needs::Nothing, IdAutoScaleY},
        {Qt::Key_0, Needs::Keypad, IdAutoScale},
        {Qt::Key_Asterisk, Needs::Keypad, IdStretchX},
        {Qt::Key_Slash, Needs::Keypad, IdCompressX},
    };
    // Needs::Nothing accepts any modifiers; Ctrl or keypad bindings demand theirs. No match gives
    // 0.
    for (const Binding& b : kBindings)
        if (b.key == key && (b.needs != Needs::Ctrl || ctrl) && (b.needs != Needs::Keypad || keypad))
            return b.id;
    return 0;
}

void CEsp::contextMenuEvent(QContextMenuEvent* event)
{
    UpdateMenu();
    // A keyboard request opens the menu near the widget's top-left corner.
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
    m_pMenu->popup(at);
}

void CEsp::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Focus goes on to an open label editor.
    if (m_pEditor)
        m_pEditor->setFocus();
}

void CEsp::CloseLabelEditor()
{
    if (!m_pEditor)
        return;
    // The edited text is kept in its marker, if that marker still exists.
    if (m_nEditMarker >= 0 && m_nEditMarker < static_cast<int>(m_markers.size()))
        m_markers[m_nEditMarker].m_sLabel = m_pEditor->text();
    m_nEditMarker = -1;
    QLineEdit* editor = m_pEditor;
    // The member is cleared first so that any call during hiding sees no editor; deletion waits
    // for the event loop.
    m_pEditor = nullptr;
    editor->hide();
    editor->deleteLater();
}

void CEsp::OpenLabelEditor(int marker)
{
    const QFontMetrics fm(font());
    const int w = std::max(fm.averageCharWidth(), 1);
    const int h = fm.height();
    const CGraphMarker& m = m_markers[marker];
    m_pEditor = new QLineEdit(this);
    m_pEditor->setProperty("controlId", kLabelEditorId);
    m_pEditor->setAlignment(Qt::AlignCenter);
    // Centred over the marker, 24 characters wide, a little over a line above it. The caller
    // closes any open editor first.
    m_pEditor->setGeometry(m.m_nPixelX - 12 * w, m.m_nPixelY - 4 * h / 3, 24 * w, h + 6);
    m_pEditor->setText(m.m_sLabel);
    m_pEditor->selectAll();
    m_pEditor->show();
    m_pEditor->setFocus();
    m_nEditMarker = marker;
}

// ---------------------------------------------------------------- context menu and commands

void CEsp::BuildMenu()
{
    // The context menu: each item under its pop-up (nullptr: the menu itself), with the key that runs
    // the same command named in its text.
    struct Item {
        const char* popup;
        int id;
        const char* text;
        bool checkable = false;
    };
    static constexpr Item kItems[]{
        {"KLM", IdKlmAddAuto, "Добавить auto"},
        {"KLM", IdKlmAddK, "Добавить K-series"},
        {"KLM", IdKlmAddL, "Добавить L-series"},
        {"KLM", IdKlmAddM, "Добавить M-series"},
        {"KLM", IdDelete, "Удалить (delete)"},
        {"KLM", IdKlmDeleteAll, "Удалить все"},
        {"Контур", IdCopySpectrumToOverlay, "Копировать спектр в контур (O)"},
        {"Контур", IdSwapSpectrumOverlay, "Переключить спектр/контур  (S)"},
        {"Контур", IdShowOverlay, "Показать"},
        {"Контур", IdHideOverlay, "Скрыть"},
        {"Масштаб", IdAutoScale, "Автомасштаб (0)"},
        {"Масштаб", IdAutoScaleX, "Автомасштаб &X"},
        {"Масштаб", IdAutoScaleY, "Автомасштаб &Y"},
        {"Масштаб", IdStretchX, "Растянуть по X"},
        {"Масштаб", IdStretchY, "Растянуть по Y"},
        {"Масштаб", IdCompressX, "Сжать по X"},
        {"Масштаб", IdCompressY, "Сжать по Y"},
        {"Нормировать", IdNormalisePeak, "Пик"},
        {"Нормировать", IdNormalisePoint, "Точка"},
        {"Вычисления", IdSubtractOverlay, "Вычесть контур"},
        {"Вычисления", IdAddOverlay, "Добавить контур"},
        {"Вычисления", IdAttachOverlay, "Присоединить контур"},
        {"Вычисления", IdDeleteMode, "Удалить режим"},
        {"Режимы измерения", IdConditionsFromSpectrum, "Копировать из спектра"},
        {"Режимы измерения", IdConditionsToSpectrum, "Копировать в спектр"},
        {nullptr, IdLogarithmic, "Логарифм", true},
        {nullptr, IdBipolar, "Биполярный", true},
        {nullptr, IdEnergyReadout, "Энергия", true},
        {nullptr, IdCopy, "Копировать"},
    };
    m_pMenu = new QMenu(this);
    QMenu* popup = nullptr;
    const char* popupText = nullptr;
    // Consecutive items with the same pop-up name share one submenu; a new name opens a new one,
    // and a null name puts items on the menu itself.
    for (const Item& item : kItems) {
        if (!item.popup) {
            popup = m_pMenu;
        } else if (!popupText || std::strcmp(popupText, item.popup) != 0) {
            popup = m_pMenu->addMenu(QString::fromUtf8(item.popup));
        }
        popupText = item.popup;
        QAction* action = popup->addAction(QString::fromUtf8(item.text));
        const int id = item.id;
        // The command id stored in each action is read back by UpdateMenu.
        action->setData(id);
        action->setCheckable(item.checkable);
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    }
}

void CEsp::UpdateMenu()
{
    const bool canDelete = m_hover.body >= 0 || m_hover.marker >= 0 || m_hover.klmLine >= 0 || m_bOverlayShown;
    // findChildren searches recursively, so actions in submenus are included.
    const auto actions = m_pMenu->findChildren<QAction*>();
    for (QAction* action : actions) {
        switch (action->data().toInt()) {
        case IdDelete: action->setEnabled(canDelete); break;
        case IdLogarithmic: action->setChecked(m_bLog); break;
        case IdBipolar: action->setChecked(m_bBipolar); break;
        case IdEnergyReadout: action->setChecked(m_bEnergyReadout); break;
        default: break;
        }
    }
}

void CEsp::RunCommand(int id)
{
    switch (id) {
    case IdKlmAddAuto: AddKlmNearest(0, 23, true); break;
    case IdKlmAddK: AddKlmNearest(0, 4, false); break;
    case IdKlmAddL: AddKlmNearest(5, 15, false); break;
    case IdKlmAddM: AddKlmNearest(16, 19, false); break;
    case IdDelete: DeleteHovered(); break;
    case IdKlmDeleteAll: RemoveAllKlm(); break;
    case IdCopySpectrumToOverlay: CopySpectrumToOverlay(); break;
    case IdSwapSpectrumOverlay: SwapSpectrumOverlay(); break;
    case IdShowOverlay:
        // Showing restores the overlays stashed by the last hide; hiding stashes and clears them.
        m_overlays = m_hiddenOverlays;
        m_overlayNames = m_hiddenOverlayNames;
        m_bOverlayShown = true;
        RebuildTabs();
        RebuildCaption();
        Redraw();
        break;
    case IdHideOverlay:
        m_hiddenOverlays = m_overlays;
        m_hiddenOverlayNames = m_overlayNames;
        m_overlays.clear();
        m_overlayNames.clear();
        m_bOverlayShown = false;
        RebuildTabs();
        RebuildCaption();
        Redraw();
        break;
    case IdAutoScale: AutoScale(); break;
    case IdAutoScaleX: AutoScaleX(); break;
    case IdAutoScaleY: AutoScaleY(); break;
    case IdStretchX: SetXScale(m_dPixPerCh * 2.0); break;
    case IdStretchY:
        m_bOperatorYScale = true;
        SetYScale(m_dYScale * 2.0);
        break;
    case IdCompressX: SetXScale(m_dPixPerCh / 2.0); break;
    case IdCompressY:
        m_bOperatorYScale = true;
        SetYScale(m_dYScale / 2.0);
        break;
    case IdNormalisePeak: NormaliseOverlay(true); break;
    case IdNormalisePoint: NormaliseOverlay(false); break;
    case IdSubtractOverlay:
        if (m_pOwner)
            m_pOwner->SubtractOverlay();
        break;
    case IdAddOverlay:
        if (m_pOwner)
            m_pOwner->AddOverlay();
        break;
    case IdAttachOverlay:
        if (m_pOwner)
            m_pOwner->AttachOverlay();
        break;
    case IdDeleteMode:
        if (m_pOwner)
            m_pOwner->DeleteMode(m_nCurrentMode);
        break;
    case IdConditionsFromSpectrum: Broadcast(tqCopySpectrumConditionMsg, 1, 1); break;
    case IdConditionsToSpectrum: Broadcast(tqCopySpectrumConditionMsg, 2, 1); break;
    case IdLogarithmic:
        m_bLog = !m_bLog;
        // A change of mode also refits Y, as the scales of the two modes have different units.
        AutoScaleY();
        Redraw();
        break;
    case IdBipolar: SetBipolar(!m_bBipolar); break;
    case IdEnergyReadout:
        m_bEnergyReadout = !m_bEnergyReadout;
        Redraw();
        break;
    case IdCopy: CopyToClipboard(); break;
    case IdAddRoiHint: Prompt::Info("Для того чтобы добавить ROI, пользуйтесь таблицей элементов."); break;
    case IdRemoveAllRois: RemoveAllRois(); break;
    default: break;
    }
}

void CEsp::AddKlmNearest(int fromLine, int toLine, bool autoLines)
{
    m_bAutoLines = autoLines;
    // A click off the curve names no energy.
    const int ch = PixelToChannel(m_lastPt.x());
    if (ch < 0)
        return;
    const int z = FindNearestElement(ChannelToEnergy(ch), fromLine, toLine);
    m_klm.emplace_back();
    SetKlmElement(m_klm.back(), static_cast<int>(m_klm.size()) - 1, z, true);
    Redraw();
}

void CEsp::DeleteHovered()
{
    // One item is deleted in this order: hovered region, then graph marker, then KLM marker.
    if (m_hover.body >= 0 && m_hover.body < static_cast<int>(m_rois.size())) {
        const int roi = m_hover.body;
        m_rois.erase(m_rois.begin() + roi);
        // The selection follows its region; the hovered bounds named the deleted one.
        if (m_nSelRoi == roi)
            m_nSelRoi = -1;
        else if (m_nSelRoi > roi)
            --m_nSelRoi;
        m_hover.body = m_hover.lower = m_hover.upper = -1;
        UpdateRoiMap();
        OnRoiListChanged();
        Broadcast(tqEspRoiDeleteMsg, 0, 15);
    } else if (m_hover.marker >= 0 && m_hover.marker < static_cast<int>(m_markers.size())) {
        if (m_nEditMarker == m_hover.marker)
            CloseLabelEditor();
        m_markers.erase(m_markers.begin() + m_hover.marker);
        m_hover.marker = -1;
    } else if (m_hover.klmMarker >= 0 && m_hover.klmMarker < static_cast<int>(m_klm.size())) {
        m_klm.erase(m_klm.begin() + m_hover.klmMarker);
        if (m_nCurKlm > m_hover.klmMarker)
            --m_nCurKlm;
        m_hover.klmMarker = m_hover.klmLine = -1;
    } else {
        return;
    }
    m_strHover.clear();
    UpdatePositions();
    Redraw();
}

void CEsp::CopySpectrumToOverlay()
{
    m_overlays = m_spectra;
    m_overlayNames = m_spectrumNames;
    RebuildTabs();
    // The mode is clamped to the spectra, as the overlays now match them in count.
    SelectMode(std::min(m_nCurrentMode, std::max(GetSpectrumCount() - 1, 0)));
    Broadcast(tqCopySpectrumOverlayMsg, 0, 15);
}

void CEsp::SwapSpectrumOverlay()
{
    std::swap(m_spectra, m_overlays);
    std::swap(m_spectrumNames, m_overlayNames);
    SelectMode(m_nCurrentMode);
    RebuildTabs();
    Broadcast(tqSwapSpectrumOverlayMsg, 0, 15);
}

bool CEsp::CheckModes()
{
    if (GetSpectrumCount() == 0) {
        Prompt::Error("Число режимов спектра равно 0.");
        return false;
    }
    if (GetOverlayCount() == 0) {
        Prompt::Error("Число режимов контура равно 0.");
        return false;
    }
    if (GetSpectrumCount() != GetOverlayCount()) {
        Prompt::Error("Число режимов спектра не равно числу режимов контура.");
        return false;
    }
    // When the owner finds the modes unlike, the operator decides whether to go on.
    if (m_pOwner && !m_pOwner->CheckOverlayModes())
        return Prompt::Ask("Режимы спектра отличаются от режимов контура. Продолжать?");
    return true;
}

void CEsp::NormaliseOverlay(bool atPeak)
{
    if (!CheckModes())
        return;
    const int ch = PixelToChannel(m_lastPt.x());
    if (ch < 0 || m_nCurrentMode >= GetSpectrumCount() || m_nCurrentMode >= GetOverlayCount())
        return;
    const auto& s = m_spectra[m_nCurrentMode].values;
    const auto& o = m_overlays[m_nCurrentMode].values;
    const int ns = static_cast<int>(s.size());
    const int no = static_cast<int>(o.size());
    if (ch >= ns)
        return;
    if (!atPeak) {
        // Point mode scales the overlay by the ratio of spectrum to overlay at the clicked
        // channel, provided both are positive there.
        if (ch > no - 1)
            Prompt::Error("Число каналов спектра и контура не совпадают.");
        else if (s[ch] <= 0.0)
            Prompt::Error("Интенсивность спектра в точке равна 0.");
        else if (o[ch] <= 0.0)
            Prompt::Error("Интенсивность контура в точке равна 0.");
        else if (m_pOwner)
            m_pOwner->ScaleOverlay(s[ch] / o[ch]);
        return;
    }
    int left = ch;
    // The peak's edges are the lowest spectrum values within nine channels on each side, the left
    // search stopping at channel 1.
    for (int k = ch; k >= std::max(ch - 9, 1); --k)
        if (s[k] < s[left])
            left = k;
    int right = ch;
    for (int k = ch; k <= std::min(ch + 9, ns - 1); ++k)
        if (s[k] < s[right])
            right = k;
    // The sum cannot reach past the overlay's last channel.
    right = std::min(right, no - 1);
    double sumS = 0.0;
    double sumO = 0.0;
    for (int k = left; k <= right; ++k) {
        sumS += s[k];
        sumO += o[k];
    }
    // Both curves are summed over the same channels, and the overlay is scaled by the ratio when
    // both sums are positive.
    if (sumS <= 0.0)
        Prompt::Error("Интенсивность пика спектра равна 0.");
    else if (sumO <= 0.0)
        Prompt::Error("Интенсивность пика контура равна 0.");
    else if (m_pOwner)
        m_pOwner->ScaleOverlay(sumS / sumO);
}
