#include "shell/CSaveLoadDlg.h"

#include "controls/CEsp.h"
#include "controls/CReportRichEdit.h"
#include "controls/CTabColumns.h"
#include "exchange/CFileMatrixArchive.h"
#include "exchange/CMethodStore.h"
#include "exchange/FileFailure.h"
#include "exchange/CRegrCoeffItem.h"
#include "exchange/CRegrGraphItem.h"
#include "exchange/CStandardMatrixItem.h"
#include "exchange/SharedFileNames.h"
#include "platform/Cp1251.h"
#include "shell/CDragTreeCtrl.h"
#include "shell/CNewGroupDlg.h"
#include "shell/CShellPrompt.h"
#include "shell/CStoredName.h"
#include "shell/CTextExport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDateTime>
#include <QDrag>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>

CSaveLoadDlg::TestDriver CSaveLoadDlg::s_testDriver;

namespace {

constexpr int kGroupIcon = 0;
constexpr int kOpenGroupIcon = 1;
constexpr int kEntryIcon = 2;

QIcon Icon(const QWidget* w, int image)
{
    switch (image) {
    case kGroupIcon: return w->style()->standardIcon(QStyle::SP_DirClosedIcon);
    case kOpenGroupIcon: return w->style()->standardIcon(QStyle::SP_DirOpenIcon);
    default: return w->style()->standardIcon(QStyle::SP_FileIcon);
    }
}

std::string Printf(const char* format, auto... args)
{
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<std::size_t>(std::max(n, 0)), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

// The filter of a mode: "нет", or the filter file's entry n - 1 (record n - 2) with its thickness.
std::string FilterText(const CMeasureConditionsItem& mode, const CFileArray<CFiltersAndTargetsItem>& filters)
{
    const int record = mode.m_nFilter - 2;
    if (record < 0 || record >= filters.GetSize())
        return Cp1251::FromUtf8("нет");
    return Printf("%s:%.3fmm", filters[record].GetMaterial().c_str(), filters[record].m_dThickness);
}

std::string ModeLine(const CMeasureConditionsItem& mode, const CFileArray<CFiltersAndTargetsItem>& filters)
{
    static const std::string format = Cp1251::FromUtf8("Напряжение %d кВ, ток %d µA, фильтр %s, время %d сек.\r\n");
    return Printf(format.c_str(), mode.m_nVoltage, mode.m_nCurrent, FilterText(mode, filters).c_str(), mode.m_nLiveTime);
}

template <typename TypeC>
void LoadShared(CFileArray<TypeC>& array, std::string_view name)
{
    array.SetName(name);
    array.Load();
}

} // namespace

CSaveLoadDlg::CSaveLoadDlg(QWidget* parent) : QDialog(parent)
{
    m_spectrumArchive.SetName("CSpectrumArchive");
    m_methodArchive.SetName("CMethodArchive");
    m_elementArchive.SetName("CElementArchive");
    m_standardArchive.SetName("CStandardArchive");
    m_resultArchive.SetName("CResultArchive");
    m_taskArchive.SetName("CTaskArchive");
    m_measureConditionsArchive.SetName("CMeasureConditionsArchive");
    m_config.SetName(SharedFileNames::kConfigInfoArray);
    m_multiSpectrum.SetName(SharedFileNames::kMultiSpectrumFileArray);
    BuildControls();
}

CSaveLoadDlg::~CSaveLoadDlg() = default;

QString CSaveLoadDlg::Text(std::string_view cp1251)
{
    return QString::fromStdString(Cp1251::ToUtf8(cp1251));
}

std::string CSaveLoadDlg::Bytes(const QString& text)
{
    return Cp1251::FromUtf8(text.toStdString());
}

void CSaveLoadDlg::SetTitle(std::string_view cp1251)
{
    m_strTitle = Text(cp1251);
    if (m_pTitle)
        m_pTitle->setText(m_strTitle);
}

std::string CSaveLoadDlg::GetTitle() const
{
    return Bytes(m_strTitle);
}

std::string CSaveLoadDlg::GetGroup() const
{
    return m_strGroup.isEmpty() ? std::string("none") : Bytes(m_strGroup);
}

bool CSaveLoadDlg::IsNoGroup(std::string_view cp1251)
{
    return cp1251.empty() || CFileArchive<CSpectrumItem>::IsSameName(std::string(cp1251), "none");
}

QString CSaveLoadDlg::HoursWord(int n)
{
    // Russian counts take one of three forms: 1, 21, 31 час; 2-4, 22-24 часа; 5-20, 25-30 часов.
    const int lastTwo = std::abs(n) % 100;
    const int last = lastTwo % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return QStringLiteral("часов");
    if (last == 1)
        return QStringLiteral("час");
    if (last >= 2 && last <= 4)
        return QStringLiteral("часа");
    return QStringLiteral("часов");
}

void CSaveLoadDlg::SetTestDriver(TestDriver driver)
{
    s_testDriver = std::move(driver);
}

int CSaveLoadDlg::exec()
{
    Initialise();
    if (!s_testDriver)
        return QDialog::exec();
    setResult(0);
    show();
    s_testDriver(*this);
    if (isVisible())
        done(kCancelResult);
    return result();
}

// --- controls ---

void CSaveLoadDlg::BuildControls()
{
    setWindowTitle(QStringLiteral("Save Or Load"));
    auto tag = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };

    m_pTree = new CDragTreeCtrl(this, this);
    tag(m_pTree, IdTree);
    m_pTree->setMinimumWidth(180);
    m_pList = new QListWidget(this);
    tag(m_pList, IdList);
    m_pList->setViewMode(QListView::ListMode);
    m_pList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_pList->setSortingEnabled(true);
    m_pList->setDragEnabled(false);  // entries start the browser's own drag (eventFilter)
    m_pList->setAcceptDrops(true);
    m_pList->viewport()->setAcceptDrops(true);
    m_pList->viewport()->installEventFilter(this);
    m_pList->setMinimumWidth(200);

    m_pEsp = new CEsp(this);
    tag(m_pEsp, IdSpectrum);
    m_pEsp->SetCaption(QStringLiteral("Спектр"));
    m_pEsp->installEventFilter(this);
    m_pPreview = new CReportRichEdit(this);
    tag(m_pPreview, IdPreviewText);
    m_pPreview->setReadOnly(true);
    m_pPreview->setTabStopDistance(12 * m_pPreview->fontMetrics().averageCharWidth());
    auto* preview = new QStackedWidget(this);
    preview->addWidget(m_pEsp);
    preview->addWidget(m_pPreview);
    preview->setMinimumSize(360, 240);

    auto* browse = new QHBoxLayout;
    browse->addWidget(m_pTree, 2);
    browse->addWidget(m_pList, 2);
    browse->addWidget(preview, 4);

