#include "server/CTqMathDlg.h"

#include "engine/CBelowZeroRegion.h"
#include "engine/CDevice.h"
#include "engine/CElementList.h"
#include "engine/CMaterial.h"
#include "engine/CMaterialSpectrum.h"
#include "engine/CSpectrum.h"
#include "engine/CWindowEdgeCut.h"
#include "exchange/CCollimatorItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CPostOffice.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "physics/XrayPhysics.h"
#include "platform/Cp1251.h"
#include "platform/Prompt.h"
#include "platform/PromptContext.h"
#include "platform/bus/BusReceivers.h"
#include "server/CFpRequest.h"
#include "server/COptCondProgressDlg.h"
#include "server/CTqMathApp.h"
#include "server/CTqMathDlgAutoProxy.h"
#include "server/MessageBoxFlags.h"

#include <QAction>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
// The dialog is 151 x 81 dialog units, its buttons 50 x 14: a unit is a quarter of the font's average
// character wide and an eighth of its line high, so the buttons hold their texts at any font and dpi.
constexpr int DialogWidthDlu = 151;
constexpr int DialogHeightDlu = 81;
constexpr int ButtonWidthDlu = 50;
constexpr int ButtonHeightDlu = 14;

QSize DialogUnits(const QWidget& widget, int x, int y)
{
    const QFontMetrics fm(widget.font());
    return QSize((x * fm.averageCharWidth() + 2) / 4, (y * fm.height() + 4) / 8);
}
}

CTqMathDlg::CTqMathDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint
                          | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("tqMath"));
    setFixedSize(DialogUnits(*this, DialogWidthDlu, DialogHeightDlu));
    BuildButtons();
    BuildTrayMenu();
}

CTqMathDlg::~CTqMathDlg()
{
    if (auto* app = CTqMathApp::Instance(); app && app->MainDialog() == this)
        app->DetachMainWindow();
    RemoveTrayIcon();
}

void CTqMathDlg::BuildButtons()
{
    struct ButtonPlace {
        int nId;
        const char* text;
        int row;
        int column;
        bool bEnabled;
    };
    static constexpr ButtonPlace places[] = {
        {IdTestOne, "TestOne", 0, 0, true}, {IdTestTwo, "TestTwo", 1, 0, false},
        {IdOk, "OK", 0, 2, true},           {IdCancel, "Cancel", 1, 2, true},
        {IdHelp, "&Help", 3, 2, false},
    };
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
    for (const auto& place : places) {
        auto* button = new QPushButton(QString::fromUtf8(place.text), this);
        button->setObjectName(QStringLiteral("button%1").arg(place.nId));
        button->setFixedSize(DialogUnits(*this, ButtonWidthDlu, ButtonHeightDlu));
        button->setEnabled(place.bEnabled);
        button->setAutoDefault(false);
        grid->addWidget(button, place.row, place.column);
    }
    Button(IdOk)->setDefault(true);
    connect(Button(IdOk), &QPushButton::clicked, this, &CTqMathDlg::accept);
    connect(Button(IdCancel), &QPushButton::clicked, this, &CTqMathDlg::reject);
    connect(Button(IdTestOne), &QPushButton::clicked, this, &CTqMathDlg::OnTestOne);
}

QPushButton* CTqMathDlg::Button(int nId) const
{
    return findChild<QPushButton*>(QStringLiteral("button%1").arg(nId));
}

void CTqMathDlg::BuildTrayMenu()
{
    m_pTrayMenu = std::make_unique<QMenu>();
    auto add = [this](int nId, const char* text) {
        QAction* action = m_pTrayMenu->addAction(QString::fromUtf8(text));
        action->setData(nId);
        connect(action, &QAction::triggered, this, [this, nId] { RunCommand(nId); });
    };
    add(IdShowDialog, "Показать диалог");
    add(IdHideDialog, "Спрятать диалог");
    m_pTrayMenu->addSeparator();
    add(IdExit, "Выход");
}

QAction* CTqMathDlg::CommandAction(int nId) const
{
    for (QAction* action : m_pTrayMenu->actions()) {
        if (!action->isSeparator() && action->data().toInt() == nId)
            return action;
    }
    return nullptr;
}

