#include "shell/CMeasureBar.h"

#include "controls/CIndicatorButton.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CDeviceStatusItem.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CPostOffice.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "platform/bus/BusReceivers.h"
#include "shell/CElementResults.h"
#include "shell/CMainFrame.h"
#include "shell/CMeasureConditionsGrid.h"
#include "shell/CResultSaveAsDlg.h"
#include "shell/CSaveLoadDlg.h"
#include "shell/CServerWatch.h"
#include "shell/CShellPrompt.h"
#include "shell/CStoredName.h"
#include "shell/CTaskGrid.h"
#include "shell/CView.h"
#include "shell/CTellarixApp.h"
#include "shell/CommandIds.h"
#include "shell/Utf8Text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Titles and names in the shared files are CP1251; the controls hold UTF-8.
std::string ToFile(const QString& text) { return Cp1251::FromUtf8(text.toStdString()); }
QString FromFile(const std::string& cp1251) { return QString::fromStdString(Cp1251::ToUtf8(cp1251)); }

constexpr ColorRef kGreen = MakeColorRef(0, 180, 0);
constexpr ColorRef kOrange = MakeColorRef(255, 150, 50);
constexpr ColorRef kRed = MakeColorRef(255, 50, 0);

template <typename T>
void Bind(CFileArray<T>& file, std::string_view name)
{
    file.SetName(name);
}

}  // namespace

CMeasureBar::CMeasureBar(QWidget* parent) : QWidget(parent)
{
    Bind(m_method, SharedFileNames::kMethodFileArray);
    Bind(m_spectrum, SharedFileNames::kSpectrumFileArray);
    Bind(m_multiSpectrum, SharedFileNames::kMultiSpectrumFileArray);
    Bind(m_conditions, SharedFileNames::kMeasureConditionsFileArray);
    Bind(m_elements, SharedFileNames::kElementArray);
    Bind(m_config, SharedFileNames::kConfigInfoArray);
    Bind(m_standards, SharedFileNames::kStandardArray);
    Bind(m_tasks, SharedFileNames::kTaskFileArray);
    Bind(m_filters, SharedFileNames::kFiltersAndTargetsArray);
    m_spectrumArchive.SetName("CSpectrumArchive");
    m_resultArchive.SetName("CResultArchive");
    m_selectResultArchive.SetName("CSelectResultArchive");
    m_multiSpectrum.Load();
    m_config.Load();
    m_nPositions = std::max(m_config.GetSize() > 0 ? m_config[0].m_positionCount : 1, 1);

    auto* layout = new QVBoxLayout(this);
    auto* sampleBox = new QGroupBox(Text("Измерение пробы"), this);
    auto* form = new QFormLayout(sampleBox);
    m_sample = new QLineEdit(sampleBox);
    m_sample->setMaxLength(kMaxTitle);
    form->addRow(Text("Проба :"), m_sample);
    m_positionFlag = new QCheckBox(Text("Позиция :"), sampleBox);
    m_position = new QSpinBox(sampleBox);
    m_position->setRange(1, m_nPositions);
    form->addRow(m_positionFlag, m_position);
    m_repeatFlag = new QCheckBox(Text("Повторить :"), sampleBox);
    m_repeat = new QSpinBox(sampleBox);
    m_repeat->setRange(1, 1000);
    form->addRow(m_repeatFlag, m_repeat);
    m_saveResult = new QCheckBox(Text("Сохранить результат"), sampleBox);
    m_selectResult = new QCheckBox(Text("Печатать результат"), sampleBox);
    m_saveSpectrum = new QCheckBox(Text("Сохранить спектр"), sampleBox);
    form->addRow(m_saveResult);
    form->addRow(m_selectResult);
    form->addRow(m_saveSpectrum);
    m_time = new CIndicatorButton(sampleBox);
    m_time->setObjectName(QStringLiteral("Time"));
    m_rate = new CIndicatorButton(sampleBox);
    m_rate->setObjectName(QStringLiteral("Count rate"));
    // Room for the longest readouts in the indicators' own large font.
    m_time->setMinimumSize(m_time->SizeFor(Text("99999 сек.")));
    m_rate->setMinimumSize(m_rate->SizeFor(QStringLiteral("999999 cps.")).expandedTo(m_rate->SizeFor(Text("Перегрузка!"))));
    form->addRow(Text("Время :"), m_time);
    form->addRow(Text("Загрузка :"), m_rate);
    layout->addWidget(sampleBox);

    auto* methodBox = new QGroupBox(Text("Метод анализа"), this);
    auto* methodLayout = new QFormLayout(methodBox);
    m_namedMethod = new QCheckBox(Text("Имя :"), methodBox);
    m_methodName = new QLineEdit(methodBox);
    m_methodName->setObjectName(QStringLiteral("Method name"));
    m_methodName->setMaxLength(kMaxTitle);
    methodLayout->addRow(m_namedMethod, m_methodName);
    m_methodKind = new QComboBox(methodBox);
    m_methodKind->addItems({Text("Фунд. парам."), Text("Альфа коррекция"), Text("Регрессия")});
    methodLayout->addRow(Text("Тип :"), m_methodKind);
    m_tabs = new QTabBar(methodBox);
    methodLayout->addRow(m_tabs);
    m_grid = new CMeasureConditionsGrid(methodBox);
    methodLayout->addRow(m_grid);
    m_add = new QPushButton(Text("Добавить"), methodBox);
    m_delete = new QPushButton(Text("Удалить"), methodBox);
    m_add->setObjectName(QStringLiteral("1012"));
    m_delete->setObjectName(QStringLiteral("1019"));
    methodLayout->addRow(m_add, m_delete);
    layout->addWidget(methodBox);
    layout->addStretch(1);

    connect(m_positionFlag, &QCheckBox::clicked, this, [this] { ApplyPosition(); });
    connect(m_position, &QSpinBox::valueChanged, this, [this](int v) {
        if (v != m_nPositionValue) {
            m_nPositionValue = v;
            ApplyPosition();
        }
    });
    connect(m_repeatFlag, &QCheckBox::clicked, this, [this] { ApplyRepeatCount(); });
    connect(m_repeat, &QSpinBox::valueChanged, this, [this](int v) {
        m_nRepeatCount = v;
        ApplyRepeatCount();
    });
    connect(m_namedMethod, &QCheckBox::clicked, this, [this] { UpdateRunControls(); });
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (i >= 0)
            m_grid->SelectMode(i);
    });
    connect(m_add, &QPushButton::clicked, this, [this] { AddModeAsked(); });
    connect(m_delete, &QPushButton::clicked, this, [this] { DeleteModeAsked(); });
    RegisterMessages();
}

CMeasureBar::~CMeasureBar()
{
    // A measurement the shell leaves is stopped first, so the device does not measure for nobody.
    if (m_bRun)
        Post("tqStopMeasureMsg", 1, 0, 15);
    if (m_nTimerId)
        killTimer(m_nTimerId);
    KeepOnExit();
}

void CMeasureBar::KeepOnExit()
{
    if (m_bKept)
        return;
    m_bKept = true;
    StoreCurrentMethod();
    int n = 0;
    CMeasureConditionsItem modes[CMeasureConditionsGrid::kMaxModes];
    m_grid->GetModes(n, modes);
    if (n > 0) {
        m_conditions.SetSize(1);
        m_conditions[0] = modes[std::clamp(m_nCurrentMode, 0, n - 1)];
        if (const IoStatus saved = m_conditions.Save(); saved != IoStatus::Ok)
            Message("Условия измерения не сохранены. " + FileFailure::Of(m_conditions, saved) + ".");
    }
    // Read, changed and written in one hold of the lock: what the server or the device sheet wrote
    // into the configuration since the bar read it stays.
    const std::uint8_t byName = m_namedMethod->isChecked() ? 1 : 0;
    const CurrentFiles::Updated updated =
        CurrentFiles::Update<CConfigInfoItem>(m_config, [byName](CFileArray<CConfigInfoItem>& config) {
            config.SetSize(std::max(config.GetSize(), 1));
            config[0].m_methodByName = byName;
        });
    if (!updated.failure.empty())
        Message("Выбор метода по имени не сохранён. " + updated.failure + ".");
}