    m_pTitle = new QLineEdit(this);
    tag(m_pTitle, IdTitle);
    m_pTitle->setMaxLength(31);  // the stored title width
    m_pOpenOrSave = new QPushButton(QStringLiteral("Открыть"), this);
    tag(m_pOpenOrSave, IdOpenOrSave);
    m_pOpenOrSave->setDefault(true);
    m_pSecond = new QPushButton(QStringLiteral("Открыть Контур"), this);
    tag(m_pSecond, IdSecond);
    m_pDelete = new QPushButton(QStringLiteral("Удалить"), this);
    tag(m_pDelete, IdDelete);
    m_pClose = new QPushButton(QStringLiteral("Выход"), this);
    tag(m_pClose, IdClose);
    m_pAdvanced = new QCheckBox(QStringLiteral("Дополнительно"), this);
    tag(m_pAdvanced, IdAdvanced);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("Имя  :"), this));
    titleRow->addWidget(m_pTitle, 1);
    titleRow->addWidget(m_pOpenOrSave);
    titleRow->addWidget(m_pSecond);
    titleRow->addWidget(m_pDelete);
    titleRow->addWidget(m_pClose);

    m_pAdvancedPanel = new QWidget(this);
    m_pNameMask = new QLineEdit(m_pAdvancedPanel);
    tag(m_pNameMask, IdNameMask);
    m_pNameMask->setMaxLength(31);
    m_pGroup = new QComboBox(m_pAdvancedPanel);
    tag(m_pGroup, IdGroup);
    m_pGroup->setEditable(true);
    m_pGroup->setInsertPolicy(QComboBox::NoInsert);
    m_pGroup->lineEdit()->setMaxLength(31);
    m_pDateFilter = new QCheckBox(QStringLiteral("Отобрать по дате и времени"), m_pAdvancedPanel);
    tag(m_pDateFilter, IdDateFilter);
    m_pLastHours = new QCheckBox(QStringLiteral("За последние"), m_pAdvancedPanel);
    tag(m_pLastHours, IdLastHours);
    m_pHours = new QSpinBox(m_pAdvancedPanel);
    tag(m_pHours, IdHours);
    m_pHours->setRange(1, 999);
    m_pFromDate = new QDateEdit(m_pAdvancedPanel);
    tag(m_pFromDate, IdFromDate);
    m_pFromTime = new QTimeEdit(m_pAdvancedPanel);
    tag(m_pFromTime, IdFromTime);
    m_pToDate = new QDateEdit(m_pAdvancedPanel);
    tag(m_pToDate, IdToDate);
    m_pToTime = new QTimeEdit(m_pAdvancedPanel);
    tag(m_pToTime, IdToTime);
    for (QDateEdit* date : {m_pFromDate, m_pToDate}) {
        date->setDisplayFormat(QStringLiteral("d MMMM yyyy"));
        date->setCalendarPopup(true);
    }
    for (QTimeEdit* time : {m_pFromTime, m_pToTime})
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    auto* grid = new QGridLayout(m_pAdvancedPanel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Имя  :"), m_pAdvancedPanel), 0, 0);
    grid->addWidget(m_pNameMask, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Группа :"), m_pAdvancedPanel), 0, 2);
    grid->addWidget(m_pGroup, 0, 3, 1, 2);
    grid->addWidget(m_pDateFilter, 1, 0, 1, 2);
    auto* hoursRow = new QHBoxLayout;
    hoursRow->addWidget(m_pLastHours);
    hoursRow->addWidget(m_pHours);
    m_pHoursWord = new QLabel(HoursWord(m_pHours->value()), m_pAdvancedPanel);
    hoursRow->addWidget(m_pHoursWord);
    hoursRow->addStretch();
    grid->addLayout(hoursRow, 1, 2, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("с :"), m_pAdvancedPanel), 2, 0);
    grid->addWidget(m_pFromDate, 2, 1);
    grid->addWidget(m_pFromTime, 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("до :"), m_pAdvancedPanel), 3, 0);
    grid->addWidget(m_pToDate, 3, 1);
    grid->addWidget(m_pToTime, 3, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(browse, 1);
    layout->addLayout(titleRow);
    layout->addWidget(m_pAdvanced);
    layout->addWidget(m_pAdvancedPanel);

    connect(m_pAdvanced, &QCheckBox::clicked, this, &CSaveLoadDlg::OnAdvancedClicked);
    connect(m_pDateFilter, &QCheckBox::clicked, this, &CSaveLoadDlg::OnDateFilterClicked);
    connect(m_pLastHours, &QCheckBox::clicked, this, &CSaveLoadDlg::OnLastHoursClicked);
    connect(m_pOpenOrSave, &QPushButton::clicked, this, &CSaveLoadDlg::OnOpenOrSave);
    connect(m_pSecond, &QPushButton::clicked, this, &CSaveLoadDlg::OnSecondButton);
    connect(m_pDelete, &QPushButton::clicked, this, &CSaveLoadDlg::OnDelete);
    connect(m_pClose, &QPushButton::clicked, this, &CSaveLoadDlg::reject);
    connect(m_pList, &QListWidget::itemDoubleClicked, this, &CSaveLoadDlg::OnListDoubleClick);
    connect(m_pList, &QListWidget::currentItemChanged, this, [this] { OnListItemChanged(); });
    connect(m_pTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { OnTreeSelChanged(item); });
    connect(m_pTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, CDragTreeCtrl::kItemKindRole).toInt() == CDragTreeCtrl::kGroupItem)
            item->setIcon(0, Icon(this, kOpenGroupIcon));
    });
    connect(m_pTree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, CDragTreeCtrl::kItemKindRole).toInt() == CDragTreeCtrl::kGroupItem)
            item->setIcon(0, Icon(this, kGroupIcon));
    });
    connect(m_pNameMask, &QLineEdit::textEdited, this, [this] {
        FillTree();
        FillList();
    });
    connect(m_pHours, &QSpinBox::valueChanged, this, [this](int hours) {
        m_pHoursWord->setText(HoursWord(hours));
        FillTree();
        FillList();
    });
    for (QDateTimeEdit* edit : std::initializer_list<QDateTimeEdit*>{m_pFromDate, m_pFromTime, m_pToDate, m_pToTime})
        connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this] {
            FillTree();
            FillList();
        });
    connect(m_pGroup->lineEdit(), &QLineEdit::textEdited, this, &CSaveLoadDlg::OnGroupEdited);
    connect(m_pGroup, &QComboBox::activated, this, [this](int index) {
        m_strGroup = m_pGroup->itemText(index);
        UpdateData(false);
        FillList();
    });
}

QWidget* CSaveLoadDlg::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

bool CSaveLoadDlg::IsAdvancedShown() const
{
    return !m_pAdvancedPanel->isHidden();
}