QIcon CTqMathDlg::MakeIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 90, 160));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(1, 1, 30, 30);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("tq"));
    painter.end();
    return QIcon(pixmap);
}

bool CTqMathDlg::Create()
{
    auto* app = CTqMathApp::Instance();
    if (!app || app->MainDialog())
        return false;
    m_hIcon = MakeIcon();
    setWindowIcon(m_hIcon);
    m_configArray.SetName("CConfigInfoArray");
    app->AttachMainWindow(this);
    AddTrayIcon();
    RegisterHandlers();
    return true;
}

void CTqMathDlg::AddTrayIcon()
{
    // Where the desktop has no tray the server runs on without an icon; Exit still ends it.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_pTrayIcon = new QSystemTrayIcon(m_hIcon, this);
    m_pTrayIcon->setToolTip(QString::fromUtf8("Математический модуль"));
    m_pTrayIcon->setContextMenu(m_pTrayMenu.get());
    connect(m_pTrayIcon, &QSystemTrayIcon::activated, this, &CTqMathDlg::OnTrayActivated);
    m_pTrayIcon->show();
}

void CTqMathDlg::RemoveTrayIcon()
{
    if (!m_pTrayIcon)
        return;
    m_pTrayIcon->hide();
    delete m_pTrayIcon;
    m_pTrayIcon = nullptr;
}

void CTqMathDlg::OnTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // The context menu opens by itself; a single click does nothing.
    if (reason == QSystemTrayIcon::DoubleClick)
        OnShowDialog();
}

bool CTqMathDlg::RunCommand(int nId)
{
    switch (nId) {
    case IdShowDialog: OnShowDialog(); return true;
    case IdHideDialog: OnHideDialog(); return true;
    case IdExit: Exit(); return true;
    default: return false;
    }
}

void CTqMathDlg::OnShowDialog()
{
    if (m_bExited)
        return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void CTqMathDlg::OnHideDialog()
{
    hide();
}

void CTqMathDlg::accept()
{
    hide();
}

void CTqMathDlg::reject()
{
    hide();
}

void CTqMathDlg::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Minimising hides the dialog; queued, because the window system finishes showing the
    // minimised window after this event.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        QMetaObject::invokeMethod(this, [this] {
            if (!isMinimized())
                return;
            setWindowState(windowState() & ~Qt::WindowMinimized);
            hide();
        }, Qt::QueuedConnection);
    }
}

void CTqMathDlg::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_bExited)
        return;
    auto* app = CTqMathApp::Instance();
    const int answer = app ? app->MessageBox(QString::fromUtf8("Вы хотите выйти из программы?"), QString(),
                                             MessageBoxType::YesNo | MessageBoxType::SystemModal)
                           : MessageBoxResult::No;
    if (answer != MessageBoxResult::No)
        Exit();
}

void CTqMathDlg::AddExitStep(std::function<void()> step)
{
    m_exitSteps.push_back(std::move(step));
}

void CTqMathDlg::Exit()
{
    if (m_bExited)
        return;
    m_bExited = true;
    auto* app = CTqMathApp::Instance();
    // First: no job thread may wait on the GUI thread from here on, or joining it would hang.
    if (app && app->MainDialog() == this)
        app->DetachMainWindow();
    for (auto& step : m_exitSteps)
        step();
    m_exitSteps.clear();
    RemoveTrayIcon();
    hide();
    if (app)
        app->Quit();
}