void CMeasureBar::Post(const char* name, std::int32_t w, std::int32_t l, int mask) const
{
    CPostOffice().PostToAll(*MessageTable::Find(name), w, l, false, mask);
}

void CMeasureBar::SendSaveData() const
{
    CPostOffice().SendToAll(*MessageTable::Find("tqSaveDataMsg"), 0, 0, false, 1);
}

void CMeasureBar::Message(const std::string& text)
{
    CShellPrompt::ShowInstalled(text, CShellPrompt::Icon::Error);
}

void CMeasureBar::PumpMessages()
{
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void CMeasureBar::RegisterMessages()
{
    const auto on = [this](const char* name, std::function<void(std::int32_t, std::int32_t)> act) {
        BusReceivers::Handle(this, *MessageTable::Find(name), [act](std::int32_t w, std::int32_t l) {
            if (act)
                act(w, l);
            return 0;
        });
    };
    on("tqSpectrumChangedMsg", [this](std::int32_t, std::int32_t) { OnSpectrumChanged(); });
    on("tqCompletedMeasureMsg", [this](std::int32_t, std::int32_t) { OnCompleted(); });
    on("tqErrorMeasureMsg", [this](std::int32_t, std::int32_t) { OnError(); });
    on("tqLoadDeviceStatusMsg", [this](std::int32_t, std::int32_t) { OnDeviceStatus(); });
    on("tqCalcConcDoneMsg", [this](std::int32_t w, std::int32_t l) { OnCalcConcDone(w, l); });
    on("tqStopMeasureMsg", [this](std::int32_t, std::int32_t) {
        m_bRun = false;
        m_bTaskRun = false;
        m_bAwaitResult = false;
        UpdateRunControls();
    });
    on("tqChangePositionMsg", [this](std::int32_t w, std::int32_t) {
        m_nPositionValue = w;
        const QSignalBlocker block(m_position);
        m_position->setValue(w);
    });
    on("tqMouseMoveEnableMsg", [this](std::int32_t, std::int32_t) {
        m_positionFlag->setChecked(true);
        m_positionFlag->setEnabled(false);
        ApplyPosition();
    });
    on("tqMultiSpectrumChangedMsg", [this](std::int32_t, std::int32_t) { m_multiSpectrum.Load(); });
    on("tqChangedDeviceConfigurationMsg", [this](std::int32_t, std::int32_t) {
        m_grid->FillLists();
        LoadMaxCountRate();
    });
    on("tqChangeFilterMsg", [this](std::int32_t w, std::int32_t) { m_grid->SetFilter(w); });
    on("tqSetDiafragmaSizeMsg", [this](std::int32_t w, std::int32_t) { m_grid->SetCollimator(w); });
    on("tqSetVacuumConditionMsg", [this](std::int32_t w, std::int32_t) { m_grid->SetVacuum(w != 0); });
    on("tqCopySpectrumConditionMsg", [this](std::int32_t w, std::int32_t) {
        if (w == 1)
            CopyConditionsFromSpectra();
        else if (w == 2)
            CopyConditionsToSpectra();
    });
    for (const char* quiet : {"tqRunningMeasureMsg", "tqReadPositionMsg", "tqSaveDataMsg", "tqLoadDataMsg"})
        on(quiet, nullptr);
}

void CMeasureBar::InitBar()
{
    m_position->setRange(1, m_nPositions);
    LoadMaxCountRate();
    m_method.Load();
    LoadMethodIntoBar();
    const bool named = m_config.GetSize() > 0 && m_config[0].m_methodByName != 0;
    m_namedMethod->setChecked(named && !m_methodName->text().isEmpty());
    if (!m_namedMethod->isChecked()) {
        m_methodName->clear();
        m_methodKind->setCurrentIndex(0);
    }
    UpdateRunControls();
    m_nPositionValue = 1;
    m_nRepeatCount = 1;
    m_positionFlag->setChecked(true);
    m_positionFlag->setEnabled(false);
    ApplyPosition();
    ApplyRepeatCount();
    if (!m_nTimerId)
        m_nTimerId = startTimer(500);
}

void CMeasureBar::LoadMaxCountRate()
{
    CFileArray<CDetectorItem> detectors;
    detectors.SetName(SharedFileNames::kDetectorArray);
    detectors.Load();
    const double rate = detectors.GetSize() > 0 ? detectors[0].m_dCountRate : 0.0;
    // Below 1 after truncation it counts as 1: the load percentage divides by it.
    m_nMaxCountRate = rate > 0.0 ? std::max(CMeasureConditionsGrid::ClampToInt(rate, 1, 1000000000), 1) : 10000;
}

void CMeasureBar::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_nTimerId)
        OnTimer();
}

void CMeasureBar::OnTimer()
{
    Post("tqSaveDeviceStatusMsg", 0, 0, 15);
}

QString CMeasureBar::SampleName() const { return m_sample->text(); }
void CMeasureBar::SetSampleName(const QString& name) { m_sample->setText(name.left(kMaxTitle)); }

void CMeasureBar::SetStorage(bool bSaveResult, bool bSelectResult, bool bSaveSpectrum)
{
    m_saveResult->setChecked(bSaveResult);
    m_selectResult->setChecked(bSelectResult);
    m_saveSpectrum->setChecked(bSaveSpectrum);
}

void CMeasureBar::SetRepeat(bool bRepeat, int nCount)
{
    m_repeatFlag->setChecked(bRepeat);
    m_nRepeatCount = nCount;
    ApplyRepeatCount();
}

// ---- series ----

void CMeasureBar::StartMeasure()
{
    if (m_bRun)
        return;
    m_bTaskRun = false;
    StartNext();
}

void CMeasureBar::StartTaskMeasure()
{
    if (m_bRun)
        return;
    // The task list as shown first: the other windows' edits, once written, would no longer be told
    // from the current method's data, which the first task's method replaces. A No leaves them unwritten,
    // to be asked about again, as "Открыть метод" does. A list that could not be written was said.
    for (CTaskGrid* tasks : window()->findChildren<CTaskGrid*>())
        if (!tasks->Save())
            return;
    // An empty (or unreadable) task list starts nothing.
    if (m_tasks.Load() != IoStatus::Ok || m_tasks.GetSize() == 0) {
        Message("Список задач пуст.");
        return;
    }
    const bool opensMethod = !m_tasks[0].GetMethodName().empty();
    if (opensMethod && !MayReplaceCurrentMethod())
        return;
    SendSaveData();
    m_bTaskRun = true;
    m_bLastTask = false;
    if (TakeNextTask(opensMethod))
        StartNext();
}

void CMeasureBar::StopMeasure()
{
    m_bRun = false;
    m_bTaskRun = false;
    m_bAwaitResult = false;
    UpdateRunControls();
    Post("tqStopMeasureMsg", 1, 0, 15);
    Post("tqSpinnerDownUpMsg", 1, 0, 15);
    ResetIndicators();
}

void CMeasureBar::ParseRepeatSuffix(const std::string& name, std::string& base, int& n)
{
    base = name;
    n = 0;
    const auto open = name.find('[');
    const auto close = name.find(']');
    if (open == std::string::npos || close == std::string::npos)
        return;
    if (close > open + 1)
        n = std::atoi(name.substr(open + 1, close - open - 1).c_str());
    base = name.substr(0, open);
}

