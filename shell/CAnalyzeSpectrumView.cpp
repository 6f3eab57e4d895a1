/*
 * Shows the shared multi-spectrum, contour (overlay) and KLM marker files in a CEsp display, and
 * carries the commands that rewrite those files. The constructor names each file array.
 * OnInitialUpdate and the bus handlers in RegisterMessages load the arrays. FillShownCounts turns
 * each mode into counts in m_buffer, which go to the display with the mode's energy scale. A
 * changing command loads its file with LoadForChange, edits the records, saves with SaveChanged
 * and posts a changed message; the handlers registered for those messages reload the display.
 * Configuration is always read through Config(), which repairs the calibration coefficients, and
 * written through ChangeConfig.
 */
#include "shell/CAnalyzeSpectrumView.h"

#include "controls/CEsp.h"
#include "controls/CTextToolBar.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CPostOffice.h"
#include "exchange/FileFailure.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "physics/XrayPhysics.h"
#include "platform/Cp1251.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CCmdUI.h"
#include "shell/CDefaultPrinter.h"
#include "shell/CDeleteElementsDlg.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureBar.h"
#include "shell/CShellPrompt.h"
#include "shell/CSpectrumArithmeticDlg.h"
#include "shell/CTellarixApp.h"
#include "shell/CommandIds.h"

#include <QAction>
#include <QKeySequence>
#include <QPainter>
#include <QPrinter>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// Reads a fixed-width char field that may lack a terminator: strnlen stops at width, so a full
// field yields width characters and nothing past it is read.
QString FixedText(const char* text, std::size_t width)
{
    return QString::fromUtf8(text, static_cast<qsizetype>(strnlen(text, width)));
}

// What a processing step needs besides the mode: the width of its windows in channels and the
// detector's pulse-pair time for the sum peaks.
struct ProcessingSetup {
    // Computed by ProcessingWidth, so it always lies between 10 and kChannels.
    int width;
    // Read from the detector's m_dSumPeaks and passed on to RemoveSumPeaks.
    double sumPeaks;
};

// The commands that process the whole spectrum: the question put first and the step each mode takes.
// A step that leaves a mark on a mode (flags: 1 escape and sum peaks removed, 2 background removed; the
// digital filter leaves both) is refused once the first mode bears it, and passes over a mode that does.
struct Processing {
    // The ShellCmd id; Process finds its row by this value, and RegisterCommands adds one command
    // per row.
    int id;
    const char* question;
    // Flag number tested with IsFlagSet and set with SetFlag; 0 means the step is never refused.
    int mark;
    // Shown when the first mode already bears the mark; null only in rows whose mark is 0, where
    // it is never read.
    const char* alreadyDone;
    void (*step)(CSpectrumItem&, const ProcessingSetup&);
};

// Row order carries no meaning, since every lookup goes by id; each step gets the setup Process
// builds once from mode 0 and the detector file.
constexpr Processing kProcessing[]{
    {ShellCmd::Smooth, "Сгладить спектр?", 0, nullptr, [](CSpectrumItem& s, const ProcessingSetup&) { s.Smooth(); }},
    {ShellCmd::RemoveBackground, "Удалить фон спектра?", 2, "Фон спектра уже удален.",
     [](CSpectrumItem& s, const ProcessingSetup& p) { s.Background(p.width, 2.0); }},
    {ShellCmd::RemoveEscapeAndSum, "Удалить Esc и Sum пики?", 1, "Esc и Sum пики уже удалены.",
     [](CSpectrumItem& s, const ProcessingSetup& p) {
         // Both removals run in one step under the single mark 1.
         s.RemoveEscapePeaks();
         s.RemoveSumPeaks(p.sumPeaks);
     }},
    {ShellCmd::DigitalFilter, "Провести цифровую фильтрацию?", 3, "Цифровая фильтрация уже проведена.",
     [](CSpectrumItem& s, const ProcessingSetup&) { s.DigitalFilter(); }},
    {ShellCmd::BackgroundBase, "Провести вычисление фоновой подложки?", 0, nullptr,
     [](CSpectrumItem& s, const ProcessingSetup& p) { s.FilterNet(p.width); }},
};

} // namespace

// Nothing is loaded here; the arrays are only named, and loading waits for OnInitialUpdate or a
// bus message.
CAnalyzeSpectrumView::CAnalyzeSpectrumView(QWidget* parent) : CView(parent)
{
    m_spectrum.SetName(SharedFileNames::kMultiSpectrumFileArray);
    m_overlay.SetName(SharedFileNames::kMultiOverlayFileArray);
    m_klm.SetName(SharedFileNames::kKlmFileArray);
    m_conditions.SetName(SharedFileNames::kMeasureConditionsFileArray);
    // The conditions array is given one record from the start.
    m_conditions.SetSize(1);
    m_deviceStatus.SetName(SharedFileNames::kDeviceStatusFileArray);
    m_config.SetName(SharedFileNames::kConfigInfoArray);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_esp = new CEsp(this);
    m_esp->setObjectName(QStringLiteral("1013"));
    // The display is given this view as its owner.
    m_esp->SetOwner(this);
    // The colour array is named before LoadSettings runs.
    m_esp->ColourSettings().SetName(SharedFileNames::kInterfaceColorArray);
    m_esp->LoadSettings();
    layout->addWidget(m_esp);

    // Commands and message handlers are registered at construction, so a message can arrive before
    // OnInitialUpdate; each handler loads its own file.
    RegisterCommands();
    RegisterMessages();
}

// SaveKlm writes only when the marks differ from the snapshot taken at the last LoadKlm or save.
CAnalyzeSpectrumView::~CAnalyzeSpectrumView()
{
    // Overlays are written as each command changes them: a copy written here would put this window's
    // old reading over what another window or program wrote since.
    SaveKlm();
}