void CTqMathDlg::RegisterHandlers()
{
    BusReceivers::Handle(this, tqExitFromShellMsg, [this](std::int32_t w, std::int32_t l) { return OnExitFromShell(w, l); });
    BusReceivers::Handle(this, tqSetShellWndHandleMsg,
                         [this](std::int32_t w, std::int32_t l) { return OnSetShellWndHandle(w, l); });
    BusReceivers::Handle(this, tqGetVersionMsg, [this](std::int32_t w, std::int32_t l) { return OnGetVersion(w, l); });
    using Member = std::int32_t (CTqMathDlg::*)(std::int32_t, std::int32_t);
    const std::pair<unsigned, Member> requests[] = {
        {tqCalcConcFPMsg, &CTqMathDlg::OnCalcConcFP},
        {tqCalcConcAlphaMsg, &CTqMathDlg::OnCalcConcAlpha},
        {tqCalcConcRegressionMsg, &CTqMathDlg::OnCalcConcRegression},
        {tqCalcStandardIntensMsg, &CTqMathDlg::OnCalcStandardIntens},
        {tqCalcRegressionCoeffMsg, &CTqMathDlg::OnCalcRegressionCoeff},
        {tqCalcEnergyCalibrMsg, &CTqMathDlg::OnCalcEnergyCalibr},
        {tqCalcMatrixMsg, &CTqMathDlg::OnCalcMatrix},
        {tqCalcSpectrumModelMsg, &CTqMathDlg::OnCalcSpectrumModel},
        {tqCalcLensTransmissionMsg, &CTqMathDlg::OnCalcLensTransmission},
        {tqCalcTransmissionLensMsg, &CTqMathDlg::OnCalcTransmissionLens},
        {tqPeaksSearchAndIdentificationMsg, &CTqMathDlg::OnPeaksSearchAndIdentification},
        {tqCalcOptimalConditionsMsg, &CTqMathDlg::OnCalcOptimalConditions},
    };
    for (const auto& [msg, member] : requests)
        BusReceivers::Handle(this, msg, [this, member = member](std::int32_t w, std::int32_t l) {
            RunRequest([this, member, w, l] { (this->*member)(w, l); });
            return 0;
        });
}

void CTqMathDlg::RunRequest(std::function<void()> request)
{
    m_pendingRequests.push_back(std::move(request));
    if (m_bInRequest)
        return;
    m_bInRequest = true;
    while (!m_pendingRequests.empty() && !m_bExited) {
        std::function<void()> next = std::move(m_pendingRequests.front());
        m_pendingRequests.pop_front();
        next();
    }
    m_pendingRequests.clear();
    m_bInRequest = false;
}