std::string CMeasureBar::FormatRepeatName(const std::string& base, int n)
{
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "[%.3d]", n);
    const std::size_t room = kMaxTitle - std::min<std::size_t>(std::strlen(suffix), kMaxTitle);
    // The title is stored in CP1251, one byte a character: the base is cut by characters.
    const QString cut = QString::fromStdString(base).left(static_cast<qsizetype>(room));
    return cut.toStdString() + suffix;
}

void CMeasureBar::StartNext()
{
    m_sResultGroup = ToFile(m_methodName->text());
    if (m_repeatFlag->isChecked()) {
        std::string base;
        int n = 0;
        ParseRepeatSuffix(m_sample->text().toStdString(), base, n);
        m_sample->setText(QString::fromStdString(FormatRepeatName(base, n + 1)));
        if (m_nRepeatCount < 2)
            m_repeatFlag->setChecked(false);
        else
            --m_nRepeatCount;
        ApplyRepeatCount();
    }
    RunMeasurement();
}

void CMeasureBar::EndSeries(const char* message)
{
    // A task whose measurement did not start stays in the list, first, for the next run.
    m_takenTask.reset();
    m_bRun = false;
    m_bTaskRun = false;
    m_bAwaitResult = false;
    UpdateRunControls();
    ResetIndicators();
    if (message)
        Message(message);
}

void CMeasureBar::RunMeasurement()
{
    // The spectra and results are stored under these names: one with '?' for a character could be
    // another sample's or method's.
    for (const auto& [what, field] : {std::pair{"имени пробы", m_sample}, std::pair{"имени метода", m_methodName}})
        if (const std::string why = CStoredName::Refusal(what, field->text().toStdString()); !why.empty()) {
            EndSeries(("Измерение не начато: " + why + ".").c_str());
            return;
        }
    if (m_methodKind->currentIndex() != 0) {
        CFileArray<CMethodItem> found;
        if (m_store.Methods().Load(ToFile(m_methodName->text()), found) != ArchiveStatus::Ok) {
            char text[160];
            std::snprintf(text, sizeof text, "Метод %s не найден в базе данных. Продолжать?",
                          m_methodName->text().toUtf8().constData());
            if (!CMainFrame::AskYesNo(text)) {
                EndSeries(nullptr);
                return;
            }
        }
    }
    int n = 0;
    CMeasureConditionsItem modes[CMeasureConditionsGrid::kMaxModes];
    m_grid->GetModes(n, modes);
    // The device is asked for nothing it cannot measure: a series on such a mode stops here.
    for (int i = 0; i < n; ++i)
        if (const QString refusal = m_grid->Refusal(modes[i], i); !refusal.isEmpty()) {
            EndSeries((refusal + QStringLiteral(" Измерение не начато.")).toStdString().c_str());
            return;
        }
    m_nModeCount = n;
    m_nCurrentMode = 0;
    m_multiSpectrum.RemoveAll();
    m_multiSpectrum.SetSize(m_nModeCount);
    m_multiSpectrum.SetTitle(ToFile(m_sample->text()));
    for (int i = 0; i < m_nModeCount; ++i) {
        m_multiSpectrum[i].Init();
        m_multiSpectrum[i].m_nChannels = 2048;
    }
    CFileArray<CSpectrumItem> empty;
    empty.SetName(SharedFileNames::kSpectrumFileArray);
    empty.SetSize(1);
    empty[0].m_nChannels = 2048;
    CMeasureConditionsItem first = modes[0];
    if (m_bTaskRun) {
        const bool hasPosition = m_nPositionValue > 0 && m_positionFlag->isChecked();
        first.m_nPosition = hasPosition ? m_nPositionValue : 0;
        first.m_nStageX = hasPosition ? 0 : m_nTaskX;
        first.m_nStageY = hasPosition ? 0 : m_nTaskY;
        first.m_nDiaphragm = m_nTaskCollimator;
    } else {
        first.m_nPosition = m_positionFlag->isChecked() ? m_nPositionValue : 0;
        first.m_nStageX = 0;
        first.m_nStageY = 0;
    }
    m_conditions.RemoveAll();
    m_conditions.SetSize(1);
    m_conditions[0] = first;
    // The results shown belong to the spectrum this measurement replaces: with them left, a calculation
    // that brings none would leave them under the new spectrum.
    if (const std::string failure = CElementResults::ClearCurrent(); !failure.empty()) {
        EndSeries(("Концентрации прежнего спектра не стерты, измерение не начато. " + failure).c_str());
        return;
    }
    // Nothing starts on files that could not be written: the device would measure old conditions.
    IoStatus saved = m_multiSpectrum.Save();
    std::string failed = saved == IoStatus::Ok ? "" : FileFailure::Of(m_multiSpectrum, saved);
    if (saved == IoStatus::Ok && (saved = empty.Save()) != IoStatus::Ok)
        failed = FileFailure::Of(empty, saved);
    if (saved == IoStatus::Ok && (saved = m_conditions.Save()) != IoStatus::Ok)
        failed = FileFailure::Of(m_conditions, saved);
    if (saved != IoStatus::Ok) {
        EndSeries(("Файл измерения не записан, измерение не начато. " + failed).c_str());
        return;
    }
    if (const auto failure = DropTakenTask()) {
        EndSeries(("Список задач не записан, измерение не начато. " + *failure).c_str());
        return;
    }
    m_nTotalTime = 0;
    for (int i = 0; i < m_nModeCount; ++i)
        m_nTotalTime += modes[i].m_nLiveTime;
    m_time->SetRange(0, m_nTotalTime);
    m_nElapsed = 0;
    ShowElapsedTime(0);
    m_rate->SetRange(0, 100);
    m_rate->SetPos(0);
    m_rate->SetText(QStringLiteral("0 cps."));
    m_bRun = true;
    m_bAwaitResult = false;
    UpdateRunControls();
    PumpMessages();
    if (!m_bRun)
        return;  // stopped meanwhile
    // A device program still on its way to the bus would miss the start: it gets it once it is there.
    const QPointer<CMeasureBar> bar(this);
    CTellarixApp::WhenDeviceJoined(
        [bar] {
            if (bar && bar->m_bRun)
                bar->StartOnDevice();
        },
        [bar] {
            if (bar && bar->m_bRun)
                bar->EndSeries("Программа прибора не запустилась: измерение не начато.");
        });
}

void CMeasureBar::StartOnDevice() const
{
    Post("tqSetCurrConditionMsg", 0, 0, 15);
    Post("tqRunningMeasureMsg", 1, 0, 15);
}

CFiltersAndTargetsItem CMeasureBar::FilterOf(const CMeasureConditionsItem& mode)
{
    // Filter word w >= 2 is filter record w - 2; past the end the array's accessor gives record 0.
    const int w = std::max(mode.m_nFilter, 1);
    if (w >= 2 && IsLoaded(m_filters.Load()))
        return m_filters[w - 2];
    return {};
}

void CMeasureBar::StampMode(CSpectrumItem& s, const CMeasureConditionsItem& mode, const CConfigInfoItem& config,
                            const CFiltersAndTargetsItem& filter)
{
    s.m_dZero = config.m_energyZero;
    s.m_dGain = config.m_energyLinear;
    s.m_dQuad = config.m_energyQuadratic;
    s.m_nTube = mode.m_nTube;
    s.m_dVoltage = mode.m_nVoltage;
    s.m_dCurrent = mode.m_nCurrent;
    s.m_nAtmosphere = mode.m_nEnvironment;
    const int w = std::max(mode.m_nFilter, 1);
    s.m_nFilter = w;
    std::fill(std::begin(s.m_szFilterSymbol), std::end(s.m_szFilterSymbol), '\0');
    if (w < 2) {
        s.m_nFilterZ = 0;
        s.m_dFilterThickness = 0.0;
    } else {
        s.m_nFilterZ = filter.ElementNumber();
        const std::string material = filter.GetMaterial();
        std::copy_n(material.begin(), std::min<std::size_t>(material.size(), 4), s.m_szFilterSymbol);
        s.m_dFilterThickness = filter.m_dThickness;
    }
    s.m_nCountRate = mode.m_nCountRate;
    s.m_nRange = 1;
}