void CAnalyzeSpectrumView::OnInitialUpdate()
{
    // Drawing is switched on before the first load, so the sets loaded next are drawn; spectra
    // come first, then overlays, then KLM marks.
    m_esp->SetDrawEnabled(true);
    LoadSpectra();
    LoadOverlays();
    LoadKlm();
}

// ---------------------------------------------------------------- helpers

void CAnalyzeSpectrumView::Post(unsigned msg, std::int32_t w, std::int32_t l, int mask) const
{
    // The mask is passed through unchanged; callers in this file use 15, 4 or 1.
    CPostOffice().PostToAll(msg, w, l, false, mask);
}

void CAnalyzeSpectrumView::Message(std::string_view text, bool error)
{
    CShellPrompt::ShowInstalled(text, error ? CShellPrompt::Icon::Error : CShellPrompt::Icon::Information);
}

CMeasureBar* CAnalyzeSpectrumView::MeasureBar() const
{
    // Prefers the window set by OnShellWindow, then falls back to the application's main frame;
    // null when neither exists, and every caller checks for null.
    if (m_mainWnd)
        return m_mainWnd->MeasureBarBody();
    CTellarixApp* app = CTellarixApp::Instance();
    return app && app->MainFrame() ? app->MainFrame()->MeasureBarBody() : nullptr;
}

CConfigInfoItem CAnalyzeSpectrumView::Repaired(const CConfigInfoItem& config)
{
    CConfigInfoItem c = config;
    // Each test is written as not-in-range, so NaN fails it too and is replaced. Example:
    // energyZero 150 or NaN becomes 0.0; a linear term outside kMinGain..kMaxGain becomes 0.01.
    if (!(c.m_energyZero >= -100.0 && c.m_energyZero <= 100.0))
        c.m_energyZero = 0.0;
    if (!(c.m_energyLinear >= kMinGain && c.m_energyLinear <= kMaxGain))
        c.m_energyLinear = 0.01;
    if (!(c.m_energyQuadratic >= -0.0001 && c.m_energyQuadratic <= 0.0001))
        c.m_energyQuadratic = 0.0;
    return c;
}

CConfigInfoItem CAnalyzeSpectrumView::Config()
{
    // The load result is ignored: the size is raised to at least one so that record 0 exists even
    // for an empty or unread file, and the caller gets a repaired copy.
    m_config.Load();
    m_config.SetSize(std::max(m_config.GetSize(), 1));
    return Repaired(m_config[0]);
}

bool CAnalyzeSpectrumView::ChangeConfig(const std::function<void(CConfigInfoItem&)>& change)
{
    // Unlike Config, this refuses an unread file, so the save never writes a default record over
    // data it never saw; change sees the stored, unrepaired values.
    if (!IsLoaded(m_config.Load())) {
        Message("Не удалось прочитать файл " + m_config.GetName() + ".", true);
        return false;
    }
    m_config.SetSize(std::max(m_config.GetSize(), 1));
    change(m_config[0]);
    // Callers update their cached flags only when this returns true.
    if (m_config.Save() != IoStatus::Ok) {
        Message("Не удалось записать файл " + m_config.GetName() + ".", true);
        return false;
    }
    return true;
}

// A command that saves a file after loading it must not write over data it never saw.
bool CAnalyzeSpectrumView::LoadForChange(CFileArray<CSpectrumItem>& array)
{
    if (IsLoaded(array.Load()))
        return true;
    Message("Не удалось прочитать файл " + array.GetName() + ".", true);
    return false;
}

bool CAnalyzeSpectrumView::SaveChanged(CFileArray<CSpectrumItem>& array)
{
    if (array.Save() == IoStatus::Ok)
        return true;
    Message("Не удалось записать файл " + array.GetName() + ".", true);
    return false;
}

bool CAnalyzeSpectrumView::IsGainUsable(double gain)
{
    // NaN and both infinities are refused; the range bounds are inclusive.
    return std::isfinite(gain) && gain >= kMinGain && gain <= kMaxGain;
}

int CAnalyzeSpectrumView::UsedChannels(const CSpectrumItem& record)
{
    // A count read from a file is held to 0..kChannels: -5 gives 0, and anything above kChannels
    // gives kChannels.
    return std::clamp(record.m_nChannels, 0, kChannels);
}

// Every record's scale is divided by: a gain read from a file is checked before anything uses it.
bool CAnalyzeSpectrumView::CheckGains(const CFileArray<CSpectrumItem>& array)
{
    // Stops at the first bad record and names it 1-based: a bad gain in record 0 is reported as
    // mode 1.
    for (int i = 0; i < array.GetSize(); ++i)
        if (!IsGainUsable(array[i].m_dGain)) {
            Message(QStringLiteral("Недопустимый коэффициент энергетической калибровки в режиме %1 (файл %2).")
                        .arg(i + 1)
                        .arg(QString::fromStdString(array.GetName()))
                        .toStdString(),
                    true);
            return false;
        }
    return true;
}

QString CAnalyzeSpectrumView::MakeModeLabel(const QString& title, const CSpectrumItem& r)
{
    // A cleared mode of a cleared set has nothing to name: no sample and no conditions.
    if (title.isEmpty() && r.m_dVoltage == 0.0 && r.m_dLiveTime == 0.0)
        return QString();
    QString filter = QStringLiteral("Без фильтра");
    // A filter number of 0 or 1 keeps the text for no filter; above 1 it is the symbol plus the
    // thickness with two decimals.
    if (r.m_nFilter > 1)
        filter = FixedText(r.m_szFilterSymbol, sizeof r.m_szFilterSymbol) +
                 QString::asprintf(",%4.2fмм", r.m_dFilterThickness);
    static const char* const kEnvironments[] = {"Воздух", "Вакуум", "Гелий", "Жидкость"};
    // Atmosphere values 1 to 4 index the table; any other value leaves the environment empty.
    const QString environment = r.m_nAtmosphere >= 1 && r.m_nAtmosphere <= 4
                                    ? QString::fromUtf8(kEnvironments[r.m_nAtmosphere - 1])
                                    : QString();
    // The two-argument arg fills %4 and %5. Example: title "S", 40 kV, 25 µA, no filter,
    // atmosphere 1, 100 s gives "S  40.0kV, 25.0µA, F:Без фильтра, A:Воздух, 100s.".
    return QStringLiteral("%1  %2kV, %3µA, F:%4, A:%5, %6s.")
        .arg(title)
        .arg(r.m_dVoltage, 0, 'f', 1)
        .arg(r.m_dCurrent, 0, 'f', 1)
        .arg(filter, environment)
        .arg(r.m_dLiveTime, 0, 'f', 0);
}