namespace {

void Answer(unsigned msg, std::int32_t wParam, std::int32_t lParam)
{
    CPostOffice().PostToAll(msg, wParam, lParam, false, 15);
}

// A fitted-peak subtraction wrote the cleaned current spectrum back: the programs showing it reload it.
void AnnounceCleanedSpectrum(CSpectrum& spectrum)
{
    if (std::exchange(spectrum.m_bChanged, false))
        Answer(tqMultiSpectrumChangedMsg, 0, 0);
}

std::string Joined(const std::vector<std::string>& symbols)
{
    std::string text;
    for (const std::string& symbol : symbols)
        text += (text.empty() ? "" : ", ") + symbol;
    return text;
}

// The symbols of the compounds' first elements, which carry their marks into the element list.
std::string FirstElements(CSample& sample, const std::vector<int>& compounds)
{
    std::vector<std::string> symbols;
    for (const int k : compounds)
        symbols.emplace_back(sample.Molecula(k).Element(0)->Symbol());
    return Joined(symbols);
}

// Each pair is a reason and the symbols of the elements it holds for.
using Reasons = std::vector<std::pair<std::string, std::string>>;

// The shell shows the concentrations these elements could not give as not determined; only this says
// why. A reason with no element is left out.
void SayUndetermined(const Reasons& reasons)
{
    std::string text;
    for (const auto& [why, symbols] : reasons)
        if (!symbols.empty())
            text += (text.empty() ? "" : "\n") + std::string("Концентрации не определены: ") + why + " (" + symbols +
                    ").";
    if (!text.empty())
        Prompt::Error(text);
}

// The undetermined compounds that none of the named reasons covers: their windows hold counts that the
// solve gave to the other elements' lines and the background.
std::vector<int> UnexplainedUnresolved(const CDevice::FpResult& result)
{
    std::vector<int> rest;
    for (const int k : result.unresolved) {
        bool explained = false;
        for (const std::vector<int>* reason :
             {&result.offScale, &result.noLine, &result.reversed, &result.uncounted, &result.narrow,
              &result.belowZero, &result.faint, &result.endPoint})
            explained = explained || std::find(reason->begin(), reason->end(), k) != reason->end();
        if (!explained)
            rest.push_back(k);
    }
    return rest;
}

constexpr const char* kNotIdentified = "Элементы не определены. ";
constexpr const char* kOffScale = "окна элементов выходят за шкалу энергий спектра или за ограничение его каналов";
constexpr const char* kReversed = "левая граница окна выше правой";
constexpr const char* kNarrow = "обе границы окна в одном канале спектра";
constexpr const char* kBelowZero = "счёт в окне ниже нуля: спектр там повреждён или вычтен с избытком";
constexpr const char* kFaint =
    "трубка едва возбуждает линии элементов: даже чистый элемент не выделился бы из шума счёта в окне";
constexpr const char* kEndPoint = "трубка едва возбуждает линии элементов: напряжение трубки лишь на несколько "
                                  "процентов выше края поглощения, где её спектр известен хуже всего";

// The reasons of a fundamental-parameters or alpha result for its undetermined compounds.
Reasons UndeterminedReasons(CDevice& device, const CDevice::FpResult& result)
{
    CSample& sample = device.m_sample;
    return {{device.m_spectrum.UncountedText(), FirstElements(sample, result.uncounted)},
            {kOffScale, FirstElements(sample, result.offScale)},
            {"в окнах элементов нет их линий, возбуждаемых трубкой", FirstElements(sample, result.noLine)},
            {kReversed, FirstElements(sample, result.reversed)},
            {kNarrow, FirstElements(sample, result.narrow)},
            {kBelowZero, FirstElements(sample, result.belowZero)},
            {kFaint, FirstElements(sample, result.faint)},
            {kEndPoint, FirstElements(sample, result.endPoint)},
            {"счёт в окнах не отделён расчётом от линий других элементов и фона",
             FirstElements(sample, UnexplainedUnresolved(result))}};
}

// A spectrum that counted nothing (erased, or a measurement that never ran) shows no line: its search
// would put an empty list in place of the operator's.
bool AnyCount(const CFileArray<CSpectrumItem>& spectrum)
{
    for (int i = 0; i < spectrum.GetSize(); ++i) {
        const CSpectrumItem::Channels counts = spectrum[i].ReadCounts();
        if (std::any_of(counts.begin(), counts.end(), [](double c) { return c > 0.0; }))
            return true;
    }
    return false;
}

// A mode of the method whose tube has no voltage or no current excites nothing: its model would be a
// flat zero, drawn as if computed; nor can the tube run above its range. Said as the measurement bar
// says it.
std::string UnexcitedMode(const CDevice& device)
{
    for (std::size_t i = 0; i < device.m_conditionList.size(); ++i) {
        const CMeasureCondition& mode = device.m_conditionList[i];
        const std::string field = "Режим \"Набор " + std::to_string(i + 1) + "\", поле ";
        if (!(mode.m_dVoltage > 0.0))
            return field + "\"Напряжение (кВ)\": " + std::to_string(std::lround(mode.m_dVoltage)) +
                   " кВ, нужно больше 0.";
        if (!(mode.m_dCurrent > 0.0))
            return field + "\"Ток (µA)\": " + std::to_string(std::lround(mode.m_dCurrent)) + " µA, нужно больше 0.";
        // Above the tube's range the model of a tube that cannot run is no spectrum (at 10^6 kV it
        // was a flat zero, drawn as computed).
        if (device.m_nMaxVoltage > 0 && mode.m_dVoltage > device.m_nMaxVoltage)
            return field + "\"Напряжение (кВ)\": " + std::to_string(std::lround(mode.m_dVoltage)) +
                   " кВ вне диапазона трубки, от " + std::to_string(device.m_nMinVoltage) + " до " +
                   std::to_string(device.m_nMaxVoltage) + " кВ.";
    }
    return {};
}

// Why no model can be drawn over the current method and element list; empty when one can. A method or
// list that cannot be read is not modelled with its defaults, and an empty list has nothing to draw, nor
// has a list of no concentration (a sample of nothing emits nothing).
std::string ModelInputFailure(CDevice& device)
{
    if (const IoStatus method = device.SetConditionsFromMethod(""); !IsLoaded(method))
        return FileFailure::Describe(SharedFileNames::kMethodFileArray, method, 0);
    if (std::string unexcited = UnexcitedMode(device); !unexcited.empty())
        return unexcited;
    std::string failure;
    if (!IsLoaded(device.m_sample.LoadElementList("", &failure)))
        return failure;
    device.m_sample.SetMoleculesFromElementList();
    if (device.m_sample.GetMoleculaCount() == 0)
        return "Список элементов пуст.";
    const std::vector<CElement>& entries = device.m_sample.m_entries;
    if (std::none_of(entries.begin(), entries.end(), [](const CElement& e) { return e.Concentration() > 0.0; }))
        return "Концентрации всех элементов списка равны нулю.";
    return {};
}

}  // namespace