// The members from the controls (bSave) or the controls from the members, as a dialog data exchange.
void CSaveLoadDlg::UpdateData(bool bSave)
{
    if (bSave) {
        m_strTitle = m_pTitle->text();
        m_strNameMask = m_pNameMask->text();
        m_strGroup = m_pGroup->currentText();
        m_bAdvanced = m_pAdvanced->isChecked();
        m_bDateFilter = m_pDateFilter->isChecked();
        m_bLastHours = m_pLastHours->isChecked();
        m_nHours = m_pHours->value();
        m_timeFrom = static_cast<std::int32_t>(QDateTime(m_pFromDate->date(), m_pFromTime->time()).toSecsSinceEpoch());
        m_timeTo = static_cast<std::int32_t>(QDateTime(m_pToDate->date(), m_pToTime->time()).toSecsSinceEpoch());
        return;
    }
    const QSignalBlocker b1(m_pTitle), b2(m_pNameMask), b3(m_pGroup), b4(m_pAdvanced), b5(m_pDateFilter),
        b6(m_pLastHours), b7(m_pHours);
    m_pTitle->setText(m_strTitle);
    m_pNameMask->setText(m_strNameMask);
    if (m_pGroup->currentText() != m_strGroup)
        m_pGroup->setEditText(m_strGroup);
    m_pAdvanced->setChecked(m_bAdvanced);
    m_pDateFilter->setChecked(m_bDateFilter);
    m_pLastHours->setChecked(m_bLastHours);
    m_pHours->setValue(m_nHours);
}

// --- initialisation and the filter state ---

void CSaveLoadDlg::Initialise()
{
    if (m_bInitialised)
        return;
    LoadFilterState();
    UpdateData(false);
    EnableDateControls();
    m_bInitialised = true;
    ResizeForAdvanced();
    ApplyMode();
    m_strCurrentGroup.clear();
    m_bGroupExpanded = true;
    FillTree();
    FillList();
}

void CSaveLoadDlg::LoadFilterState()
{
    m_config.Load();
    const CConfigInfoItem& c = m_config[0];
    m_timeFrom = c.m_selectFrom;
    m_timeTo = c.m_selectTo;
    m_bLastHours = c.m_selectLastHours != 0;
    m_nHours = std::clamp(c.m_lastHours, 1, 999);
    m_bDateFilter = c.m_selectByAnalysisTime != 0;
    m_strNameMask = Text(c.GetTextB());
    m_strGroup = Text(c.GetTextC());
    QDateTime from = QDateTime::currentDateTime(), to = from;
    if (m_timeFrom != m_timeTo) {
        from = QDateTime::fromSecsSinceEpoch(m_timeFrom);
        to = QDateTime::fromSecsSinceEpoch(m_timeTo);
    }
    const QSignalBlocker b1(m_pFromDate), b2(m_pFromTime), b3(m_pToDate), b4(m_pToTime);
    m_pFromDate->setDate(from.date());
    m_pFromTime->setTime(from.time());
    m_pToDate->setDate(to.date());
    m_pToTime->setTime(to.time());
}

std::pair<std::int32_t, std::int32_t> CSaveLoadDlg::TimeWindow() const
{
    if (!m_bAdvanced || !m_bDateFilter)
        return {0, 0};
    if (m_bLastHours) {
        const auto now = static_cast<std::int32_t>(std::time(nullptr));
        return {now - m_nHours * 3600, now};
    }
    return {m_timeFrom, m_timeTo};
}

void CSaveLoadDlg::SaveFilterState()
{
    UpdateData(true);
    // Only the filter fields change, under one lock; after a failed load nothing is written.
    m_config.Update([this](CFileArray<CConfigInfoItem>& config) {
        CConfigInfoItem& c = config[0];
        c.m_selectFrom = m_timeFrom;
        c.m_selectTo = m_timeTo;
        c.m_selectLastHours = m_bLastHours ? 1 : 0;
        c.m_lastHours = m_nHours;
        c.m_selectByAnalysisTime = m_bDateFilter ? 1 : 0;
        c.SetSampleMask(Bytes(m_strNameMask));
        c.SetMethodMask(Bytes(m_strGroup));
        return true;
    });
}

void CSaveLoadDlg::ResizeForAdvanced()
{
    m_pAdvancedPanel->setVisible(m_bAdvanced);
    adjustSize();
}

void CSaveLoadDlg::ApplyMode()
{
    QString caption = m_nMode == SaveMode ? QStringLiteral("Сохранить") : QStringLiteral("Открыть");
    m_pOpenOrSave->setText(caption);
    QString second = m_nMode == SaveMode ? QString() : QStringLiteral("Открыть контур");
    const bool spectra = m_nKind == SpectrumKind || m_nKind == StandardsKind;
    qobject_cast<QStackedWidget*>(m_pEsp->parentWidget())->setCurrentWidget(spectra ? static_cast<QWidget*>(m_pEsp) : m_pPreview);
    m_pDelete->setVisible(m_nKind != StandardsKind);
    static const char* const kWords[] = {" спектр", " результат", " режимы", " метод", " задачи", " стандарты"};
    if (m_nKind >= SpectrumKind && m_nKind <= StandardsKind)
        caption += QString::fromUtf8(kWords[m_nKind - 1]);
    if (m_nKind == ResultKind || m_nKind == StandardsKind)
        second = QStringLiteral("Добавить");
    else if (m_nKind != SpectrumKind)
        second.clear();
    setWindowTitle(caption);
    m_pSecond->setText(second);
    m_pSecond->setVisible(!second.isEmpty());

    if (m_nMode == SaveMode) {
        CFileArray<CFiltersAndTargetsItem> filters;
        LoadShared(filters, SharedFileNames::kFiltersAndTargetsArray);
        switch (m_nKind) {
        case SpectrumKind:
        case StandardsKind: {
            m_bCurrentLoaded = m_multiSpectrum.Load() == IoStatus::Ok;
            // Shown from showEvent: the display has no size of its own before the dialog is shown,
            // and a set scaled to no size is drawn as an empty plot.
            m_bShowCurrentOnShow = true;
            break;
        }
        case ModesKind: {
            CFileArray<CMeasureConditionsItem> modes;
            LoadShared(modes, SharedFileNames::kMeasureConditionsFileArray);
            m_pPreview->setPlainText(Text(ModesText(modes, filters)));
            break;
        }
        case MethodKind: {
            CFileArray<CMethodItem> method;
            CFileArray<CElementItem> elements;
            CFileArray<CStandardItem> standards;
            LoadShared(method, SharedFileNames::kMethodFileArray);
            LoadShared(elements, SharedFileNames::kElementArray);
            LoadShared(standards, SharedFileNames::kStandardArray);
            m_pPreview->setPlainText(Text(MethodText(method.GetTitle(), method, elements, standards, filters)));
            break;
        }
        case TaskKind: {
            CFileArray<CTaskItem> tasks;
            LoadShared(tasks, SharedFileNames::kTaskFileArray);
            m_pPreview->setPlainText(Text(TaskText(tasks.GetTitle(), tasks)));
            break;
        }
        default: break;
        }
    }
    FillGroupCombo();
}