std::optional<std::string> CMeasureBar::StampSpectrumConditions(CSpectrumItem& stamped)
{
    if (m_config.Load() != IoStatus::Ok && m_config.GetSize() == 0)
        m_config.SetSize(1);
    CConfigInfoItem& config = m_config[0];
    config.SetMethodName(ToFile(m_methodName->text()));
    const CMeasureConditionsItem mode = m_grid->Mode(m_nCurrentMode);
    const CFiltersAndTargetsItem filter = FilterOf(mode);
    const std::string sample = ToFile(m_sample->text());
    // Load, stamp and save under one lock: the device's next spectrum never falls in between.
    const IoStatus status = m_spectrum.Update([&](CFileArray<CSpectrumItem>& file) {
        if (file.GetSize() < 1)
            return false;
        file.SetTitle(sample);
        CSpectrumItem& s = file[0];
        s.m_nChannels = 2048;
        s.m_nMode = m_nCurrentMode;
        StampMode(s, mode, config, filter);
        stamped = s;
        return true;
    });
    if (status == IoStatus::Ok && m_spectrum.GetSize() > 0)
        return std::nullopt;
    const std::string unread = "Спектр измерения не может быть прочитан. ";
    if (status == IoStatus::Ok || status == IoStatus::Empty || status == IoStatus::Missing)
        return unread + m_spectrum.GetName() + ".sav: файл пуст";
    // A failure of the stamped spectrum's write is a write, not a read.
    // (a failed read empties the array; a failed write leaves the stamped records).
    return (status == IoStatus::IoError && m_spectrum.GetSize() > 0
                ? std::string("Спектр измерения не записан. ")
                : unread)
        + FileFailure::Of(m_spectrum, status);
}

std::optional<std::string> CMeasureBar::StoreArrivedSpectrum()
{
    CSpectrumItem stamped;
    if (auto unread = StampSpectrumConditions(stamped))
        return unread;
    // The set is sized to the mode count before mode k goes in (never into record 0 by fallback).
    if (m_multiSpectrum.GetSize() < m_nModeCount)
        m_multiSpectrum.SetSize(m_nModeCount);
    m_multiSpectrum.SetTitle(ToFile(m_sample->text()));
    // The set's time is that of its measurement (the HTML report's date), as an archive's is its save.
    m_multiSpectrum.StampTime();
    m_multiSpectrum[m_nCurrentMode] = stamped;
    const int first = m_config.GetSize() > 0 ? m_config[0].m_channelLow : 0;
    const int last = m_config.GetSize() > 0 ? m_config[0].m_channelHigh : 2048;
    for (int i = 0; i < m_multiSpectrum.GetSize(); ++i)
        m_multiSpectrum[i].ClearOutside(first, last);
    if (const IoStatus saved = m_multiSpectrum.Save(); saved != IoStatus::Ok)
        return "Спектр измерения не сохранён. " + FileFailure::Of(m_multiSpectrum, saved);
    Post("tqMultiSpectrumChangedMsg", 0, 0, 15);
    return std::nullopt;
}

void CMeasureBar::OnSpectrumChanged()
{
    if (!m_bRun)
        return;  // a stopped run stores nothing more
    if (StoreArrivedSpectrum())
        return;  // the next update or the completion tries again, and says what failed
    CalcConcentration(0);
    const double live = m_multiSpectrum[m_nCurrentMode].m_dLiveTime;
    ShowElapsedTime(m_nElapsed + CMeasureConditionsGrid::ClampToInt(live, 0, 1000000000));
}

void CMeasureBar::OnCompleted()
{
    PumpMessages();
    // A completion after "Стоп", a stop message or a failed start stores nothing and starts nothing.
    if (!m_bRun)
        return;
    if (m_nCurrentMode < m_nModeCount) {
        if (const auto failed = StoreArrivedSpectrum()) {
            EndSeries((*failed + " Измерение остановлено.").c_str());
            Post("tqStopMeasureMsg", 1, 0, 15);
            return;
        }
        m_nElapsed += CMeasureConditionsGrid::ClampToInt(m_multiSpectrum[m_nCurrentMode].m_dRealTime, 0, 1000000000);
        ++m_nCurrentMode;
        if (m_nCurrentMode < m_nModeCount) {
            Post("tqSetCurrConditionMsg", m_nCurrentMode, 0, 15);
            m_conditions.SetSize(1);
            m_conditions[0] = m_grid->Mode(m_nCurrentMode);
            m_conditions[0].m_nPosition = m_positionFlag->isChecked() ? m_nPositionValue : 0;
            if (const IoStatus saved = m_conditions.Save(); saved != IoStatus::Ok) {
                EndSeries(("Файл измерения не записан, измерение остановлено. " + FileFailure::Of(m_conditions, saved)).c_str());
                Post("tqStopMeasureMsg", 1, 0, 15);
                return;
            }
            Post("tqRunningMeasureMsg", 0, 0, 15);
            ShowElapsedTime(m_nElapsed);
            return;
        }
    }
    m_nCurrentMode = 0;
    Post("tqSetCurrConditionMsg", 0, 0, 15);
    Post("tqSpinnerDownUpMsg", 1, 0, 15);
    if (m_saveSpectrum->isChecked() && m_multiSpectrum.GetSize() > 0) {
        m_multiSpectrum.SetTitle(ToFile(m_sample->text()));
        if (const ArchiveStatus saved = m_spectrumArchive.Save(m_multiSpectrum, false, true, true); saved != ArchiveStatus::Ok)
            Message("Спектр не сохранён в архиве. " + FileFailure::Of(m_spectrumArchive, saved) + ".");
    }
    m_bRun = false;
    m_bAwaitResult = true;
    CalcConcentration(1);
    ResetIndicators();
    UpdateRunControls();
}

void CMeasureBar::OnError()
{
    ResetIndicators();
}

void CMeasureBar::ContinueSeries()
{
    if (m_repeatFlag->isChecked()) {
        StartNext();
        return;
    }
    if (TakeNextTask()) {
        StartNext();
        return;
    }
    m_bRun = false;
    UpdateRunControls();
}

bool CMeasureBar::TakeNextTask(bool bAsked)
{
    PumpMessages();
    if (!m_bTaskRun)
        return false;
    if (m_bLastTask) {
        m_bTaskRun = false;
        m_bLastTask = false;
        return false;
    }
    if (m_tasks.Load() != IoStatus::Ok || m_tasks.GetSize() == 0) {
        m_bTaskRun = false;
        return false;
    }
    const CTaskItem task = m_tasks[0];
    // A task naming a method opens it as "Открыть метод" would: a No keeps the current method and
    // its edits, and the task stays first in the list.
    if (!bAsked && !task.GetMethodName().empty() && !MayReplaceCurrentMethod()) {
        m_bTaskRun = false;
        return false;
    }
    m_bRun = true;
    m_takenTask = task;
    m_sample->setText(FromFile(task.GetSampleName()).left(kMaxTitle));
    m_nPositionValue = task.m_nPosition;
    m_positionFlag->setChecked(task.m_nPosition > 0);
    ApplyPosition();
    m_nTaskX = task.m_nStageX;
    m_nTaskY = task.m_nStageY;
    m_nTaskCollimator = task.m_nDiaphragm;
    m_nRepeatCount = task.m_nRepeat;
    m_repeatFlag->setChecked(task.m_nRepeat > 1);
    ApplyRepeatCount();
    SetStorage(task.m_bStoreResult != 0, task.m_bPrint != 0, task.m_bStoreSpectrum != 0);
    const std::string method = task.GetMethodName();
    CMethodStore::Data data;
    CFileArray<CMethodItem> stored;
    if (!method.empty() && m_store.Load(method, stored, data) == ArchiveStatus::Ok && ApplyMethodData(data, &stored))
        Post("tqMethodChangedMsg", 0, 0, 15);
    return true;
}