std::int32_t CTqMathDlg::OnCalcConcFP(std::int32_t, std::int32_t lParam)
{
    std::string failure;  // the file that failed and why; empty when the concentrations were stored
    Reasons undetermined;  // why the undetermined elements are, each with their symbols
    CFpRequest::Stored stored = CFpRequest::Stored::Failed;
    const PromptContext request("Концентрации не вычислены. ");
    {
        CFpRequest fp;
        if ((failure = fp.Read()).empty()) {
            undetermined = UndeterminedReasons(fp.Device(), fp.Calculate());
            stored = fp.Store(failure);
        }
        AnnounceCleanedSpectrum(fp.Device().m_spectrum);
    }
    // The shell learns of the failure at once; the operator reads here which file failed and why. The
    // results of a spectrum replaced meanwhile are refused quietly: the program that replaced it tells.
    Answer(tqCalcConcDoneMsg, stored == CFpRequest::Stored::Written ? 0 : -1, lParam);
    if (!failure.empty())
        request.Fail(failure);
    else if (stored == CFpRequest::Stored::Written)
        SayUndetermined(undetermined);
    return 0;
}

std::int32_t CTqMathDlg::OnCalcConcAlpha(std::int32_t, std::int32_t lParam)
{
    CDevice::AlphaResult result = CDevice::AlphaResult::NothingToDo;
    Reasons undetermined;
    const PromptContext request("Концентрации не вычислены. ");
    {
        CDevice device;
        CDevice::FpResult unmeasured;
        result = device.CalcConcAlpha("", &unmeasured);
        undetermined = UndeterminedReasons(device, unmeasured);
        AnnounceCleanedSpectrum(device.m_spectrum);
    }
    // Nothing to work on still answers 0; an input that could not be read is a failure. The results of
    // a spectrum replaced meanwhile are refused quietly: the program that replaced it tells.
    const bool bFailed = result == CDevice::AlphaResult::InputFailed || result == CDevice::AlphaResult::Replaced;
    Answer(tqCalcConcDoneMsg, bFailed ? -1 : 0, lParam);
    if (result == CDevice::AlphaResult::Saved)
        SayUndetermined(undetermined);
    return 0;
}

std::int32_t CTqMathDlg::OnCalcConcRegression(std::int32_t, std::int32_t lParam)
{
    // A spectrum replaced meanwhile gets nothing and is not said (the program that replaced it tells):
    // the answer is a failure, as that of the fundamental parameters.
    const bool bDone = m_methodData.CalcConcRegression("");
    AnnounceCleanedSpectrum(m_methodData.Spectrum());
    Answer(tqCalcConcDoneMsg, bDone ? 0 : -1, lParam);
    if (bDone)
        SayUndetermined({{m_methodData.Spectrum().UncountedText(), Joined(m_methodData.UncountedWindows())},
                         {kOffScale, Joined(m_methodData.CutWindows())},
                         {kReversed, Joined(m_methodData.ReversedWindows())},
                         {kNarrow, Joined(m_methodData.NarrowWindows())},
                         {kBelowZero, Joined(m_methodData.BelowZeroWindows())},
                         {"коэффициенты не вычислены", Joined(m_methodData.Unfitted())},
                         {"уравнение регрессии не даёт числа", Joined(m_methodData.NotNumbers())}});
    return 0;
}