// --- listing ---

template <typename Action>
auto CSaveLoadDlg::WithArchive(Action action)
{
    switch (m_nKind) {
    case ResultKind: return action(m_resultArchive);
    case ModesKind: return action(m_measureConditionsArchive);
    case MethodKind: return action(m_methodArchive);
    case TaskKind: return action(m_taskArchive);
    default: return action(m_spectrumArchive);
    }
}

const CArchiveKey* CSaveLoadDlg::KeyOf(int kind, int index) const
{
    if (kind != CDragTreeCtrl::kEntryItem || index < 0 || index >= static_cast<int>(m_arrKeys.size()))
        return nullptr;
    return &m_arrKeys[static_cast<std::size_t>(index)];
}

const CArchiveKey* CSaveLoadDlg::TreeKeyOf(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_arrTreeKeys.size()))
        return nullptr;
    return &m_arrTreeKeys[static_cast<std::size_t>(index)];
}

void CSaveLoadDlg::FillTree()
{
    if (!m_bInitialised)
        return;
    UpdateData(true);
    const auto window = TimeWindow();
    const std::string mask = m_bAdvanced ? Bytes(m_strNameMask) + "*" : std::string();
    std::vector<CArchiveKey> keys;
    const ArchiveStatus listed =
        WithArchive([&](auto& archive) { return archive.GetEntries(keys, window.first, window.second, mask, ""); });
    SayListingFailure(listed, WithArchive([](auto& archive) { return archive.Damaged(); }));
    m_arrTreeKeys = keys;

    QTreeWidgetItem* selected = nullptr;
    {
        const QSignalBlocker blocker(m_pTree);
        m_pTree->clear();
        auto* root = new QTreeWidgetItem(QStringList{CDragTreeCtrl::RootText()});
        root->setIcon(0, Icon(this, kGroupIcon));
        root->setData(0, CDragTreeCtrl::kItemKindRole, CDragTreeCtrl::kGroupItem);
        m_pTree->addTopLevelItem(root);
        selected = root;
        for (std::size_t i = 0; i < m_arrTreeKeys.size(); ++i) {
            const CArchiveKey& key = m_arrTreeKeys[i];
            QTreeWidgetItem* parentNode = root;
            if (!CFileArchive<CSpectrumItem>::IsSameName(key.m_strGroup, "none")) {
                const QString text = QLatin1Char('.') + Text(key.m_strGroup);
                parentNode = nullptr;
                for (int c = 0; c < root->childCount() && !parentNode; ++c)
                    if (root->child(c)->data(0, CDragTreeCtrl::kItemKindRole).toInt() == CDragTreeCtrl::kGroupItem
                        && root->child(c)->text(0) == text)
                        parentNode = root->child(c);
                if (!parentNode) {
                    parentNode = new QTreeWidgetItem(root, QStringList{text});
                    parentNode->setIcon(0, Icon(this, kGroupIcon));
                    parentNode->setData(0, CDragTreeCtrl::kItemKindRole, CDragTreeCtrl::kGroupItem);
                }
                if (!m_strCurrentGroup.isEmpty() && text.mid(1) == m_strCurrentGroup)
                    selected = parentNode;
            }
            auto* entry = new QTreeWidgetItem(parentNode, QStringList{Text(key.m_strTitle)});
            entry->setIcon(0, Icon(this, kEntryIcon));
            entry->setData(0, CDragTreeCtrl::kItemKindRole, CDragTreeCtrl::kEntryItem);
            entry->setData(0, CDragTreeCtrl::kKeyIndexRole, static_cast<int>(i));
        }
        m_pTree->sortItems(0, Qt::AscendingOrder);
    }
    // Selecting runs OnTreeSelChanged at once, as the operator's selection would.
    m_pTree->setCurrentItem(selected);
    if (m_bGroupExpanded)
        selected->setExpanded(true);
}

void CSaveLoadDlg::FillList()
{
    if (!m_bInitialised)
        return;
    UpdateData(true);
    const auto window = TimeWindow();
    const std::string mask = m_bAdvanced ? Bytes(m_strNameMask) + "*" : std::string();
    // A prefix mask: group ab lists group abc as well.
    const std::string groupMask = Bytes(m_strGroup) + "*";
    std::vector<CArchiveKey> keys;
    WithArchive([&](auto& archive) { return archive.GetEntries(keys, window.first, window.second, mask, groupMask); });
    m_arrKeys = keys;

    const QSignalBlocker blocker(m_pList);
    m_pList->clear();
    m_nLastSelected = -1;
    auto add = [this](const QString& text, int kind, int index, int image) {
        auto* item = new QListWidgetItem(Icon(this, image), text, m_pList);
        item->setData(CDragTreeCtrl::kItemKindRole, kind);
        item->setData(CDragTreeCtrl::kKeyIndexRole, index);
    };
    auto isNone = [](const std::string& group) { return CFileArchive<CSpectrumItem>::IsSameName(group, "none"); };
    if (m_strGroup.isEmpty()) {
        m_arrGroups.clear();
        for (const CArchiveKey& key : m_arrKeys)
            if (std::none_of(m_arrGroups.begin(), m_arrGroups.end(),
                             [&](const std::string& g) { return CFileArchive<CSpectrumItem>::IsSameName(g, key.m_strGroup); }))
                m_arrGroups.push_back(key.m_strGroup);
        for (const std::string& group : m_arrGroups)
            if (!isNone(group))
                add(QLatin1Char('.') + Text(group), CDragTreeCtrl::kGroupItem, -1, kGroupIcon);
        for (std::size_t i = 0; i < m_arrKeys.size(); ++i)
            if (isNone(m_arrKeys[i].m_strGroup))
                add(Text(m_arrKeys[i].m_strTitle), CDragTreeCtrl::kEntryItem, static_cast<int>(i), kEntryIcon);
    } else {
        add(QStringLiteral(".."), CDragTreeCtrl::kGroupItem, -1, kGroupIcon);
        for (std::size_t i = 0; i < m_arrKeys.size(); ++i)
            if (!isNone(m_arrKeys[i].m_strGroup))
                add(Text(m_arrKeys[i].m_strTitle), CDragTreeCtrl::kEntryItem, static_cast<int>(i), kEntryIcon);
    }
    UpdateData(false);
    m_pGroup->lineEdit()->setCursorPosition(static_cast<int>(m_pGroup->currentText().size()));
}