namespace {

bool SameTask(const CTaskItem& a, const CTaskItem& b)
{
    return a.GetSampleName() == b.GetSampleName() && a.GetMethodName() == b.GetMethodName()
           && a.m_nPosition == b.m_nPosition && a.m_nRepeat == b.m_nRepeat && a.m_bStoreResult == b.m_bStoreResult
           && a.m_bStoreSpectrum == b.m_bStoreSpectrum && a.m_bPrint == b.m_bPrint && a.m_nStageX == b.m_nStageX
           && a.m_nStageY == b.m_nStageY && a.m_nDiaphragm == b.m_nDiaphragm;
}

}  // namespace

std::optional<std::string> CMeasureBar::DropTakenTask()
{
    if (!m_takenTask)
        return std::nullopt;
    const CTaskItem taken = *m_takenTask;
    m_takenTask.reset();
    // The list may have been edited since the task was taken: the taken task goes, wherever it stands
    // now, and nothing else.
    bool found = false;
    std::vector<CTaskItem> rest;
    const IoStatus status = m_tasks.Update([&](CFileArray<CTaskItem>& file) {
        for (int i = 0; i < file.GetSize(); ++i) {
            if (!found && SameTask(file[i], taken))
                found = true;
            else
                rest.push_back(file[i]);
        }
        file.SetSize(static_cast<int>(rest.size()));
        for (std::size_t i = 0; i < rest.size(); ++i)
            file[static_cast<int>(i)] = rest[i];
        return found;
    });
    // A list that cannot be read or written keeps the task: measured now, it would be taken again.
    if (status != IoStatus::Ok && status != IoStatus::Missing)
        return FileFailure::Of(m_tasks, status);
    if (found && rest.empty())
        m_bLastTask = true;
    Post("tqLoadDataMsg", 0, 0, 1);
    return std::nullopt;
}

void CMeasureBar::ShowElapsedTime(int t)
{
    m_time->SetPos(t);
    m_time->SetText(QString::fromUtf8("%1 сек.").arg(t));
}

void CMeasureBar::ResetIndicators()
{
    ShowElapsedTime(0);
    m_rate->SetPos(0);
    m_rate->SetText(QStringLiteral("0 cps."));
}

void CMeasureBar::OnDeviceStatus()
{
    m_grid->OnDeviceStatus();
    CFileArray<CDeviceStatusItem> status;
    status.SetName(SharedFileNames::kDeviceStatusFileArray);
    if (status.Load() != IoStatus::Ok || status.GetSize() < 1)
        return;  // a busy status keeps the last shown values
    if (!m_bRun) {
        m_rate->SetPos(0);
        m_rate->SetText(QStringLiteral("0 cps."));
        return;
    }
    const int r = CMeasureConditionsGrid::ClampToInt(status[0].m_dInputRate, 0, 2000000000);
    const double p = r * 100.0 / m_nMaxCountRate;
    const int d = CMeasureConditionsGrid::ClampToInt(status[0].m_dDeadTime, 0, 100);
    m_rate->SetColor(d <= 30 ? kGreen : d <= 50 ? kOrange : kRed);
    if (d < 60) {
        m_rate->SetPos(CMeasureConditionsGrid::ClampToInt(p, 0, 100));
        m_rate->SetText(QString::asprintf("%d cps.", r));
    } else {
        m_rate->SetPos(100);
        m_rate->SetText(Text("Перегрузка!"));
    }
}

void CMeasureBar::ApplyPosition()
{
    int& p = m_nPositionValue;
    if (p < 0)
        p = 0;
    if (p < 1 && m_positionFlag->isChecked())
        p = 1;
    p = std::min(p, m_nPositions);
    m_position->setEnabled(m_positionFlag->isChecked());
    {
        const QSignalBlocker block(m_position);
        m_position->setValue(std::max(p, 1));
    }
    Post("tqChangePositionMsg", p, 0, 4);
}

void CMeasureBar::ApplyRepeatCount()
{
    m_nRepeatCount = std::max(m_nRepeatCount, 1);
    m_repeat->setEnabled(m_repeatFlag->isChecked());
    const QSignalBlocker block(m_repeat);
    m_repeat->setValue(std::min(m_nRepeatCount, 1000));
}

void CMeasureBar::UpdateRunControls()
{
    if (auto* frame = qobject_cast<CMainFrame*>(window()))
        frame->SetRunning(IsBusy());
    m_methodName->setEnabled(!m_bRun && m_namedMethod->isChecked());
    m_methodKind->setEnabled(!m_bRun);
    m_grid->SetLocked(m_bRun);
}

// ---- concentrations ----

bool CMeasureBar::CheckModeCount()
{
    m_multiSpectrum.Load();
    if (m_multiSpectrum.GetSize() == m_method[0].ModeCount())
        return true;
    if (auto* frame = qobject_cast<CMainFrame*>(window()))
        frame->SetStatusText(Text("Число режимов спектра не соответствует числу режимов метода."));
    return false;
}

void CMeasureBar::CalcConcentration(int nAsk)
{
    m_config.Load();
    const bool automatic = m_config.GetSize() > 0 && m_config[0].m_autoConcentration != 0;
    if (nAsk != 1 && !automatic)
        return;
    if (m_bRun && nAsk == 1)
        nAsk = 0;
    SendSaveData();
    const std::string method = ToFile(m_methodName->text());
    const bool named = m_namedMethod->isChecked();
    CMethodStore::Data data;
    CFileArray<CMethodItem> stored;
    const bool found = named && m_store.Load(method, stored, data) == ArchiveStatus::Ok;
    if (found)
        m_method = stored;
    const int kind = m_methodKind->currentIndex();
    if (kind == 0 || !named) {
        // The method open already is not read back from the archive: its current files hold the edits
        // just saved (the regression table's, the element list's), which the stored copy would undo.
        if (named && found && !IsOpenMethod(method) && ApplyMethodData(data, &stored))
            Post("tqMethodChangedMsg", 0, 0, 15);
        // Fundamental parameters work on the current element list: with none there is nothing to ask
        // for, and the operator learns why rather than that the answer could not be read.
        if (const IoStatus status = m_elements.Load(); IsLoaded(status) && m_elements.GetSize() == 0) {
            if (nAsk == 1)
                EndSeries("Список элементов пуст: выберите элементы в таблице Менделеева или в списке "
                          "элементов окна Анализ. Концентрации не вычислены.");
            return;
        }
        AskServer("tqCalcConcFPMsg", nAsk);
        return;
    }
    if (found) {
        StoreCurrentMethod();
        if (CheckModeCount())
            AskServer(kind == 1 ? "tqCalcConcAlphaMsg" : "tqCalcConcRegressionMsg", nAsk);
        else if (nAsk == 1)
            EndSeries(nullptr);  // the status bar says why
        return;
    }
    if (nAsk == 1) {
        char text[160];
        std::snprintf(text, sizeof text, "Метод %s не найден.", m_methodName->text().toUtf8().constData());
        EndSeries(text);
    }
}