std::int32_t CTqMathDlg::OnCalcStandardIntens(std::int32_t, std::int32_t)
{
    m_methodData.CalcStandardIntens(1);
    Answer(tqCalcStandardIntensDoneMsg, 0, 0);
    return 0;
}

std::int32_t CTqMathDlg::OnCalcRegressionCoeff(std::int32_t, std::int32_t)
{
    Answer(tqCalcRegressionCoeffDoneMsg, m_methodData.CalcRegressionCoeff() ? 0 : -1, 0);
    return 0;
}

// The FWHM at Mn Ka of detector record 0 (keV), from the width it states at its peak energy, which
// places and bounds the calibration peaks. None, and the operator told why, when the detector file
// cannot be read or gives no width: its record's default, or a width of 0, would accept or refuse peaks
// by no detector's measure.
std::optional<double> CTqMathDlg::DetectorFwhm()
{
    CFileArray<CDetectorItem> detectors;
    detectors.SetName(SharedFileNames::kDetectorArray);
    const IoStatus status = detectors.Load();
    const double fwhm = detectors[0].m_dPeakResolution;
    const std::string failure =
        IsLoaded(status) ? CDevice::ResolutionFault(fwhm) : FileFailure::Of(detectors, status);
    if (failure.empty())
        return XrayPhysics::FwhmAtMnKa(fwhm, detectors[0].m_dPeakEnergy);
    Prompt::Error(PromptContext::Sentence("Калибровка по энергии не выполнена. " + failure));
    return std::nullopt;
}

std::int32_t CTqMathDlg::OnCalcEnergyCalibr(std::int32_t, std::int32_t lParam)
{
    const std::optional<double> fwhm = DetectorFwhm();
    Answer(tqCalcEnergyCalibrDoneMsg, fwhm && m_methodData.CalcEnergyCalibr(*fwhm) ? 0 : -1, lParam);
    return 0;
}

std::int32_t CTqMathDlg::OnCalcMatrix(std::int32_t, std::int32_t lParam)
{
    std::vector<double> a;
    std::int32_t result = -1;
    m_configArray.SetName(SharedFileNames::kConfigInfoArray);  // the data folder of this request
    const std::optional<double> fwhm = DetectorFwhm();
    if (fwhm && m_methodData.CalcMatrix(a, *fwhm)) {
        // Only the scale is the calibration's: the rest of the configuration stays as the file holds it.
        const CurrentFiles::Updated scaled = CurrentFiles::Update<CConfigInfoItem>(
            m_configArray, [&a](CFileArray<CConfigInfoItem>& file) { CMethodData::ApplyEnergyScale(a, file[0]); });
        if (scaled.status == IoStatus::Ok)
            result = 0;
        else
            Prompt::Error(PromptContext::Sentence("Калибровка по энергии не сохранена. " + scaled.failure));
    }
    Answer(tqCalcEnergyCalibrDoneMsg, result, lParam);
    return 0;
}

std::int32_t CTqMathDlg::OnCalcSpectrumModel(std::int32_t, std::int32_t lParam)
{
    const PromptContext request("Модель спектра не вычислена. ");
    {
        CDevice device;
        // A model of a default tube or detector would be shown as this device's spectrum.
        std::string failure = device.DescriptionFailure();
        if (failure.empty())
            failure = ModelInputFailure(device);
        if (!failure.empty()) {
            request.Fail(failure);
            return 0;  // the contour is as it was: nothing to announce
        }
        device.CalcSpectrumModel();
        // The model is the contour over the measured spectrum, titled as a model: written as the
        // current spectrum it would take the measured one's place and name, and an unsaved measurement
        // would be lost.
        if (device.m_spectrum.SaveOverlay(Cp1251::FromUtf8(CSpectrum::kModelTitle), &failure) != IoStatus::Ok) {
            Prompt::Error(PromptContext::Sentence("Модель спектра не сохранена. " + failure));
            return 0;
        }
    }
    if (auto* app = CTqMathApp::Instance())
        app->MessageBox(QStringLiteral("Модель спектра вычислена."), QString(), 0);
    Answer(tqMultiOverlayChangedMsg, 0, lParam);
    return 0;
}