void CSaveLoadDlg::FillGroupCombo()
{
    const QSignalBlocker blocker(m_pGroup);
    m_pGroup->clear();
    std::vector<CArchiveKey> keys;
    WithArchive([&](auto& archive) { return archive.GetEntries(keys, 0, 0, "", ""); });
    std::vector<std::string> groups;
    for (const CArchiveKey& key : keys)
        if (std::none_of(groups.begin(), groups.end(),
                         [&](const std::string& g) { return CFileArchive<CSpectrumItem>::IsSameName(g, key.m_strGroup); }))
            groups.push_back(key.m_strGroup);
    // Entries without a group are saved with the field left empty: "none" is not offered as a name.
    for (const std::string& group : groups)
        if (!IsNoGroup(group))
            m_pGroup->addItem(Text(group));
    m_pGroup->setEditText(m_strGroup);
}

// --- the operator's actions ---

void CSaveLoadDlg::OnAdvancedClicked()
{
    UpdateData(true);
    ResizeForAdvanced();
    FillList();
    FillTree();
}

// The hours edit and the pickers take input only while they make the window.
void CSaveLoadDlg::EnableDateControls()
{
    m_pLastHours->setEnabled(m_bDateFilter);
    m_pHours->setEnabled(m_bDateFilter && m_bLastHours);
    for (QWidget* w : std::initializer_list<QWidget*>{m_pFromDate, m_pFromTime, m_pToDate, m_pToTime})
        w->setEnabled(m_bDateFilter && !m_bLastHours);
}

void CSaveLoadDlg::OnDateFilterClicked()
{
    UpdateData(true);
    EnableDateControls();
    FillTree();
    FillList();
}

// The tree is filtered by the same window as the list, so it follows every change of it.
void CSaveLoadDlg::OnLastHoursClicked()
{
    UpdateData(true);
    EnableDateControls();
    FillTree();
    FillList();
}

void CSaveLoadDlg::OnGroupEdited(const QString&)
{
    FillList();
}

void CSaveLoadDlg::EnterFolder(const QListWidgetItem* item)
{
    const QString text = item->text();
    m_strCurrentGroup = text == QLatin1String("..") ? QString() : text.mid(1);
    m_strGroup = m_strCurrentGroup;
    UpdateData(false);
    FillList();
}

void CSaveLoadDlg::OnListDoubleClick(QListWidgetItem* item)
{
    if (!item)
        return;
    if (item->data(CDragTreeCtrl::kItemKindRole).toInt() == CDragTreeCtrl::kGroupItem) {
        EnterFolder(item);
        return;
    }
    OnOpenOrSave();
}

std::vector<CArchiveKey> CSaveLoadDlg::SelectedListKeys() const
{
    std::vector<CArchiveKey> keys;
    for (int row = 0; row < m_pList->count(); ++row) {
        const QListWidgetItem* item = m_pList->item(row);
        if (!item->isSelected())
            continue;
        if (const CArchiveKey* key = KeyOf(item->data(CDragTreeCtrl::kItemKindRole).toInt(),
                                           item->data(CDragTreeCtrl::kKeyIndexRole).toInt()))
            keys.push_back(*key);
    }
    return keys;
}

void CSaveLoadDlg::CollectSelection()
{
    m_arrSelectedNames.clear();
    m_arrSelectedKeys.clear();
    for (const CArchiveKey& key : SelectedListKeys()) {
        if (m_nKind == ResultKind)
            m_arrSelectedKeys.push_back(key);
        else
            m_arrSelectedNames.push_back(key.m_strTitle);
    }
}

void CSaveLoadDlg::OnOpenOrSave()
{
    for (int row = 0; row < m_pList->count(); ++row) {
        const QListWidgetItem* item = m_pList->item(row);
        if (!item->isSelected())
            continue;
        if (item->data(CDragTreeCtrl::kItemKindRole).toInt() == CDragTreeCtrl::kGroupItem) {
            EnterFolder(item);
            return;
        }
        break;
    }
    if (m_nMode == OpenMode) {
        if (SelectedListKeys().empty() && !SelectTypedTitle())
            return;
        CollectSelection();
        SaveFilterState();
        done(kOpenResult);
        return;
    }
    UpdateData(true);
    if (m_strTitle.isEmpty()) {
        CShellPrompt::ShowInstalled("Введите имя.", CShellPrompt::Icon::Error);
        return;
    }
    // A name stored with '?' for a character could be another entry's: nothing is saved under it.
    if (CStoredName::Refused("Не сохранено", "имени", m_strTitle.toStdString())
        || CStoredName::Refused("Не сохранено", "имени группы", m_strGroup.toStdString()))
        return;
    if ((m_nKind == SpectrumKind || m_nKind == StandardsKind) && !SaveSpectrum())
        return;
    SaveFilterState();
    done(kOpenResult);
}

// A name typed with nothing chosen in the list opens the entries of that name, as a click on them
// would; a name the list does not hold is said, and the dialog stays. Nothing typed: the empty choice.
bool CSaveLoadDlg::SelectTypedTitle()
{
    UpdateData(true);
    if (m_strTitle.trimmed().isEmpty())
        return true;
    const std::string typed = Bytes(m_strTitle.trimmed());
    bool found = false;
    for (int row = 0; row < m_pList->count(); ++row) {
        QListWidgetItem* item = m_pList->item(row);
        const CArchiveKey* key = KeyOf(item->data(CDragTreeCtrl::kItemKindRole).toInt(),
                                       item->data(CDragTreeCtrl::kKeyIndexRole).toInt());
        const bool same = key && CFileArchive<CSpectrumItem>::IsSameName(key->m_strTitle, typed);
        item->setSelected(same);
        found = found || same;
    }
    if (!found)
        CShellPrompt::ShowInstalled("\"" + Cp1251::ToUtf8(typed) + "\" в списке нет. Выберите запись в списке.",
                                    CShellPrompt::Icon::Error);
    return found;
}

// Stores the current spectrum set under the title and group, as it was loaded: windowing is for the
// preview only, so no channel outside the window is lost to the archive.
bool CSaveLoadDlg::SaveSpectrum()
{
    if (!m_bCurrentLoaded) {
        CShellPrompt::ShowInstalled("Текущие спектры не прочитаны: сохранять нечего.", CShellPrompt::Icon::Error);
        return false;
    }
    CFileArray<CSpectrumItem> image = m_multiSpectrum;
    image.SetTitle(Bytes(m_strTitle));
    image.SetGroup(GetGroup());
    const ArchiveStatus status = m_spectrumArchive.Save(image, true, true, true);
    if (status == ArchiveStatus::Declined)
        return false;
    if (status != ArchiveStatus::Ok) {
        ReportFailure(status);
        return false;
    }
    return true;
}

void CSaveLoadDlg::OnSecondButton()
{
    if (m_nMode == OpenMode)
        CollectSelection();
    SaveFilterState();
    done(kSecondResult);
}

void CSaveLoadDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_bShowCurrentOnShow)
        return;
    m_bShowCurrentOnShow = false;
    if (QLayout* box = layout())
        box->activate();
    ShowCurrentSet();
}