// Splits at the first slash; the contour text starts two characters after the slash. Example: "A /
// B" has its slash at 2 and gives "A " and "B". A slash at size minus 2 gives an empty contour,
// because min keeps mid within the string.
std::pair<QString, QString> CAnalyzeSpectrumView::SplitCaption(const QString& caption)
{
    const qsizetype slash = caption.indexOf(QLatin1Char('/'));
    // Without a contour part the whole caption names the spectrum.
    if (slash < 0 || slash == caption.size() - 1)
        return {caption, QString()};
    return {caption.left(slash), caption.mid(std::min(slash + 2, caption.size()))};
}

// ---------------------------------------------------------------- display

int CAnalyzeSpectrumView::LoadSpectra()
{
    // The load result is not checked: an empty set or a bad gain returns -1 and leaves the display
    // as it was.
    m_spectrum.Load();
    const int n = m_spectrum.GetSize();
    if (n == 0 || !CheckGains(m_spectrum))
        return -1;
    const CConfigInfoItem config = Config();
    // The count is set only when it differs, so an unchanged set keeps the display's modes.
    if (m_esp->GetSpectrumCount() != n)
        m_esp->SetSpectrumCount(n);
    const QString title = QString::fromStdString(Cp1251::ToUtf8(m_spectrum.GetTitle()));
    m_esp->SetCountRate(config.m_normaliseToTime != 0);
    for (int i = 0; i < n; ++i) {
        // The spectrum window is applied to the display's copy only: the file keeps every channel.
        CSpectrumItem shown = m_spectrum[i];
        shown.ClearOutside(config.m_channelLow, config.m_channelHigh);
        FillShownCounts(shown, config.m_normaliseToTime != 0);
        // m_buffer is refilled by FillShownCounts for each mode just before this call.
        m_esp->SetSpectrum(i, kChannels, m_buffer.data(), shown.m_dZero, shown.m_dGain, shown.m_dQuad, QString());
        m_esp->SetSpectrumName(i, MakeModeLabel(title, shown));
    }
    // Measured, opened or calculated counts may lie far off the scale the last set was shown at.
    m_esp->FitArrivedSpectrum();
    // Tells all windows how many modes the set now has.
    Post(tqSetCountConditionMsg, n, 0, 15);
    return 0;
}

void CAnalyzeSpectrumView::FillShownCounts(const CSpectrumItem& mode, bool perSecond)
{
    // A mode of under a second of live time is counted over its real time, else over one second.
    double t = mode.m_dLiveTime;
    // NaN live and real times fail these tests too. Example: live 0.5 s and real 2 s give t = 2;
    // live 0.5 s and real 0.8 s give t = 1.
    if (!(t >= 1.0))
        t = mode.m_dRealTime;
    if (!(t >= 1.0))
        t = 1.0;
    const auto counts = mode.ReadCounts();
    for (int c = 0; c < kChannels; ++c)
        m_buffer[c] = perSecond ? counts[c] / t : counts[c];
}

// Like LoadSpectra, but overlays are shown without the channel window, without refitting the scale
// and without a posted message.
int CAnalyzeSpectrumView::LoadOverlays()
{
    m_overlay.Load();
    const int n = m_overlay.GetSize();
    if (n == 0 || !CheckGains(m_overlay))
        return -1;
    const CConfigInfoItem config = Config();
    if (m_esp->GetOverlayCount() != n)
        m_esp->SetOverlayCount(n);
    const QString title = QString::fromStdString(Cp1251::ToUtf8(m_overlay.GetTitle()));
    for (int i = 0; i < n; ++i) {
        const CSpectrumItem& r = m_overlay[i];
        FillShownCounts(r, config.m_normaliseToTime != 0);
        m_esp->SetOverlay(i, kChannels, m_buffer.data(), r.m_dZero, r.m_dGain, r.m_dQuad, QString());
        m_esp->SetOverlayName(i, MakeModeLabel(title, r));
    }
    return 0;
}

void CAnalyzeSpectrumView::LoadKlm()
{
    m_klm.Load();
    auto& markers = m_esp->KlmMarkers();
    markers.clear();
    for (int i = 0; i < m_klm.GetSize(); ++i) {
        const int z = m_klm[i].m_z;
        if (z < 1 || z > 99)
            continue;  // a number from the file that marks no element
        markers.emplace_back();
        // Indices follow the markers list and not the file, so skipped entries leave no gaps.
        m_esp->SetKlmElement(markers.back(), static_cast<int>(markers.size()) - 1, z, true);
    }
    m_esp->UpdatePositions();
    // The snapshot is taken from what was actually marked, so SaveKlm compares against the loaded
    // state.
    m_keptKlm = MarkedElements();
}

// Atomic numbers in marker order; the same elements in a new order count as a change for SaveKlm.
std::vector<int> CAnalyzeSpectrumView::MarkedElements() const
{
    std::vector<int> marked;
    for (const auto& marker : m_esp->KlmMarkers())
        marked.push_back(marker.m_nZ);
    return marked;
}