std::int32_t CTqMathDlg::OnCalcLensTransmission(std::int32_t, std::int32_t lParam)
{
    const PromptContext request("Первичный спектр не вычислен. ");
    {
        CDevice device;
        // The primary spectrum is the tube's: a default tube's would be drawn as this one's.
        if (!device.DescriptionFailure().empty()) {
            request.Fail(device.DescriptionFailure());
            return 0;
        }
        // The modes of a method that cannot be read are its record's defaults, not the operator's.
        const IoStatus method = device.SetConditionsFromMethod("");
        std::string unexcited = IsLoaded(method) ? UnexcitedMode(device)
                                                 : FileFailure::Describe(SharedFileNames::kMethodFileArray, method, 0);
        if (!unexcited.empty()) {
            request.Fail(unexcited);
            return 0;
        }
        device.CalcPrimarySpectrum();
        if (const IoStatus saved = device.m_spectrum.SaveOverlay(Cp1251::FromUtf8(CSpectrum::kPrimaryModelTitle));
            saved != IoStatus::Ok) {
            Prompt::Error(PromptContext::Sentence(
                "Первичный спектр не сохранён. " + FileFailure::Describe(SharedFileNames::kMultiOverlayFileArray, saved, 0)));
            return 0;
        }
    }
    Answer(tqMultiOverlayChangedMsg, 0, lParam);
    return 0;
}

std::int32_t CTqMathDlg::OnCalcTransmissionLens(std::int32_t, std::int32_t lParam)
{
    {
        CDevice device;
        CFileArray<CCollimatorItem> collimators;
        collimators.SetName(SharedFileNames::kCollimatorArray);
        // Loaded, computed and saved under one lock: a lens edit the shell saves meanwhile would
        // otherwise be overwritten by this older image.
        const IoStatus saved = collimators.Update([&device](CFileArray<CCollimatorItem>& lenses) {
            CXrayTube& tube = device.m_tube1;
            for (int i = 0; i < lenses.GetSize(); ++i) {
                CCollimatorItem& c = lenses[i];
                tube.m_dLensInput = c.m_dMaxDiameter;
                tube.m_dLensOutput = c.m_dMinDiameter;
                tube.m_dLensLength = c.m_dLensLength;
                tube.m_dChannelDiameter = c.m_dChannelDiameter;
                tube.m_dRoughness = c.m_dRoughness;
                tube.m_dGlassDensity = c.m_dGlassDensity;
                tube.m_dLensDistance = c.m_dFocus1;
                for (int j = 0; j < CCollimatorItem::kTablePoints; ++j) {
                    const double e = c.m_dEnergy[j];
                    double t = tube.CalcLensTransmission(e) * tube.CalcLensTransmissionRough(e);
                    if (!std::isfinite(t))
                        t = 0.0;  // a lens of input diameter 0 gives 0/0
                    t = std::clamp(t, 0.0, 1.0);
                    c.m_dTransmission[j] = t;
                }
            }
            return true;
        });
        if (!IsLoaded(saved)) {
            // The shell's wait ends; the lens table is as it was.
            Answer(tqCalcTransmissionLensDoneMsg, -1, lParam);
            Prompt::Error(PromptContext::Sentence("Пропускание линз не сохранено. " + FileFailure::Of(collimators, saved)));
            return 0;
        }
    }
    Answer(tqCalcTransmissionLensDoneMsg, 0, lParam);
    return 0;
}