void CSaveLoadDlg::ShowCurrentSet()
{
    CFileArray<CSpectrumItem> shown = m_multiSpectrum;
    WindowSpectra(shown);
    ShowSpectra(shown, Text(shown.GetTitle()), false);
    FitPreview();
}

void CSaveLoadDlg::FitPreview()
{
    // The display measures its plot area while it draws: drawn once at its size, it is fitted to
    // that area and not to the size it had before.
    if (m_pEsp->isVisible())
        m_pEsp->grab();
    m_pEsp->AutoScale();
    // A window manager sizes the dialog after it is shown: until the operator handles the display,
    // the set is fitted again to each size it takes.
    m_bPreviewFitted = true;
}

void CSaveLoadDlg::ClearPreview()
{
    if (m_nKind != SpectrumKind && m_nKind != StandardsKind) {
        m_pPreview->clear();
        return;
    }
    m_pEsp->SetOverlayCount(0);
    if (m_nMode == SaveMode) {
        ShowCurrentSet();  // the set being saved stays; only the entry beside it goes
        return;
    }
    m_pEsp->SetSpectrumCount(0);
    m_pEsp->SetCaption(QStringLiteral("Спектр"));
    m_pEsp->update();
}

void CSaveLoadDlg::reject()
{
    m_arrSelectedNames.clear();
    m_arrSelectedKeys.clear();
    if (m_bInitialised)
        SaveFilterState();
    done(kCancelResult);
}

void CSaveLoadDlg::ReportFailure(ArchiveStatus status)
{
    // The archive, the cause, and for a rewrite refused for lack of room the room it needs.
    const std::string text = WithArchive([status](auto& archive) { return FileFailure::Of(archive, status); });
    CShellPrompt::ShowInstalled(text, CShellPrompt::Icon::Error);
}

void CSaveLoadDlg::SayListingFailure(ArchiveStatus status, bool bDamaged)
{
    std::string text;
    if (status != ArchiveStatus::Ok)
        text = "Архив не прочитан. " + WithArchive([status](auto& archive) { return FileFailure::Of(archive, status); });
    else if (bDamaged)
        text = "Архив прочитан не полностью. " + WithArchive([](auto& archive) { return FileFailure::Damaged(archive.GetName()); }) + ".";
    if (!text.empty() && text != m_saidListing)
        CShellPrompt::ShowInstalled(text, CShellPrompt::Icon::Error);
    m_saidListing = text;
}

void CSaveLoadDlg::OnDelete()
{
    const std::vector<CArchiveKey> keys = SelectedListKeys();
    if (keys.empty())
        return;
    static const char* const kHeads[] = {"Подтвердите удаление спектров:\n", "Подтвердите удаление результатов:\n",
                                         "Подтвердите удаление режимов измерения:\n", "Подтвердите удаление методов:\n",
                                         "Подтвердите удаление задач:\n", "Подтвердите удаление спектров:\n"};
    std::string question = kHeads[std::clamp(m_nKind, 1, 6) - 1];
    for (const CArchiveKey& key : keys)
        question += Cp1251::ToUtf8(key.m_strTitle) + "\n";
    if (!CShellPrompt::AskInstalled(question, CShellPrompt::Icon::Question, false))
        return;
    // By key, group and save time included: an entry of the same title in another group stays. A
    // method's element list, standards and regression data share its title; they go, under the same
    // lock, when no method of that title is left.
    CMethodStore methods;
    const ArchiveStatus status = m_nKind == MethodKind
        ? methods.Delete(keys)
        : WithArchive([&](auto& archive) { return archive.DeleteKeys(keys, true); });
    if (status != ArchiveStatus::Ok && status != ArchiveStatus::NotFound) {
        if (m_nKind == MethodKind)
            CShellPrompt::ShowInstalled(FileFailure::Of(methods.Methods(), status), CShellPrompt::Icon::Error);
        else
            ReportFailure(status);
    }
    // The name field no longer names an entry that is gone.
    UpdateData(true);
    if (status == ArchiveStatus::Ok && std::any_of(keys.begin(), keys.end(), [this](const CArchiveKey& key) {
            return CFileArchive<CSpectrumItem>::IsSameName(key.m_strTitle, Bytes(m_strTitle));
        })) {
        m_strTitle.clear();
        m_pTitle->clear();
    }
    FillGroupCombo();
    const int last = m_nLastSelected;
    FillList();
    FillTree();
    m_nLastSelected = std::min(last, m_pList->count() - 1);
    // The preview never shows an entry that is gone: cleared, then the entry now in its place shown.
    ClearPreview();
    if (m_nLastSelected >= 0) {
        const QListWidgetItem* item = m_pList->item(m_nLastSelected);
        if (const CArchiveKey* key = KeyOf(item->data(CDragTreeCtrl::kItemKindRole).toInt(),
                                           item->data(CDragTreeCtrl::kKeyIndexRole).toInt()))
            Preview(*key);
    }
}

void CSaveLoadDlg::OnListItemChanged()
{
    const int row = m_pList->currentRow();
    if (row < 0)
        return;
    m_nLastSelected = row;
    const QListWidgetItem* item = m_pList->item(row);
    const CArchiveKey* key = KeyOf(item->data(CDragTreeCtrl::kItemKindRole).toInt(),
                                   item->data(CDragTreeCtrl::kKeyIndexRole).toInt());
    if (!key)
        return;
    m_strTitle = Text(key->m_strTitle);
    UpdateData(false);
    Preview(*key);
}

void CSaveLoadDlg::OnTreeSelChanged(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const QTreeWidgetItem* node = item;
    if (item->data(0, CDragTreeCtrl::kItemKindRole).toInt() == CDragTreeCtrl::kEntryItem)
        node = item->parent();
    m_bGroupExpanded = item == node ? item->isExpanded() : true;
    const QString group = !node || node->text(0) == CDragTreeCtrl::RootText() ? QString() : node->text(0).mid(1);
    if (item != node) {
        if (const CArchiveKey* key = TreeKeyOf(item->data(0, CDragTreeCtrl::kKeyIndexRole).toInt()))
            Preview(*key);
    }
    m_strCurrentGroup = group;
    if (group != m_strGroup) {
        m_strGroup = group;
        UpdateData(false);
        FillList();
    }
}

// --- moving between groups ---

void CSaveLoadDlg::MoveRecordToGroup(const QString& title, const QString& oldGroup, const QString& newGroup)
{
    const std::string target = newGroup.isEmpty() ? std::string("none") : Bytes(newGroup);
    const std::string from = oldGroup.isEmpty() ? std::string("none") : Bytes(oldGroup);
    const std::string name = Bytes(title);
    if (!CFileArchive<CSpectrumItem>::IsSameName(from, target)) {
        const ArchiveStatus exists = WithArchive([&](auto& archive) { return archive.Exists(name, target); });
        const std::string question = "Запись \"" + title.toStdString() + "\" в группе \"" + Cp1251::ToUtf8(target)
                                     + "\" уже есть. Заменить ?";
        if (exists != ArchiveStatus::Ok || CShellPrompt::AskInstalled(question, CShellPrompt::Icon::Question, false)) {
            const ArchiveStatus status = WithArchive([&](auto& archive) { return archive.MoveToGroup(name, from, target); });
            if (status != ArchiveStatus::Ok && status != ArchiveStatus::NotFound)
                ReportFailure(status);
        }
    }
    FillGroupCombo();
    FillTree();
    FillList();
}