bool CMeasureBar::AskSampleName()
{
    while (m_sample->text().isEmpty()) {
        CResultSaveAsDlg dlg(this);
        dlg.setObjectName(QStringLiteral("1008"));
        if (dlg.exec() != QDialog::Accepted)
            return false;  // the result is not stored; the series goes on
        if (dlg.ResultName().isEmpty())
            Message("Введите имя результата.");
        else
            m_sample->setText(dlg.ResultName().left(kMaxTitle));
    }
    return true;
}

void CMeasureBar::AskServer(const char* request, std::int32_t nAsk)
{
    m_asked.push_back(CElementResults::Replacements());
    CTellarixApp::AskServer(request, 0, nAsk, "tqCalcConcDoneMsg");
}

void CMeasureBar::EndServerWait()
{
    m_asked.clear();  // the requests out are answered by no one
    if (m_bAwaitResult) {
        DropPartResults();
        EndSeries(nullptr);
    }
}

void CMeasureBar::DropPartResults()
{
    // Waiting for the measured spectrum's concentrations, the list holds none of them: only what the
    // automatic calculation gave for a part of the spectrum, which is no result of the sample.
    if (const std::string failure = CElementResults::ClearLate(); !failure.empty())
        Message("Концентрации части спектра не стерты. " + failure);
}

void CMeasureBar::EndDeviceWait()
{
    // Nothing will complete the mode on the way; the spectra measured before it stay as stored.
    if (m_bRun)
        EndSeries("Программа прибора завершилась: измерение остановлено.");
}

bool CMeasureBar::RefusedAsReplaced()
{
    if (m_asked.empty())
        return false;
    const std::uint64_t asked = m_asked.front();
    m_asked.pop_front();
    const std::uint64_t now = CElementResults::Replacements();
    if (asked == now)
        return false;
    // tqMath may have written them after the list was cleared for the spectrum that took its place.
    const std::string failure = CElementResults::ClearLate();
    if (std::exchange(m_nToldReplaced, now) != now)
        Message("Концентрации вычислены по спектру, замененному во время расчета: результаты не приняты.");
    if (!failure.empty())
        Message("Концентрации замененного спектра не стерты. " + failure);
    return true;
}

void CMeasureBar::OnCalcConcDone(std::int32_t w, std::int32_t a)
{
    // Neither stored nor the series': the series waiting now is the new spectrum's.
    if (RefusedAsReplaced())
        return;
    if (w == -1) {
        // The series' own request failed: the series ends (a task list with it), as it cannot go on.
        if (a == 1 && m_bAwaitResult) {
            DropPartResults();
            EndSeries("Ошибка при вычислении концентрации.");
            return;
        }
        UpdateRunControls();
        Message("Ошибка при вычислении концентрации.");
        return;
    }
    if (a != 1)
        return;
    const bool series = m_bAwaitResult;
    m_bAwaitResult = false;
    // A busy element list stores no empty result over an older one.
    if (m_elements.Load() != IoStatus::Ok || m_elements.GetSize() == 0) {
        if (series)
            EndSeries("Результат не может быть прочитан. Серия остановлена.");
        return;
    }
    if ((m_saveResult->isChecked() || m_selectResult->isChecked()) && AskSampleName()) {
        m_elements.SetTitle(ToFile(m_sample->text()));
        m_elements.SetGroup(m_sResultGroup);
        // Only an archive that took the result is announced as changed.
        bool changed = false;
        for (auto [wanted, archive] : {std::pair{m_saveResult->isChecked(), &m_resultArchive},
                                      std::pair{m_selectResult->isChecked(), &m_selectResultArchive}}) {
            if (!wanted)
                continue;
            const ArchiveStatus saved = archive->Save(m_elements, false, true, false);
            if (saved == ArchiveStatus::Ok)
                changed = true;
            else
                Message("Результат не сохранён. " + FileFailure::Of(*archive, saved) + ".");
        }
        if (changed) {
            Post("tqLoadDataMsg", 0, 2, 15);
            Post("tqShellResultTableChangedMsg", 0, 0, 15);
        }
    }
    // Only a series the bar started goes on: an explicit request on an idle bar starts nothing.
    if (series)
        ContinueSeries();
}

// ---- method ----

void CMeasureBar::StoreCurrentMethod(bool bFromStandards)
{
    m_method.SetSize(std::max(m_method.GetSize(), 1));
    m_method.SetTitle(ToFile(m_methodName->text()));
    CMethodItem& item = m_method[0];
    item.m_nKind = m_methodKind->currentIndex();
    int n = 0;
    if (item.m_nKind != 0 && bFromStandards)
        ChooseModesFromStandards(n, item.m_Modes);
    else
        m_grid->GetModes(n, item.m_Modes);
    item.m_nModeCount = n;
    item.m_nStoreSpectrum = m_saveSpectrum->isChecked() ? 1 : 0;
    item.m_nStoreResult = m_saveResult->isChecked() ? 1 : 0;
    WriteCurrentMethod();
}

bool CMeasureBar::WriteCurrentMethod()
{
    // Under the archive lock, as every change of the current method's files: the server reads the
    // method file with the data of the same moment. A method file that could not be read is not
    // written over.
    const std::string failure = CurrentFiles::WriteOne(m_method);
    if (!failure.empty())
        Message("Метод не сохранён. " + failure + ".");
    return failure.empty();
}

CMeasureConditionsItem CMeasureBar::ModeOf(const CSpectrumItem& s)
{
    CMeasureConditionsItem m;
    m.m_nTube = s.m_nTube;
    m.m_nVoltage = CMeasureConditionsGrid::ClampToInt(s.m_dVoltage, -1000000, 1000000);
    m.m_nCurrent = CMeasureConditionsGrid::ClampToInt(s.m_dCurrent, -1000000, 1000000);
    m.m_nFilter = std::max(s.m_nFilter, 1);
    m.m_nLiveTime = CMeasureConditionsGrid::ClampToInt(s.m_dLiveTime + 0.5, 0, 1000000000);
    m.m_nRealTime = CMeasureConditionsGrid::ClampToInt(s.m_dRealTime + 0.5, 0, 1000000000);
    m.m_nEnvironment = s.m_nAtmosphere;
    m.m_nCountRate = s.m_nCountRate;
    return m;
}

bool CMeasureBar::CheckStandardModes(int& count, CMeasureConditionsItem* modes, std::string& name1, std::string& name2)
{
    constexpr int kMaxStandardModes = 9;
    std::vector<CMeasureConditionsItem> reference;
    bool haveReference = false;
    bool same = true;
    for (int i = 0; i < m_standards.GetSize() && same; ++i) {
        const std::string name = m_standards[i].GetName();
        CFileArray<CSpectrumItem> set;
        if (m_spectrumArchive.Load(name, set) != ArchiveStatus::Ok)
            continue;  // a standard without a stored set says nothing about the modes
        std::vector<CMeasureConditionsItem> these;
        for (int k = 0; k < std::min(set.GetSize(), kMaxStandardModes); ++k)
            these.push_back(ModeOf(set[k]));
        if (!haveReference) {
            reference = these;
            name1 = name;
            haveReference = true;
            continue;
        }
        // Real time may differ: the live time is what was counted.
        const auto equal = [](const CMeasureConditionsItem& a, const CMeasureConditionsItem& b) {
            return a.m_nTube == b.m_nTube && a.m_nVoltage == b.m_nVoltage && a.m_nCurrent == b.m_nCurrent
                   && a.m_nFilter == b.m_nFilter && a.m_nLiveTime == b.m_nLiveTime && a.m_nEnvironment == b.m_nEnvironment;
        };
        same = std::equal(reference.begin(), reference.end(), these.begin(), these.end(), equal);
        if (!same)
            name2 = name;
    }
    count = std::clamp(static_cast<int>(reference.size()), 1, kMaxStandardModes);
    for (int k = 0; k < count; ++k)
        modes[k] = k < static_cast<int>(reference.size()) ? reference[static_cast<std::size_t>(k)] : CMeasureConditionsItem{};
    return same;
}