bool CTqMathDlg::SearchPeaksAndIdentify()
{
    const PromptContext request(kNotIdentified);
    CFileArray<CSpectrumItem> spectrum;
    // Read as every request reads the current spectrum: nothing outside the configured spectrum window.
    // A refused or unreadable spectrum is named to the operator there, and empties no element list.
    std::pair<int, int> window{0, CSpectrumItem::kChannels};
    if (!IsLoaded(CSpectrum::LoadRecords("", spectrum, nullptr, &window)))
        return false;
    if (!AnyCount(spectrum)) {
        Prompt::Error("Элементы не определены: в спектре " + std::string(SharedFileNames::kMultiSpectrumFileArray)
                      + " нет ни одного отсчёта. Список элементов не изменён.");
        return false;
    }
    // The tube's anode and the scattering angle at the sample (the identification knows where the
    // anode's lines arrive scattered) and the detector's resolution.
    // A description that could not be read would identify with its defaults' anode and resolution.
    std::string failure;
    const CDeviceParams params = CDevice::LoadParams(&failure);
    if (!failure.empty()) {
        request.Fail(failure);
        return false;
    }
    const CIdentificationSetup setup = CIdentificationSetup::Of(params);
    std::vector<CSpectrumItem> modes;
    for (int i = 0; i < spectrum.GetSize(); ++i)
        modes.push_back(spectrum[i]);
    // A line the window's edge cuts names its element not determined, and takes no other element's name.
    CMaterialSpectrum widths;
    widths.SetResolution(setup.dReferenceEnergy, setup.dFwhm);
    std::string cutNotice;
    const auto fwhm = [&widths](double e) { return widths.Resolution(e); };
    std::vector<CWindowEdgeCut::Finding> found =
        CWindowEdgeCut::Judge(modes, window.first, window.second, fwhm, CMaterial::IdentifyModes(modes, setup), cutNotice);
    // Nor can a line be read where the counts lie below zero.
    CBelowZeroRegion::Judge(modes, window.first, window.second, fwhm, found, cutNotice);
    // Nothing found (a blank, a pure scatterer) leaves the list as it was: emptied, it would take the
    // method's elements with it, unsaid.
    if (found.empty()) {
        Prompt::Error(CDetector::kNothingFound);
        return false;
    }
    CFileArray<CElementItem> elements;
    elements.SetName(SharedFileNames::kElementArray);
    elements.SetSize(static_cast<int>(found.size()));
    for (int k = 0; k < static_cast<int>(found.size()); ++k) {
        CElement element;
        element.Initialize(found[k].element.reported.nZ);
        CElementItem& record = elements[k];
        record.SetSymbol(element.Symbol());
        record.SetName(element.Symbol());
        record.m_nZ = found[k].element.reported.nZ;
        record.m_dIntensity = 0.0;
        record.m_nMode = found[k].element.nMode;
        record.m_bUnresolved = found[k].bUndetermined ? 1 : 0;
    }
    // Under the archive lock, as every change of the current method's files: a reader of the set
    // takes this list with the standards of the same moment.
    if (const std::string failure = CurrentFiles::WriteOne(elements); !failure.empty()) {
        Prompt::Error(PromptContext::Sentence("Список найденных элементов не сохранён. " + failure));
        return false;
    }
    if (!cutNotice.empty())
        Prompt::Info(cutNotice);
    return true;
}

std::int32_t CTqMathDlg::OnPeaksSearchAndIdentification(std::int32_t, std::int32_t lParam)
{
    // Only a list that was written is announced: the shell would show the old one as the new.
    if (!SearchPeaksAndIdentify())
        return 0;
    Answer(tqShellElementListChangedMsg, 0, lParam);
    Answer(tqCalcEnergyCalibrChangedRoiMsg, 0, 0);
    return 0;
}

std::int32_t CTqMathDlg::OnCalcOptimalConditions(std::int32_t, std::int32_t)
{
    // The parameters are asked, the job runs behind its progress dialog and announces its end itself.
    COptCondProgressDlg::RunRequest(this);
    return 0;
}

void CTqMathDlg::OnTestOne()
{
    RunRequest([this] { SearchPeaksAndIdentify(); });
}

std::int32_t CTqMathDlg::OnExitFromShell(std::int32_t, std::int32_t)
{
    Exit();
    return 0;
}

std::int32_t CTqMathDlg::OnSetShellWndHandle(std::int32_t, std::int32_t lParam)
{
    if (auto* app = CTqMathApp::Instance())
        app->SetShellWnd(lParam);
    return 0;
}

std::int32_t CTqMathDlg::OnGetVersion(std::int32_t, std::int32_t)
{
    return Version;
}

CTqMathDlgAutoProxy* CTqMathDlg::AutoProxy() const
{
    return m_pAutoProxy;
}

void CTqMathDlg::SetAutoProxy(CTqMathDlgAutoProxy* pProxy)
{
    m_pAutoProxy = pProxy;
}