bool CAnalyzeSpectrumView::SaveKlm()
{
    // Only marks the operator changed are written: an unchanged file (or one that could not be read)
    // is left as it is.
    const std::vector<int> marked = MarkedElements();
    if (marked == m_keptKlm)
        return true;
    m_keptKlm = marked;  // a failure is said once for these marks; a new change is written again
    // The file is resized to exactly the marked count, so removed marks drop out of it.
    m_klm.SetSize(static_cast<int>(marked.size()));
    for (std::size_t i = 0; i < marked.size(); ++i)
        m_klm[static_cast<int>(i)].m_z = marked[i];
    if (const IoStatus saved = m_klm.Save(); saved != IoStatus::Ok) {
        Message("Отметки линий элементов не сохранены: " + FileFailure::Of(m_klm, saved) + ".", true);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- contour arithmetic

bool CAnalyzeSpectrumView::CheckOverlayModes()
{
    // A differing number of modes is reported; a mode whose voltage, filter or thickness differs
    // returns false without a message. All comparisons are exact.
    m_spectrum.Load();
    m_overlay.Load();
    if (m_spectrum.GetSize() != m_overlay.GetSize()) {
        Message("Число режимов спектра не равно числу режимов контура.", true);
        return false;
    }
    for (int i = 0; i < m_spectrum.GetSize(); ++i) {
        const CSpectrumItem& s = m_spectrum[i];
        const CSpectrumItem& o = m_overlay[i];
        if (s.m_dVoltage != o.m_dVoltage || s.m_nFilter != o.m_nFilter || s.m_dFilterThickness != o.m_dFilterThickness)
            return false;
    }
    return true;
}

void CAnalyzeSpectrumView::ScaleOverlay(double factor)
{
    // A zero factor is refused before anything is loaded. Example: factor 2 doubles each stored
    // channel, with the product rounded back to float.
    if (factor == 0.0 || !LoadForChange(m_overlay))
        return;
    for (int i = 0; i < m_overlay.GetSize(); ++i) {
        CSpectrumItem& r = m_overlay[i];
        // The stored count bounds the loop: a count from a file may be anything.
        const int n = UsedChannels(r);
        for (int c = 0; c < n; ++c)
            r.m_fCounts[c] = static_cast<float>(static_cast<double>(r.m_fCounts[c]) * factor);
    }
    if (SaveChanged(m_overlay))
        LoadOverlays();
}

// Resamples the overlay's counts onto the spectrum's channels by energy. Both edges of spectrum
// channel k are mapped to fractional overlay channels x and x1, and the overlay counts lying
// between them are summed into target[k].
bool CAnalyzeSpectrumView::Project(const CSpectrumItem& spectrum, const CSpectrumItem& overlay, int n,
                                   const double* source, double* target)
{
    // Cleared first, so every channel the loop skips or never reaches stays 0.
    std::fill(target, target + std::max(n, 0), 0.0);
    const double zS = spectrum.m_dZero, gS = spectrum.m_dGain, qS = spectrum.m_dQuad;
    const double zO = overlay.m_dZero, gO = overlay.m_dGain, qO = overlay.m_dQuad;
    if (!IsGainUsable(gS) || !IsGainUsable(gO) || !std::isfinite(zS) || !std::isfinite(zO) || !std::isfinite(qS) ||
        !std::isfinite(qO))
        return false;
    const CEnergyScale spectrumScale = spectrum.Scale(), overlayScale = overlay.Scale();
    // Estimates the spectrum channel at the overlay's zero energy from the linear terms. Example:
    // zS 0, zO 0.5, gS 0.01 give 50. It is clamped to 1..n, so channel 0 is never filled.
    const double start = std::trunc((zO - zS) / gS);
    const int k0 = start < 1.0 ? 1 : (start > n ? n : static_cast<int>(start));
    // Ends at n - 2, because channel k + 1 is read as the upper edge.
    for (int k = k0; k < n - 1; ++k) {
        const double x = overlayScale.ChannelOf(spectrumScale.Energy(k));
        const double x1 = overlayScale.ChannelOf(spectrumScale.Energy(k + 1));
        if (!std::isfinite(x) || !std::isfinite(x1) || x >= n || x1 >= n)
            break;  // past the contour's last channel
        if (x < 0.0 || x1 < 0.0)
            continue;  // below the contour's first channel
        const int j = static_cast<int>(std::trunc(x));
        const int j1 = static_cast<int>(std::trunc(x1));
        // Both edges fall in one overlay channel. Example: x 10.2 and x1 10.7 give 0.5 ×
        // source[10].
        if (j1 == j) {
            target[k] = (x1 - x) * source[j];
        } else if (j1 > j) {
            // Example: x 10.6 and x1 12.3 give 0.4 × source[10] + source[11] + 0.3 × source[12].
            // When j1 is below j, the channel keeps its 0.
            double sum = (1.0 - (x - j)) * source[j] + (x1 - j1) * source[j1];
            for (int m = j + 1; m < j1; ++m)
                sum += source[m];
            target[k] = sum;
        }
    }
    return true;
}

bool CAnalyzeSpectrumView::ProjectOverlay(int mode, int n, const double* source, double* target) const
{
    // The mode must exist in both arrays.
    if (mode < 0 || mode >= m_spectrum.GetSize() || mode >= m_overlay.GetSize())
        return false;
    return Project(m_spectrum[mode], m_overlay[mode], n, source, target);
}

void CAnalyzeSpectrumView::OverlayArithmetic(bool subtract)
{
    if (!LoadForChange(m_spectrum) || !LoadForChange(m_overlay))
        return;
    // Only the modes both sets have are combined; extra modes of the longer set stay as they are.
    const int m = std::min(m_spectrum.GetSize(), m_overlay.GetSize());
    if (m == 0 || !CheckGains(m_spectrum) || !CheckGains(m_overlay))
        return;
    std::vector<double> source(kChannels), target(kChannels);
    for (int i = 0; i < m; ++i) {
        const auto counts = m_overlay[i].ReadCounts();
        std::copy(counts.begin(), counts.end(), source.begin());
        // A mode whose scales Project refuses is left unchanged.
        if (!ProjectOverlay(i, kChannels, source.data(), target.data()))
            continue;
        CSpectrumItem& s = m_spectrum[i];
        for (int c = 0; c < kChannels; ++c)
            s.m_fCounts[c] = static_cast<float>(s.m_fCounts[c] + (subtract ? -target[c] : target[c]));
    }
    // The posted message reloads the display through the handler registered in RegisterMessages.
    if (SaveChanged(m_spectrum))
        Post(tqMultiSpectrumChangedMsg, 0, 0, 15);
}

void CAnalyzeSpectrumView::SubtractOverlay()
{
    OverlayArithmetic(true);
}

void CAnalyzeSpectrumView::AddOverlay()
{
    OverlayArithmetic(false);
}

void CAnalyzeSpectrumView::AttachOverlay()
{
    if (!LoadForChange(m_spectrum) || !LoadForChange(m_overlay))
        return;
    const int old = m_spectrum.GetSize();
    // The overlay's modes go after the spectrum's: 3 spectrum modes and 2 overlay modes give 5,
    // with the overlay at 3 and 4.
    m_spectrum.SetSize(old + m_overlay.GetSize());
    for (int j = 0; j < m_overlay.GetSize(); ++j)
        m_spectrum[old + j] = m_overlay[j];
    if (!SaveChanged(m_spectrum))
        return;
    Post(tqMultiSpectrumChangedMsg, 0, 0, 15);
    Post(tqCopySpectrumConditionMsg, 1, 0, 1);
}

void CAnalyzeSpectrumView::DeleteMode(int mode)
{
    if (!LoadForChange(m_spectrum))
        return;
    const int n = m_spectrum.GetSize();
    // The last remaining mode is never deleted, and an index out of range does nothing. Example: n
    // 4, mode 1 moves modes 2 and 3 down to 1 and 2, leaving 3.
    if (n <= 1 || mode < 0 || mode >= n)
        return;
    for (int i = mode; i + 1 < n; ++i)
        m_spectrum[i] = m_spectrum[i + 1];
    m_spectrum.SetSize(n - 1);
    if (!SaveChanged(m_spectrum))
        return;
    Post(tqMultiSpectrumChangedMsg, 0, 0, 15);
    Post(tqCopySpectrumConditionMsg, 1, 0, 1);
}

void CAnalyzeSpectrumView::SwapSpectrumOverlay()
{
    if (!LoadForChange(m_spectrum) || !LoadForChange(m_overlay))
        return;
    // m_scratch holds the overlay while the two arrays trade places.
    m_scratch = m_overlay;
    m_overlay = m_spectrum;
    m_spectrum = m_scratch;
    // The overlay is saved only after the spectrum has been saved, and the message goes out only
    // when both saves succeed.
    if (SaveChanged(m_spectrum) && SaveChanged(m_overlay))
        Post(tqMultiSpectrumChangedMsg, 0, 0, 15);
}

void CAnalyzeSpectrumView::CopySpectrumOverlay()
{
    if (!LoadForChange(m_spectrum))
        return;
    // The overlay file receives the spectrum's records, title and header with them.
    m_overlay = m_spectrum;
    SaveChanged(m_overlay);
}

void CAnalyzeSpectrumView::ClearSpectra()
{
    ClearModes(m_spectrum, tqMultiSpectrumChangedMsg);
}

void CAnalyzeSpectrumView::ClearOverlays()
{
    ClearModes(m_overlay, tqMultiOverlayChangedMsg);
}

void CAnalyzeSpectrumView::ClearModes(CFileArray<CSpectrumItem>& array, unsigned changedMsg)
{
    if (!LoadForChange(array))
        return;
    const CConfigInfoItem config = Config();
    // A cleared set belongs to no sample and no measurement: the old title and date would head the
    // display, the report and the next export.
    array.SetTitle("");
    array.Header().m_time = 0;
    // The number of modes is kept. Each mode is reset and given the configured calibration, so a
    // cleared mode still has a usable energy scale.
    for (int i = 0; i < array.GetSize(); ++i) {
        CSpectrumItem& r = array[i];
        r.Init();
        r.m_dZero = config.m_energyZero;
        r.m_dGain = config.m_energyLinear;
        r.m_dQuad = config.m_energyQuadratic;
    }
    if (SaveChanged(array))
        Post(changedMsg, 0, 0, 15);
}

// ---------------------------------------------------------------- calibration and processing

void CAnalyzeSpectrumView::TakeOverEnergyCalibration()
{
    // Reached when the server reports a finished calibration; Config has already repaired the
    // coefficients that are written below.
    const CConfigInfoItem config = Config();
    m_esp->UpdateTabs(true);
    // The whole spectrum takes the new scale: the window belongs to the display only.
    if (!LoadForChange(m_spectrum))
        return;
    for (int i = 0; i < m_spectrum.GetSize(); ++i) {
        m_spectrum[i].m_dZero = config.m_energyZero;
        m_spectrum[i].m_dGain = config.m_energyLinear;
        m_spectrum[i].m_dQuad = config.m_energyQuadratic;
    }
    if (!SaveChanged(m_spectrum))
        return;
    // Reloads the display from the saved file before telling the other windows.
    LoadSpectra();
    Post(tqCalcEnergyCalibrChangedRoiMsg, 0, 0, 15);
}

int CAnalyzeSpectrumView::ProcessingWidth(const CSpectrumItem& mode0, double resolution) const
{
    // Twice the resolution in channels, rounded. Example: resolution 0.15 with gain 0.01 gives 30.
    const double w = std::trunc(2.0 * resolution / mode0.m_dGain + 0.5);
    // NaN or anything below 10 gives 10; anything above kChannels gives kChannels.
    if (!(w >= 10.0))
        return 10;
    return w > kChannels ? kChannels : static_cast<int>(w);
}

void CAnalyzeSpectrumView::Process(int id)
{
    const auto* p = std::find_if(std::begin(kProcessing), std::end(kProcessing),
                                 [id](const Processing& row) { return row.id == id; });
    // The full spectrum is processed and saved: the display's window must not cut the file.
    if (p == std::end(kProcessing) || !LoadForChange(m_spectrum) || m_spectrum.GetSize() == 0)
        return;
    // Only the first mode decides whether the step is refused; later modes are skipped one by one
    // in the loop.
    if (p->mark != 0 && m_spectrum[0].IsFlagSet(p->mark)) {
        Message(p->alreadyDone);
        return;
    }
    if (!CMainFrame::AskYesNoDefYes(p->question))
        return;
    // The question let other windows run: work on what the file holds now.
    if (!LoadForChange(m_spectrum) || m_spectrum.GetSize() == 0 || !CheckGains(m_spectrum))
        return;
    // The detector file's load is not checked; the size is raised so that record 0 exists.
    CFileArray<CDetectorItem> detectors;
    detectors.SetName(SharedFileNames::kDetectorArray);
    detectors.Load();
    detectors.SetSize(std::max(detectors.GetSize(), 1));
    const CDetectorItem& detector = detectors[0];
    const double fwhm = XrayPhysics::FwhmAtMnKa(detector.m_dPeakResolution, detector.m_dPeakEnergy);
    // The width comes from mode 0 alone and serves every mode.
    const ProcessingSetup setup{ProcessingWidth(m_spectrum[0], fwhm), detector.m_dSumPeaks};
    for (int i = 0; i < m_spectrum.GetSize(); ++i) {
        if (p->mark != 0 && m_spectrum[i].IsFlagSet(p->mark))
            continue;
        p->step(m_spectrum[i], setup);
        m_spectrum[i].SetFlag(p->mark);
    }
    if (SaveChanged(m_spectrum))
        Post(tqMultiSpectrumChangedMsg, 0, 0, 15);
}

void CAnalyzeSpectrumView::ReportResolution()
{
    // Only the first mode is measured, and an empty result shows nothing.
    if (!LoadForChange(m_spectrum) || m_spectrum.GetSize() == 0)
        return;
    if (!CMainFrame::AskYesNoDefYes("Вычислить разрешение на линии 5.9 кэВ?"))
        return;
    const std::string text = m_spectrum[0].ResolutionGost().Message();
    if (!text.empty())
        Message(text);
}

// ---------------------------------------------------------------- online state and panes

void CAnalyzeSpectrumView::OnShellWindow(std::int32_t token)
{
    // A zero token clears m_mainWnd, which turns off the commands wrapped by withMainWindow.
    CTellarixApp* app = CTellarixApp::Instance();
    m_mainWnd = app && token != 0 ? app->WindowFromToken(token) : nullptr;
    const CConfigInfoItem config = Config();
    m_bAutoConcentration = config.m_autoConcentration != 0;
    m_bWorkOnline = config.m_workOnline != 0;
    // When the configuration says offline, the operator is asked, and SetOnline(1) is scheduled if
    // they agree.
    if (config.m_workOnline == 0 &&
        CShellPrompt::AskInstalled("Программа работает без подключения к спектрометру. Подключить спектрометр?",
                                   CShellPrompt::Icon::Question, true))
        SetOnline(1);
}

void CAnalyzeSpectrumView::SetOnline(int on)
{
    // The delay is bound to this view, so the call is dropped if the view is destroyed first;
    // m_mainWnd is tested when the timer fires, not when it is set.
    QTimer::singleShot(500, this, [this, on] {
        if (!m_mainWnd)
            return;
        // The cached flag changes even when the configuration write below fails.
        m_bWorkOnline = on != 0;
        if (!ChangeConfig([on](CConfigInfoItem& c) { c.m_workOnline = on != 0 ? 1 : 0; }))
            return;
        // The companions start only when turning on, and only after the configuration has been
        // saved.
        if (on != 0)
            if (CTellarixApp* app = CTellarixApp::Instance())
                app->StartCompanions();
    });
}

void CAnalyzeSpectrumView::ShowElementPane(bool show)
{
    auto* splitter = qobject_cast<QSplitter*>(parentWidget());
    // Works only when the parent is a splitter with at least two panes; otherwise nothing changes.
    if (!splitter || splitter->count() < 2)
        return;
    QWidget* top = splitter->widget(0);
    // While shown, the upper pane cannot be dragged below 50.
    top->setMinimumHeight(show ? 50 : 0);
    QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    const int upper = show ? 250 : 0;
    // The combined height is kept. Example: a total of 800 shown gives 250 and 550, hidden gives 0
    // and 800.
    splitter->setSizes({upper, std::max(total - upper, 0)});
}

// ---------------------------------------------------------------- printing

// As the Result window prints: without a usable printer the operator is told, and nothing is drawn.
void CAnalyzeSpectrumView::PrintOnDefaultPrinter()
{
    const std::unique_ptr<QPrinter> printer = CDefaultPrinter::Make();
    if (!printer) {
        CShellPrompt::ShowInstalled("Принтер не найден.", CShellPrompt::Icon::None);
        return;
    }
    printer->setDocName(QStringLiteral("Tellarix Spectrum"));
    if (!Print(*printer))
        CShellPrompt::ShowInstalled("Принтер не удалось подготовить к печати.", CShellPrompt::Icon::None);
}

bool CAnalyzeSpectrumView::Print(QPrinter& printer)
{
    // Limits the job to a single page.
    printer.setFromTo(1, 1);
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    const int width = printer.width();
    const int height = printer.height();
    // Margins are a twentieth of the width at each side, a tenth of the height on top and a
    // twentieth below. Example: 2000 × 3000 gives a rect at (100, 300), 1800 × 2550.
    const QRect rect(width / 20, height / 10, width - 2 * (width / 20), height - height / 10 - height / 20);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    painter.setFont(font);
    m_esp->DrawAside(painter, rect, CEsp::Scheme::Print);
    // The font is set again so the caption lines use it, whatever DrawAside left set.
    painter.setFont(font);
    painter.setPen(Qt::black);
    const auto [spectrum, contour] = SplitCaption(m_esp->Caption());
    const int line = painter.fontMetrics().height();
    // The two lines are drawn at height/40 and height/20, both above the rect's top at height/10.
    painter.drawText(QRect(rect.left(), height / 40, rect.width(), line), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Спектр : ") + spectrum);
    painter.drawText(QRect(rect.left(), height / 20, rect.width(), line), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Контур : ") + contour);
    return painter.end();
}

// ---------------------------------------------------------------- commands

void CAnalyzeSpectrumView::RegisterCommands()
{
    using namespace ShellCmd;
    CCommandMap& c = Commands();
    // Commands that clear, calibrate or switch the automatic calculation wait for the main window.
    auto withMainWindow = [this](std::function<void()> run) {
        return [this, run = std::move(run)] {
            if (m_mainWnd)
                run();
        };
    };
    // Binds a bar member; the command does nothing when no bar can be found.
    auto onBar = [this](void (CMeasureBar::*operation)()) {
        return [this, operation] {
            if (CMeasureBar* bar = MeasureBar())
                (bar->*operation)();
        };
    };
    c.Add(EnergyCalibration, withMainWindow([] {
              if (CMainFrame::AskYesNo("Выполнить энергетическую калибровку?")) {
                  // The other windows are asked to save their data before the server is asked for
                  // the calibration.
                  CPostOffice().SendToAll(tqSaveDataMsg, 0, 0, false, 1);
                  // The answer arrives as tqCalcEnergyCalibrDoneMsg, which the handler passes to
                  // TakeOverEnergyCalibration.
                  CTellarixApp::AskServer("tqCalcEnergyCalibrMsg", 0, 0, "tqCalcEnergyCalibrDoneMsg");
              }
          }));
    c.Add(SpectrumArithmetic, [this] { RunArithmetic(); });
    c.Add({OpenSpectrumKey, OpenSpectrum, Open}, onBar(&CMeasureBar::OpenSpectrum));
    c.Add(OpenMethod, onBar(&CMeasureBar::OpenMethod));
    c.Add(OpenModes, onBar(&CMeasureBar::OpenConditions));
    c.Add({SaveSpectrumKey, SaveSpectrum, Save}, onBar(&CMeasureBar::SaveSpectrum));
    c.Add(SaveModes, onBar(&CMeasureBar::SaveConditions));
    c.Add(SaveMethodFile, [this] {
        if (CMeasureBar* bar = MeasureBar())
            bar->SaveMethod(true);
    });
    c.Add(CalcResults, [this] {
        if (CMeasureBar* bar = MeasureBar())
            bar->CalcConcentration(1);
    });
    c.Add({CalcConcentration, Calculate}, [this] {
        if (CMainFrame::AskYesNoDefYes("Вычислить концентрации?"))
            if (CMeasureBar* bar = MeasureBar())
                bar->CalcConcentration(1);
    });
    c.Add(SpectrumModel, [this] {
        if (CMainFrame::AskYesNoDefYes("Вычислить модель спектра?")) {
            if (CMeasureBar* bar = MeasureBar())
                bar->StoreCurrentMethod(false); // saves the method file the server reads
            // The server answers with an overlay change, whose handler reloads the overlays.
            CTellarixApp::AskServer("tqCalcSpectrumModelMsg", 0, 0, "tqMultiOverlayChangedMsg",
                                    CServerWatch::Wait::None);
        }
    });
    // A start is usable while the bar is idle, a stop always, as in every window.
    const auto idle = CCommandMap::EnabledWhile([this] {
        const CMeasureBar* bar = MeasureBar();
        return bar && !bar->IsBusy();
    });
    c.Add({Start, MeasureOnce}, [this] {
        if (CMainFrame::AskYesNoDefYes("Начать измерение?"))
            if (CMeasureBar* bar = MeasureBar())
                bar->StartMeasure();
    }, idle);
    c.Add(TaskRun, [this] {
        if (CMainFrame::AskYesNoDefYes("Начать выполнение списка задач?"))
            if (CMeasureBar* bar = MeasureBar())
                bar->StartTaskMeasure();
    }, idle);
    c.Add({Stop, StopMeasure}, [this] {
        if (CMainFrame::AskYesNoDefYes("Остановить измерение?"))
            if (CMeasureBar* bar = MeasureBar())
                bar->StopMeasure();
    });
    c.Add(EjectSample, [this] {
        if (CMainFrame::AskYesNoDefYes("Извлечь пробу?"))
            Post(tqEjectSampleMsg, 0, 0, 4);
    });
    c.Add({TubeOn, TubeStandby}, [this] { Post(tqSetTubePowerMsg, 1, 0, 15); });
    c.Add(TubeOff, [this] { Post(tqSetTubePowerMsg, 0, 0, 15); });
    c.Add(HeliumOn, [this] {
        if (CMainFrame::AskYesNoDefYes("Включить гелий?"))
            Post(tqSetHeliumValveMsg, 1, 0, 15);
    });
    c.Add(HeliumOff, [this] {
        if (CMainFrame::AskYesNoDefYes("Выключить гелий?"))
            Post(tqSetHeliumValveMsg, 0, 0, 15);
    });
    c.Add(AutoConcentration, withMainWindow([this] {
              bool on = false;
              // The toggle follows the file's value, not the cached flag, and the cached flag
              // changes only when the save succeeds.
              if (ChangeConfig([&on](CConfigInfoItem& config) {
                      config.m_autoConcentration = config.m_autoConcentration != 0 ? 0 : 1;
                      on = config.m_autoConcentration != 0;
                  }))
                  m_bAutoConcentration = on;
          }),
          CCommandMap::CheckedWhile([this] { return m_bAutoConcentration; }));
    c.Add(WorkOnline, [this] {
        bool on = false;
        // The same toggle as above; the new state is then posted to every window.
        if (ChangeConfig([&on](CConfigInfoItem& config) {
                config.m_workOnline = config.m_workOnline != 0 ? 0 : 1;
                on = config.m_workOnline != 0;
            })) {
            m_bWorkOnline = on;
            Post(tqWorkOnlineMsg, on ? 1 : 0, 0, 15);
        }
    }, CCommandMap::CheckedWhile([this] { return m_bWorkOnline; }));
    c.Add(Elements, [this] {
        // The flag flips even without a main window; the toolbar check is updated only when one
        // exists.
        m_bElementPane = !m_bElementPane;
        if (m_mainWnd && m_mainWnd->ToolBar())
            m_mainWnd->ToolBar()->SetChecked(Elements, m_bElementPane);
        ShowElementPane(m_bElementPane);
    }, CCommandMap::CheckedWhile([this] { return m_bElementPane; }));
    c.Add(NewSpectrum, withMainWindow([this] {
              if (CMainFrame::AskYesNo("Стереть спектр?"))
                  ClearSpectra();
          }));
    c.Add(NewContour, withMainWindow([this] {
              if (CMainFrame::AskYesNo("Стереть контур?"))
                  ClearOverlays();
          }));
    c.Add(NewElementList, withMainWindow([this] {
              if (CMainFrame::AskYesNo("Стереть список элементов?"))
                  m_esp->RemoveAllRois();
          }));
    c.Add(NewKlm, withMainWindow([this] {
              if (CMainFrame::AskYesNo("Стереть KLM маркеры?"))
                  m_esp->RemoveAllKlm();
          }));
    c.Add(NewAll, withMainWindow([this] {
              // The files are cleared first, then the display's element list and KLM marks.
              if (CMainFrame::AskYesNo("Стереть спектр, контур, KLM, список элементов?")) {
                  ClearSpectra();
                  ClearOverlays();
                  m_esp->RemoveAllRois();
                  m_esp->RemoveAllKlm();
              }
          }));
    c.Add(New, [this] { RunDeleteChoice(); });
    // One command per processing row, each carrying its own id.
    for (const Processing& p : kProcessing)
        c.Add(p.id, [this, id = p.id] { Process(id); });
    c.Add(Resolution, [this] { ReportResolution(); });
    c.Add(ShellCmd::Print, [this] { PrintOnDefaultPrinter(); });

    // The helium valve has no menu entry and no button: keys only.
    for (const auto& [id, key] : {std::pair{HeliumOn, QKeySequence(Qt::CTRL | Qt::Key_H)},
                                  std::pair{HeliumOff, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)}}) {
        auto* action = new QAction(this);
        action->setShortcut(key);
        // The keys work only while focus is inside this view or its children.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, [this, id = id] { OnCommand(id); });
        addAction(action);
    }
}

void CAnalyzeSpectrumView::RunArithmetic()
{
    // Created once and reused for every later run; the spectra are reloaded only when the dialog
    // is accepted.
    if (!m_arithmetic)
        m_arithmetic = std::make_unique<CSpectrumArithmeticDlg>(this);
    if (m_arithmetic->exec() == QDialog::Accepted)
        LoadSpectra();
}

void CAnalyzeSpectrumView::RunDeleteChoice()
{
    // Everything but the spectrum is preselected; m_choiceRunner, when set, decides in place of
    // the modal dialog.
    CDeleteElementsDlg dlg(this);
    dlg.m_bSpectrum = false;
    dlg.m_bContour = true;
    dlg.m_bElementList = true;
    dlg.m_bKlmMarkers = true;
    const bool accepted = m_choiceRunner ? m_choiceRunner(dlg) : dlg.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    if (dlg.m_bSpectrum)
        ClearSpectra();
    if (dlg.m_bContour)
        ClearOverlays();
    if (dlg.m_bElementList)
        m_esp->RemoveAllRois();
    if (dlg.m_bKlmMarkers)
        m_esp->RemoveAllKlm();
}

// ---------------------------------------------------------------- messages

void CAnalyzeSpectrumView::RegisterMessages()
{
    const auto on = [this](unsigned msg, std::function<void(std::int32_t, std::int32_t)> act) {
        // Each action runs and then answers 0.
        BusReceivers::Handle(this, msg, [act = std::move(act)](std::int32_t w, std::int32_t l) {
            act(w, l);
            return 0;
        });
    };
    on(tqMultiSpectrumChangedMsg, [this](std::int32_t, std::int32_t) { LoadSpectra(); });
    on(tqMultiOverlayChangedMsg, [this](std::int32_t, std::int32_t) { LoadOverlays(); });
    on(tqSwapSpectrumOverlayMsg, [this](std::int32_t, std::int32_t) { SwapSpectrumOverlay(); });
    on(tqCopySpectrumOverlayMsg, [this](std::int32_t, std::int32_t) { CopySpectrumOverlay(); });
    on(tqCompletedMeasureMsg, [](std::int32_t, std::int32_t) {});
    on(tqErrorMeasureMsg, [](std::int32_t, std::int32_t) {});
    // -1 in w is the failure answer.
    on(tqCalcEnergyCalibrDoneMsg, [this](std::int32_t w, std::int32_t) {
        if (w == -1)
            Message("Ошибка при проведении калибровки по энергии", true);
        else
            TakeOverEnergyCalibration();
    });
    // A w other than -1 is kept as the current mode index.
    on(tqSetCurrConditionMsg, [this](std::int32_t w, std::int32_t) {
        if (w == -1)
            Message("Ошибка текущего режима измерения спектра", true);
        else
            m_nCurrentMode = w;
    });
    // The window token arrives in l.
    on(tqSetShellWndHandleMsg, [this](std::int32_t, std::int32_t l) { OnShellWindow(l); });
    on(tqWorkOnlineMsg, [this](std::int32_t w, std::int32_t) { SetOnline(w); });
    // New colours are read again and the tabs redrawn with them.
    on(tqInterfaceColorChangedMsg, [this](std::int32_t, std::int32_t) {
        m_esp->LoadSettings();
        m_esp->UpdateTabs(true);
    });
}