void CSaveLoadDlg::MoveSelectedToGroup(const QString& newGroup)
{
    const std::string target = newGroup.isEmpty() ? std::string("none") : Bytes(newGroup);
    // Each entry moves from its own group: inside group ab the list shows group abc's entries too.
    for (const CArchiveKey& key : SelectedListKeys()) {
        if (CFileArchive<CSpectrumItem>::IsSameName(key.m_strGroup, target))
            continue;
        const ArchiveStatus exists = WithArchive([&](auto& archive) { return archive.Exists(key.m_strTitle, target); });
        if (exists == ArchiveStatus::Ok) {
            const std::string question = "Запись \"" + Cp1251::ToUtf8(key.m_strTitle) + "\" в группе \""
                                         + Cp1251::ToUtf8(target) + "\" уже есть. Заменить ?";
            if (!CShellPrompt::AskInstalled(question, CShellPrompt::Icon::Question, false))
                continue;
        }
        const ArchiveStatus status =
            WithArchive([&](auto& archive) { return archive.MoveToGroup(key.m_strTitle, key.m_strGroup, target); });
        if (status != ArchiveStatus::Ok && status != ArchiveStatus::NotFound)
            ReportFailure(status);
    }
    // A new group is offered at once, an emptied one no longer.
    FillGroupCombo();
    FillTree();
    FillList();
}

void CSaveLoadDlg::RunCommand(int id)
{
    if (id == kMoveToNewGroupCommand)
        OnMoveToNewGroup();
}

void CSaveLoadDlg::OnMoveToNewGroup()
{
    CNewGroupDlg dialog(this);
    if (dialog.exec() == QDialog::Accepted)
        MoveSelectedToGroup(dialog.Name());
}

// The list: its context menu, the drag of its entries, and drops on its group folders.
bool CSaveLoadDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_pEsp) {
        switch (event->type()) {
        case QEvent::Resize:
            // Fitted after the resize is laid out and drawn, when the plot area has its new size.
            if (m_bPreviewFitted)
                QTimer::singleShot(0, this, [this] {
                    if (m_bPreviewFitted)
                        FitPreview();
                });
            break;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            m_bPreviewFitted = false;  // the operator's own view stays
            break;
        default:
            break;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (watched != m_pList->viewport())
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ContextMenu: {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Переместить в новую группу"), this, [this] { RunCommand(kMoveToNewGroupCommand); });
        menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    case QEvent::MouseButtonPress:
        m_dragStart = static_cast<QMouseEvent*>(event)->position().toPoint();
        return false;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!(mouse->buttons() & Qt::LeftButton)
            || (mouse->position().toPoint() - m_dragStart).manhattanLength() < QApplication::startDragDistance()
            || SelectedListKeys().empty())
            return false;
        auto* drag = new QDrag(m_pList);
        drag->setMimeData(CDragTreeCtrl::MakeMimeData(CDragTreeCtrl::kFromList));
        drag->setPixmap(Icon(this, kEntryIcon).pixmap(16, 16));
        drag->setHotSpot(QPoint(8, 8));
        drag->exec(Qt::MoveAction);
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (CDragTreeCtrl::Origin(drag->mimeData()).isEmpty())
            return false;
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: return ListDrop(static_cast<QDropEvent*>(event));
    default: return false;
    }
}

bool CSaveLoadDlg::ListDrop(QDropEvent* event)
{
    const QString origin = CDragTreeCtrl::Origin(event->mimeData());
    if (origin.isEmpty())
        return false;
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const QListWidgetItem* item = m_pList->itemAt(event->position().toPoint());
    // A group folder is a target; ".." and entries are not.
    if (!item || item->data(CDragTreeCtrl::kItemKindRole).toInt() != CDragTreeCtrl::kGroupItem
        || item->text() == QLatin1String(".."))
        return true;
    const QString group = item->text().mid(1);
    if (origin == QLatin1String(CDragTreeCtrl::kFromList)) {
        MoveSelectedToGroup(group);
    } else if (m_pTree->IsDragging() && m_pTree->DraggedItem()) {
        const QString title = m_pTree->DraggedItem()->text(0);
        const QString from = m_pTree->DragGroup();
        m_pTree->EndDrag();
        MoveRecordToGroup(title, from, group);
    }
    return true;
}

// --- preview ---

void CSaveLoadDlg::WindowSpectra(CFileArray<CSpectrumItem>& spectra) const
{
    const CConfigInfoItem& c = m_config[0];
    for (int i = 0; i < spectra.GetSize(); ++i)
        spectra[i].ClearOutside(c.m_channelLow, c.m_channelHigh);
}

QString CSaveLoadDlg::SpectrumLabel(const QString& title, const CSpectrumItem& s)
{
    return QString::asprintf("%s  T:%d, %.1fkV, %.1fuA, %.0fs.", title.toUtf8().constData(), s.m_nTube, s.m_dVoltage,
                             s.m_dCurrent, s.m_dLiveTime);
}

void CSaveLoadDlg::ShowSpectra(const CFileArray<CSpectrumItem>& spectra, const QString& title, bool overlay)
{
    const int n = spectra.GetSize();
    if (overlay)
        m_pEsp->SetOverlayCount(n);
    else
        m_pEsp->SetSpectrumCount(n);
    for (int i = 0; i < n; ++i) {
        const CSpectrumItem& s = spectra[i];
        const CSpectrumItem::Channels counts = s.ReadCounts();
        const QString label = SpectrumLabel(title, s);
        if (overlay) {
            m_pEsp->SetOverlay(i, CSpectrumItem::kChannels, counts.data(), s.m_dZero, s.m_dGain, s.m_dQuad, label);
            m_pEsp->SetOverlayName(i, label);
        } else {
            m_pEsp->SetSpectrum(i, CSpectrumItem::kChannels, counts.data(), s.m_dZero, s.m_dGain, s.m_dQuad, label);
            m_pEsp->SetSpectrumName(i, label);
        }
    }
    m_pEsp->SetCaption(title);
}