bool CMeasureBar::CompareStandardModes(std::string& name1, std::string& name2)
{
    if (m_standards.Load() != IoStatus::Ok)
        return true;
    int count = 0;
    CMeasureConditionsItem modes[CMeasureConditionsGrid::kMaxModes];
    return CheckStandardModes(count, modes, name1, name2);
}

void CMeasureBar::ChooseModesFromStandards(int& count, CMeasureConditionsItem* modes)
{
    m_grid->GetModes(count, modes);
    if (m_standards.Load() != IoStatus::Ok || m_standards.GetSize() == 0) {
        Message("Стандартные образцы не найдены. Выбран текущий режим измерения.");
        return;
    }
    std::string name1, name2;
    if (!CheckStandardModes(count, modes, name1, name2)) {
        const std::string first = Cp1251::ToUtf8(name1);
        Message("Стандартные образцы\n" + first + "\n" + Cp1251::ToUtf8(name2) +
                "\nимеют разные режимы измерения\nВыбран режим измерения\n" + first);
    }
}

void CMeasureBar::LoadMethodIntoBar()
{
    m_method.SetSize(std::max(m_method.GetSize(), 1));
    m_methodName->setText(FromFile(m_method.GetTitle()).left(kMaxTitle));
    CMethodItem& item = m_method[0];
    m_methodKind->setCurrentIndex(std::clamp(item.m_nKind, 0, 2));
    int n = std::clamp(item.m_nModeCount, 1, CMethodItem::kModeSlots);
    m_grid->SetModes(n, item.m_Modes);
    // One tab per mode the grid holds (up to 10): with fewer tabs a mode would have none and
    // "Текущие" would show that mode, editable.
    RebuildModeTabs(m_grid->GetModeCount());
    item.m_nModeCount = m_grid->GetModeCount();
    UpdateModeButtons();
    m_grid->SelectMode(0);
    Post("tqChangeFilterMsg", item.m_Modes[0].m_nFilter, 0, 4);
}

void CMeasureBar::LoadMethodData()
{
    CMethodStore::Data data;
    m_store.LoadData(ToFile(m_methodName->text()), data);
    ApplyMethodData(data);
}

bool CMeasureBar::ApplyMethodData(const CMethodStore::Data& data, const CFileArray<CMethodItem>* method)
{
    // One change under the archive lock: the server never computes with the new element list and the
    // old standards or coefficients. What the archive does not hold leaves the current file as it is.
    if (const std::string failure = CMethodStore::PutCurrent(method, data); !failure.empty()) {
        Message("Метод не записан в текущие файлы. " + failure + ".");
        return false;  // the current files are as they were: so is the bar
    }
    if (method) {
        m_method = *method;
        LoadMethodIntoBar();
    }
    if (data.loaded[0] == IoStatus::Ok)
        m_elements = data.elements;
    if (data.loaded[1] == IoStatus::Ok)
        m_standards = data.standards;
    Post("tqShellElementListChangedMsg", 0, 0, 15);
    Post("tqLoadDataMsg", 0, 0, 15);
    return true;
}

namespace {

// The archive browser's answer: the chosen result (0 when cancelled) and the first chosen title.
struct ArchiveChoice {
    int result = 0;
    std::string name;
    std::string title;  // the title to save under
};

ArchiveChoice RunArchiveDialog(QWidget* parent, int mode, int kind, const std::string& title = {})
{
    CSaveLoadDlg dlg(parent);
    dlg.SetMode(mode);
    dlg.SetKind(kind);
    if (mode == CSaveLoadDlg::SaveMode)
        dlg.SetTitle(title);
    ArchiveChoice choice;
    const int result = dlg.exec();
    if (result != CSaveLoadDlg::kOpenResult && result != CSaveLoadDlg::kSecondResult)
        return choice;
    choice.result = result;
    if (!dlg.SelectedNames().empty())
        choice.name = dlg.SelectedNames().front();
    choice.title = dlg.GetTitle();
    return choice;
}

}  // namespace

void CMeasureBar::OpenMethod()
{
    const ArchiveChoice choice = RunArchiveDialog(this, CSaveLoadDlg::OpenMode, CSaveLoadDlg::MethodKind);
    if (choice.result == 0) {
        Post("tqMethodSaveMsg", 0, 0, 15);
        return;
    }
    if (choice.name.empty() || !MayReplaceCurrentMethod())
        return;
    CMethodStore::Data data;
    CFileArray<CMethodItem> stored;
    if (const ArchiveStatus loaded = m_store.Load(choice.name, stored, data); loaded != ArchiveStatus::Ok) {
        Message("Метод не открыт. " + FileFailure::Of(m_store.Methods(), loaded) + ".");
        return;
    }
    if (!ApplyMethodData(data, &stored))
        return;
    // The current files of a part that could not be read stay as they were.
    if (const std::string unread = CMethodStore::Unread(data); !unread.empty())
        Message("Метод открыт без части своих данных. " + unread + ".");
    Post("tqMethodChangedMsg", 0, 0, 15);
    Post("tqMethodSaveMsg", 0, 0, 15);
}

bool CMeasureBar::IsOpenMethod(const std::string& name)
{
    CFileArray<CMethodItem> current;
    current.SetName(SharedFileNames::kMethodFileArray);
    return current.Load() == IoStatus::Ok && current.GetSize() > 0 && current.GetTitle() == name;
}

bool CMeasureBar::MayReplaceCurrentMethod() const
{
    // The windows' edits not yet saved belong to the current method: the operator chooses whether to
    // let them go, as for a new method.
    const QList<CView*> views = window()->findChildren<CView*>();
    if (std::none_of(views.begin(), views.end(), [](CView* view) { return view->HoldsUnsavedEdits(); }))
        return true;
    return CMainFrame::AskYesNo(CMainFrame::kCalibrationLostQuestion);
}

void CMeasureBar::SaveMethod(bool bFromStandards)
{
    SendSaveData();
    StoreCurrentMethod(bFromStandards);
    // The data as the current files hold them when the operator asks: another shell on the data folder
    // may rewrite those files while the archive browser is open.
    CMethodStore::Data data;
    CMethodStore::TakeCurrent(data);
    const ArchiveChoice choice =
        RunArchiveDialog(this, CSaveLoadDlg::SaveMode, CSaveLoadDlg::MethodKind, ToFile(m_methodName->text()));
    if (choice.result == 0 || choice.title.empty())
        return;
    const QString previousName = m_methodName->text();
    m_methodName->setText(FromFile(choice.title).left(kMaxTitle));
    m_method.SetTitle(choice.title);
    WriteCurrentMethod();
    // A refused replace stores neither the method nor its data; a failed one stores none of them, is
    // said with the archive and the cause, and is not announced. Either way the current method keeps
    // its former name: under the new one a method by name would be the archive's other method.
    const CMethodStore::Saved saved = m_store.Save(m_method, data, true);
    if (saved.status != ArchiveStatus::Ok) {
        if (saved.status != ArchiveStatus::Declined)
            Message("Метод не сохранён. " + saved.failure + ".");
        m_methodName->setText(previousName);
        m_method.SetTitle(ToFile(previousName));
        WriteCurrentMethod();
        return;
    }
    if (!saved.skipped.empty())
        Message("Метод сохранён без части своих данных. " + saved.skipped + ".");
    Post("tqMethodSaveMsg", 0, 0, 15);
}