void CSaveLoadDlg::PreviewSpectrum(const CArchiveKey& key)
{
    CFileArray<CSpectrumItem> archived;
    if (m_spectrumArchive.Find(key, archived, true, true) != ArchiveStatus::Ok) {
        CShellPrompt::ShowInstalled("Спектр " + Cp1251::ToUtf8(key.m_strTitle) + " не найден", CShellPrompt::Icon::Error);
        return;
    }
    WindowSpectra(archived);
    if (m_nMode == OpenMode) {
        ShowSpectra(archived, Text(key.m_strTitle), false);
    } else {
        CFileArray<CSpectrumItem> current = m_multiSpectrum;
        WindowSpectra(current);
        ShowSpectra(current, Text(current.GetTitle()), false);
        ShowSpectra(archived, Text(key.m_strTitle), true);
    }
    FitPreview();
}

void CSaveLoadDlg::Preview(const CArchiveKey& key)
{
    if (m_nKind == SpectrumKind || m_nKind == StandardsKind) {
        PreviewSpectrum(key);
        return;
    }
    if (m_nMode != OpenMode)
        return;
    const std::string title = Cp1251::ToUtf8(key.m_strTitle);
    CFileArray<CFiltersAndTargetsItem> filters;
    LoadShared(filters, SharedFileNames::kFiltersAndTargetsArray);
    switch (m_nKind) {
    case ResultKind: {
        CFileArray<CElementItem> result;
        if (m_resultArchive.Find(key, result, true, true) != ArchiveStatus::Ok) {
            CShellPrompt::ShowInstalled("Результат " + title + " не найден", CShellPrompt::Icon::Error);
            return;
        }
        m_pPreview->setPlainText(Text(ResultText(key, result)));
        CTabColumns::Apply(m_pPreview);
        break;
    }
    case ModesKind: {
        CFileArray<CMeasureConditionsItem> modes;
        if (m_measureConditionsArchive.Find(key, modes, true, true) != ArchiveStatus::Ok) {
            CShellPrompt::ShowInstalled("Режимы измерения " + title + " не найден", CShellPrompt::Icon::Error);
            return;
        }
        m_pPreview->setPlainText(Text(ModesText(modes, filters)));
        break;
    }
    case MethodKind: {
        CFileArray<CMethodItem> method;
        CFileArray<CElementItem> elements;
        CFileArray<CStandardItem> standards;
        // The method with the data of the same save (the preview is read without the lock when
        // another program keeps it).
        ArchiveLock lock(ArchiveLock::kTries, ArchiveLock::Access::Shared);
        m_methodArchive.TakeLock(lock);
        if (m_methodArchive.Find(key, method, true, true) != ArchiveStatus::Ok) {
            lock.Release();
            CShellPrompt::ShowInstalled("Метод " + title + " не найден", CShellPrompt::Icon::Error);
            return;
        }
        m_elementArchive.Load(key.m_strTitle, elements);
        m_standardArchive.Load(key.m_strTitle, standards);
        lock.Release();
        m_pPreview->setPlainText(Text(MethodText(key.m_strTitle, method, elements, standards, filters)));
        break;
    }
    case TaskKind: {
        CFileArray<CTaskItem> tasks;
        if (m_taskArchive.Find(key, tasks, true, true) != ArchiveStatus::Ok) {
            CShellPrompt::ShowInstalled("Задача " + title + " не найдена", CShellPrompt::Icon::Error);
            return;
        }
        m_pPreview->setPlainText(Text(TaskText(key.m_strTitle, tasks)));
        break;
    }
    default: break;
    }
}

std::string CSaveLoadDlg::MethodText(std::string_view title, const CFileArray<CMethodItem>& method,
                                     const CFileArray<CElementItem>& elements, const CFileArray<CStandardItem>& standards,
                                     const CFileArray<CFiltersAndTargetsItem>& filters)
{
    // The kinds as the measurement bar names them.
    static const char* const kTypes[] = {"Фундаментальные параметры", "Альфа коррекция", "Регрессия"};
    const CMethodItem& m = method[0];
    std::string out = Cp1251::FromUtf8("Метод: ") + std::string(title) + "\r\n";
    if (m.m_nKind >= 0 && m.m_nKind <= 2)
        out += Cp1251::FromUtf8(kTypes[m.m_nKind]);
    out += Cp1251::FromUtf8("\r\nРежимы измерения:\r\n");
    for (int i = 0; i < m.ModeCount(); ++i)
        out += ModeLine(m.Mode(i), filters);
    out += Cp1251::FromUtf8("\r\nЭлементы:\r\n");
    for (int i = 0; i < elements.GetSize(); ++i)
        out += elements[i].GetName() + " ";
    out += Cp1251::FromUtf8("\r\n\r\nСтандарты:\r\n");
    for (int i = 0; i < standards.GetSize(); ++i)
        out += standards[i].GetName() + " ";
    return out;
}

std::string CSaveLoadDlg::ModesText(const CFileArray<CMeasureConditionsItem>& modes,
                                    const CFileArray<CFiltersAndTargetsItem>& filters)
{
    std::string out = Cp1251::FromUtf8("Режимы измерения:\r\n");
    for (int i = 0; i < modes.GetSize(); ++i)
        out += ModeLine(modes[i], filters);
    return out;
}

std::string CSaveLoadDlg::ResultText(const CArchiveKey& key, const CFileArray<CElementItem>& result)
{
    const std::string date = CTextExport::FormatDate(key.m_nTime);
    std::string out = Cp1251::FromUtf8("Проба: ") + key.m_strTitle + "\r\n";
    out += Cp1251::FromUtf8("Метод: ") + (IsNoGroup(key.m_strGroup) ? Cp1251::FromUtf8("не задан") : key.m_strGroup)
        + Cp1251::FromUtf8("\r\nДата анализа: ") + date + "\r\n\r\n";
    out += Cp1251::FromUtf8("Элемент\tКонцентрация\tИнтенсивность\r\n");
    for (int i = 0; i < result.GetSize(); ++i)
        out += Printf("%s\t%.2f\t%.2f\r\n", result[i].GetName().c_str(), result[i].m_dConcentration,
                      result[i].m_dIntensity);
    return out + "\r\n";
}

std::string CSaveLoadDlg::TaskText(std::string_view title, const CFileArray<CTaskItem>& tasks)
{
    std::string out = Cp1251::FromUtf8("Задача ") + (title.empty() ? std::string("<noname>") : std::string(title)) + "\r\n";
    for (int i = 0; i < tasks.GetSize(); ++i) {
        const CTaskItem& t = tasks[i];
        out += Cp1251::FromUtf8("Проба: ") + t.GetSampleName() + Cp1251::FromUtf8(", Метод: ") + t.GetMethodName()
               + Cp1251::FromUtf8(", Позиция: ") + std::to_string(t.m_nPosition);
        if (t.m_bStoreResult)
            out += Cp1251::FromUtf8(", Сохранить результат");
        if (t.m_bStoreSpectrum)
            out += Cp1251::FromUtf8(", Сохранить спектр");
        if (t.m_bPrint)
            out += Cp1251::FromUtf8(", Печатать результат");
        out += "\r\n";
    }
    return out;
}