void CMeasureBar::OpenSpectrum()
{
    const ArchiveChoice choice = RunArchiveDialog(this, CSaveLoadDlg::OpenMode, CSaveLoadDlg::SpectrumKind);
    if (choice.result == 0 || choice.name.empty())
        return;
    const bool overlay = choice.result == CSaveLoadDlg::kSecondResult;
    CFileArray<CSpectrumItem> set;
    if (const ArchiveStatus loaded = m_spectrumArchive.Load(choice.name, set); loaded != ArchiveStatus::Ok) {
        Message("Спектр не открыт. " + FileFailure::Of(m_spectrumArchive, loaded) + ".");
        return;
    }
    // A contour leaves the measured spectrum, and its results, where they are.
    if (const std::string failure = overlay ? std::string() : CElementResults::ClearCurrent(); !failure.empty()) {
        Message("Спектр не открыт: концентрации прежнего спектра не стерты. " + failure + ".");
        return;
    }
    set.SetName(overlay ? SharedFileNames::kMultiOverlayFileArray : SharedFileNames::kMultiSpectrumFileArray);
    if (const IoStatus saved = set.Save(); saved != IoStatus::Ok) {
        Message("Спектр не открыт. " + FileFailure::Of(set, saved) + ".");
        return;
    }
    if (overlay) {
        Post("tqMultiOverlayChangedMsg", 0, 0, 15);
        return;
    }
    m_multiSpectrum.Load();
    Post("tqMultiSpectrumChangedMsg", 0, 0, 15);
    m_sample->setText(FromFile(choice.name).left(kMaxTitle));
}

void CMeasureBar::SaveSpectrum()
{
    // The browser stores the set itself.
    RunArchiveDialog(this, CSaveLoadDlg::SaveMode, CSaveLoadDlg::SpectrumKind, ToFile(m_sample->text()));
}

void CMeasureBar::OpenConditions()
{
    const ArchiveChoice choice = RunArchiveDialog(this, CSaveLoadDlg::OpenMode, CSaveLoadDlg::ModesKind);
    if (choice.result == 0 || choice.name.empty())
        return;
    CFileArchive<CMeasureConditionsItem> archive;
    archive.SetName("CMeasureConditionsArchive");
    CFileArray<CMeasureConditionsItem> set;
    if (const ArchiveStatus loaded = archive.Load(choice.name, set); loaded != ArchiveStatus::Ok) {
        Message("Условия измерения не открыты. " + FileFailure::Of(archive, loaded) + ".");
        return;
    }
    if (set.GetSize() < 1)
        return;
    int n = std::min(set.GetSize(), CMeasureConditionsGrid::kMaxModes);
    CMeasureConditionsItem modes[CMeasureConditionsGrid::kMaxModes];
    for (int i = 0; i < n; ++i)
        modes[i] = set[i];
    m_grid->SetModes(n, modes);
    RebuildModeTabsAfterLoad();
}

void CMeasureBar::SaveConditions()
{
    int n = 0;
    CMeasureConditionsItem modes[CMeasureConditionsGrid::kMaxModes];
    m_grid->GetModes(n, modes);
    CFileArray<CMeasureConditionsItem> set;
    set.SetName(SharedFileNames::kMeasureConditionsFileArray);
    set.SetSize(n);
    for (int i = 0; i < n; ++i)
        set[i] = modes[i];
    if (const IoStatus saved = set.Save(); saved != IoStatus::Ok)
        Message("Условия измерения не сохранены. " + FileFailure::Of(set, saved) + ".");
    const ArchiveChoice choice = RunArchiveDialog(this, CSaveLoadDlg::SaveMode, CSaveLoadDlg::ModesKind);
    if (choice.result == 0 || choice.title.empty())
        return;
    set.SetTitle(choice.title);
    CFileArchive<CMeasureConditionsItem> archive;
    archive.SetName("CMeasureConditionsArchive");
    // The operator who declined to replace a stored set was asked: nothing more to say.
    if (const ArchiveStatus stored = archive.Save(set, true, true, true);
        stored != ArchiveStatus::Ok && stored != ArchiveStatus::Declined)
        Message("Условия измерения не сохранены в архиве. " + FileFailure::Of(archive, stored) + ".");
}

void CMeasureBar::ReloadMethod()
{
    m_method.Load();
    LoadMethodIntoBar();
}

void CMeasureBar::RebuildModeTabs(int n)
{
    const QSignalBlocker block(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    for (int i = 1; i <= n; ++i)
        m_tabs->addTab(QString::fromUtf8("Набор %1").arg(i));
    m_tabs->addTab(Text("Текущие"));
    // A hidden tab bar does not tell its layout that it grew: the bar's row, laid out before the
    // first tabs came (at start-up, before the window is shown), would keep no height.
    m_tabs->updateGeometry();
}

void CMeasureBar::RebuildModeTabsAfterLoad()
{
    RebuildModeTabs(m_grid->GetModeCount());
    UpdateModeButtons();
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(0);
    m_grid->SelectMode(0);
}

void CMeasureBar::CopyConditionsFromSpectra()
{
    if (!IsLoaded(m_multiSpectrum.Load()))
        return;  // a set that could not be read gives no modes
    // Further spectra than the grid can hold are ignored.
    int n = std::min(m_multiSpectrum.GetSize(), CMeasureConditionsGrid::kMaxModes);
    if (n < 1)
        return;
    CMeasureConditionsItem modes[CMeasureConditionsGrid::kMaxModes];
    for (int i = 0; i < n; ++i)
        modes[i] = ModeOf(m_multiSpectrum[i]);
    m_grid->SetModes(n, modes);
    RebuildModeTabsAfterLoad();
}

void CMeasureBar::CopyConditionsToSpectra()
{
    if (m_config.Load() != IoStatus::Ok && m_config.GetSize() == 0)
        m_config.SetSize(1);
    const CConfigInfoItem config = m_config[0];
    int count = 0;
    CMeasureConditionsItem modes[CMeasureConditionsGrid::kMaxModes];
    m_grid->GetModes(count, modes);
    // Load, stamp and save under one lock, as for a measured spectrum; a set that failed to load is
    // never written over.
    const IoStatus status = m_multiSpectrum.Update([&](CFileArray<CSpectrumItem>& file) {
        const int n = std::min(file.GetSize(), count);
        for (int i = 0; i < n; ++i) {
            CSpectrumItem& s = file[i];
            StampMode(s, modes[i], config, FilterOf(modes[i]));
            s.m_dLiveTime = modes[i].m_nLiveTime;
            s.m_dRealTime = modes[i].m_nRealTime;
        }
        return true;
    });
    if (status == IoStatus::Ok)
        Post("tqMultiSpectrumChangedMsg", 0, 0, 15);
}

void CMeasureBar::UpdateModeButtons()
{
    m_add->setEnabled(m_grid->GetModeCount() < CMeasureConditionsGrid::kMaxModes);
    m_delete->setEnabled(m_grid->GetModeCount() > 1);
}

void CMeasureBar::AddModeAsked()
{
    if (!CMainFrame::AskYesNo("Добавить режим?"))
        return;
    m_grid->AddMode();
    RebuildModeTabs(m_grid->GetModeCount());
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(m_grid->GetModeCount() - 1);
    UpdateModeButtons();
}

void CMeasureBar::DeleteModeAsked()
{
    if (!CMainFrame::AskYesNo("Удалить текущий режим?"))
        return;
    m_grid->DeleteMode();
    RebuildModeTabs(m_grid->GetModeCount());
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(m_grid->GetCurrentMode());
    UpdateModeButtons();
}
