/*
 * Edits the measurement conditions of up to kMaxModes modes, one at a time, in an eight-row grid,
 * and shows the device's present state as an extra, read-only view selected by the index equal to
 * the mode count. SetModes fills the modes and ShowMode writes the selected one into the cells. An
 * edit goes through OnCellChanged, ReadMode, Validate and ShowMode, and GetModes reads the cells
 * back first, so unread edits are not lost. The tube and filter files decide the lists and the
 * measurable voltage and current, which MarkPower colours and Refusal words. Environment and
 * diaphragm are common to every mode, and each change of the mode count is posted to all.
 */
#include "shell/CMeasureConditionsGrid.h"

#include "exchange/CPostOffice.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "shell/Utf8Text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cmath>

namespace {

// Rows as ReadMode reads them: 0 tube, 1 voltage, 2 current, 3 filter, 4 time, 5 environment, 6
// diaphragm, 7 spinner; column 0 holds the captions.
constexpr int kRows = 8;
// The widths the columns never go below; wider when the font's captions or values need it.
constexpr int kMinCaptionWidth = 95;
constexpr int kMinValueWidth = 60;
constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);
constexpr ColorRef kBlue = MakeColorRef(0, 0, 255);
constexpr ColorRef kOutOfRangeRed = MakeColorRef(255, 0, 0);

}  // namespace

// Clamps in double before the cast, so a value beyond int range cannot overflow it, and NaN gives
// lo. A fraction is truncated: 12.7 gives 12, and 1e12 with hi 1000000 gives 1000000.
int CMeasureConditionsGrid::ClampToInt(double v, int lo, int hi)
{
    if (std::isnan(v))
        return lo;
    return static_cast<int>(std::clamp(v, static_cast<double>(lo), static_cast<double>(hi)));
}

// The status file is only named here; OnDeviceStatus loads it on each status.
CMeasureConditionsGrid::CMeasureConditionsGrid(QWidget* parent) : CGrid(parent)
{
    m_tubes.SetName(SharedFileNames::kTubeArray);
    m_tubes.Load();
    m_filters.SetName(SharedFileNames::kFiltersAndTargetsArray);
    m_filters.Load();
    m_status.SetName(SharedFileNames::kDeviceStatusFileArray);
    FillLists();
}

// The tube and filter files are reloaded, so calling this again brings the lists up to date with
// them.
void CMeasureConditionsGrid::FillLists()
{
    SetRowCount(kRows);
    SetColCount(2);
    SetNFrozenCol(1);
    SetNFrozenRow(1);
    SetNFixCol(1);
    const char* captions[kRows] = {"Трубка", "Напряжение (кВ)", "Ток (µA)", "Фильтр",
                                   "Время (сек)", "Среда", "Диафрагма", "Спинер"};
    for (int r = 0; r < kRows; ++r) {
        SetTextRC(r, 0, Text(captions[r]));
        SetBkColorRC(r, 0, MakeColorRef(192, 192, 192));
    }
    m_tubes.Load();
    m_filters.Load();
    m_nTubeCount = m_tubes.GetSize();
    m_nFilterCount = m_filters.GetSize();
    QStringList tubes;
    for (int i = 0; i < m_nTubeCount; ++i)
        tubes << QString::fromStdString(m_tubes[i].GetAnode());
    // With no tube described, the list still offers one entry, and InTubeRange treats it as having
    // no known range.
    if (tubes.isEmpty())
        tubes << QStringLiteral("Mo");
    // The first filter line means none, so a mode's m_nFilter of 1 is no filter and filter file
    // entry i is i + 2, which is why Validate allows up to m_nFilterCount + 1.
    QStringList filters{Text("Нет")};
    for (int i = 0; i < m_nFilterCount; ++i)
        filters << QString::asprintf("%s:%5.3f", m_filters[i].GetMaterial().c_str(), m_filters[i].m_dThickness);
    SetListRC(0, 1, tubes);
    SetListRC(3, 1, filters);
    SetListRC(5, 1, {Text("Воздух"), Text("Вакуум"), Text("Гелий")});
    SetListRC(7, 1, {Text("Нет"), Text("Да")});
    for (int r : {0, 3, 5, 7})
        SetEditTypeRC(r, 1, CGridCell::kDropDown);
    for (int r : {1, 2, 4, 6})
        SetEditTypeRC(r, 1, CGridCell::kEditBox);
    FitColumns();
    ShowMode();  // a tube described since the mode was shown changes what is measurable
}

// Widths come from the current font, so changeEvent calls this again when the font changes.
void CMeasureConditionsGrid::FitColumns()
{
    const QFontMetrics fm(font());
    // Text is centred in its cell: an average character of room on either side of the widest one.
    const int room = 2 * fm.averageCharWidth() + 4;
    int caption = 0;
    // A value column is never narrower than six digits plus the room.
    int value = fm.horizontalAdvance(QStringLiteral("000000")) + room;
    for (int r = 0; r < kRows; ++r) {
        caption = std::max(caption, fm.horizontalAdvance(GetTextRC(r, 0)));
        const bool dropDown = GetEditTypeRC(r, 1) == CGridCell::kDropDown;
        // Walks the cell's list lines until the first empty one; a drop-down line is measured with
        // its frame and arrow.
        for (int line = 0;; ++line) {
            const QString text = GetTextRC(r, 1, line);
            if (text.isEmpty())
                break;
            value = std::max(value, dropDown ? DropDownWidth(text) : fm.horizontalAdvance(text) + room);
        }
    }
    SetColWidth(0, std::max(kMinCaptionWidth, caption + room));
    SetColWidth(1, std::max(kMinValueWidth, value));
    updateGeometry();
}

int CMeasureConditionsGrid::DropDownWidth(const QString& text) const
{
    // The drop-down opened over the cell draws its frame and arrow beside the text ("Воздух" read
    // "Возду" while chosen).
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.currentText = text;
    const QFontMetrics fm(font());
    const QSize content(fm.horizontalAdvance(text), fm.height());
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, this).width();
}

// The two column widths and eight rows, plus two pixels for the frame.
QSize CMeasureConditionsGrid::minimumSizeHint() const
{
    return QSize(GetColWidth(0) + GetColWidth(1) + 2, kRows * GetRowHeight() + 2);
}

void CMeasureConditionsGrid::changeEvent(QEvent* event)
{
    CGrid::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FitColumns();
}

// Precondition: nTube lies in 1..m_nTubeCount. A tube of 4.2 to 50.8 kV gives 5 to 50 kV, since
// ceil raises the minimum and ClampToInt truncates the maximum.
CMeasureConditionsGrid::TubeRange CMeasureConditionsGrid::RangeOf(int nTube) const
{
    const CTubeItem& tube = m_tubes[nTube - 1];
    // Whole kV and µA, as the grid shows them: the minimum rounded up and the maximum down, never widened.
    return {ClampToInt(std::ceil(tube.m_dMinVoltage), 0, 1000000), ClampToInt(tube.m_dMaxVoltage, 0, 1000000),
            ClampToInt(std::ceil(tube.m_dMinCurrent), 0, 1000000), ClampToInt(tube.m_dMaxCurrent, 0, 1000000)};
}

// row 1 checks the voltage; any other row checks the current.
bool CMeasureConditionsGrid::InTubeRange(const CMeasureConditionsItem& mode, int row) const
{
    // Without a described tube the list offers "Mo" and no range is known: any value above 0 is
    // measurable, while 0 kV or 0 µA excites nothing whatever the tube.
    if (mode.m_nTube < 1 || mode.m_nTube > m_nTubeCount)
        return row == 1 ? mode.m_nVoltage > 0 : mode.m_nCurrent > 0;
    const TubeRange r = RangeOf(mode.m_nTube);
    if (row == 1)
        return mode.m_nVoltage > 0 && mode.m_nVoltage >= r.minKV && mode.m_nVoltage <= r.maxKV;
    return mode.m_nCurrent > 0 && mode.m_nCurrent >= r.minUA && mode.m_nCurrent <= r.maxUA;
}

// 50 kV at 1000 µA is 50000 mW, over only for a tube of less than 50 W. A tube out of range, or
// with a power that is not finite or not above 0, is never over.
bool CMeasureConditionsGrid::OverTubePower(const CMeasureConditionsItem& mode) const
{
    if (mode.m_nTube < 1 || mode.m_nTube > m_nTubeCount)
        return false;
    const double watts = m_tubes[mode.m_nTube - 1].m_dMaxPower;
    // kV x µA is mW.
    return std::isfinite(watts) && watts > 0.0 && double(mode.m_nVoltage) * mode.m_nCurrent > 1000.0 * watts;
}

// Returns the first failing check, in the order voltage, current, power, and is empty when the
// mode can be measured. n is zero-based and shown as n + 1.
QString CMeasureConditionsGrid::Refusal(const CMeasureConditionsItem& mode, int n) const
{
    const QString name = QStringLiteral("Набор %1").arg(n + 1);
    if (mode.m_nTube < 1 || mode.m_nTube > m_nTubeCount) {
        if (!InTubeRange(mode, 1))
            return Text("Режим \"%1\", поле \"Напряжение (кВ)\": %2 кВ, нужно больше 0.").arg(name).arg(mode.m_nVoltage);
        if (!InTubeRange(mode, 2))
            return Text("Режим \"%1\", поле \"Ток (µA)\": %2 µA, нужно больше 0.").arg(name).arg(mode.m_nCurrent);
        return {};
    }
    const TubeRange r = RangeOf(mode.m_nTube);
    if (!InTubeRange(mode, 1))
        return Text("Режим \"%1\", поле \"Напряжение (кВ)\": %2 кВ вне диапазона трубки, от %3 до %4 кВ.")
            .arg(name)
            .arg(mode.m_nVoltage)
            .arg(r.minKV)
            .arg(r.maxKV);
    if (!InTubeRange(mode, 2))
        return Text("Режим \"%1\", поле \"Ток (µA)\": %2 µA вне диапазона трубки, от %3 до %4 µA.")
            .arg(name)
            .arg(mode.m_nCurrent)
            .arg(r.minUA)
            .arg(r.maxUA);
    if (OverTubePower(mode))
        return Text("Режим \"%1\", поле \"Ток (µA)\": %2 µA при %3 кВ больше мощности трубки, %4 Вт.")
            .arg(name)
            .arg(mode.m_nCurrent)
            .arg(mode.m_nVoltage)
            .arg(m_tubes[mode.m_nTube - 1].m_dMaxPower);
    return {};
}

void CMeasureConditionsGrid::PostCount() const
{
    CPostOffice().PostToAll(*MessageTable::Find("tqSetCountConditionMsg"), m_nModeCount, 0, false, 15);
}

// The count is clamped to 1..kMaxModes, and at most nCount modes are copied. With nCount 0 the
// count becomes 1 but nothing is copied, so the first mode keeps what it held.
void CMeasureConditionsGrid::SetModes(int& nCount, const CMeasureConditionsItem* pModes)
{
    m_nModeCount = std::clamp(nCount, 1, kMaxModes);
    for (int i = 0; i < std::min(nCount, m_nModeCount); ++i)
        m_modes[i] = pModes[i];
    PostCount();
    ShowMode();
}

// ReadMode first, so a value just typed in the cells reaches m_modes. pModes must have room for
// nCount modes.
void CMeasureConditionsGrid::GetModes(int& nCount, CMeasureConditionsItem* pModes)
{
    ReadMode();
    nCount = std::clamp(m_nModeCount, 1, kMaxModes);
    for (int i = 0; i < nCount; ++i)
        pModes[i] = m_modes[i];
}

// The mode being left is read before the switch; n equal to the mode count selects the device's
// present state, which cannot be edited.
void CMeasureConditionsGrid::SelectMode(int n)
{
    CloseEditors();
    ReadMode();
    m_nSelected = n;
    m_bShowCurrent = n == m_nModeCount;
    SetEditable(!m_bShowCurrent);
    ShowMode();
}

// Appends a copy of the selected mode, or a default one when no valid mode is selected, and
// selects it. Does nothing at kMaxModes.
void CMeasureConditionsGrid::AddMode()
{
    if (m_nModeCount >= kMaxModes)
        return;
    const CMeasureConditionsItem copy =
        m_nSelected >= 0 && m_nSelected < m_nModeCount ? m_modes[m_nSelected] : CMeasureConditionsItem{};
    ++m_nModeCount;
    PostCount();
    m_nSelected = m_nModeCount - 1;
    m_bShowCurrent = false;
    m_modes[m_nSelected] = copy;
    ShareCommonFields();
    ShowMode();
}

// Later modes shift down one place, and the selection stays at the same index or moves to the new
// last mode. At least one mode is always kept.
void CMeasureConditionsGrid::DeleteMode()
{
    if (m_nModeCount <= 1)
        return;
    const int n = std::clamp(m_nSelected, 0, m_nModeCount - 1);
    for (int i = n; i + 1 < m_nModeCount; ++i)
        m_modes[i] = m_modes[i + 1];
    --m_nModeCount;
    m_nSelected = std::min(n, m_nModeCount - 1);
    m_bShowCurrent = false;
    PostCount();
    ShowMode();
}

void CMeasureConditionsGrid::SetLocked(bool bLocked)
{
    m_bLocked = bLocked;
    SetEditable(!m_bShowCurrent);
}

// The present-state view holds no edits, so nothing is read from it. The time row sets both real
// and live time.
void CMeasureConditionsGrid::ReadMode()
{
    if (m_bShowCurrent)
        return;
    m_nSelected = std::clamp(m_nSelected, 0, kMaxModes - 1);
    CMeasureConditionsItem& m = m_modes[m_nSelected];
    m.m_nTube = GetSelLineRC(0, 1) + 1;
    m.m_nVoltage = ClampToInt(GetValueRC(1, 1), -1000000, 1000000);
    m.m_nCurrent = ClampToInt(GetValueRC(2, 1), -1000000, 1000000);
    m.m_nFilter = GetSelLineRC(3, 1) + 1;
    m.m_nRealTime = ClampToInt(GetValueRC(4, 1), 1, 1000000);
    m.m_nLiveTime = m.m_nRealTime;
    m.m_nEnvironment = GetSelLineRC(5, 1) + 1;
    ShareCommonFields();
    // The cell shows tenths: 1.2 typed gives 12.5 and then 12, kept within 3..100, that is 0.3 to
    // 10.0.
    m.m_nDiaphragm = ClampToInt(GetValueRC(6, 1) * 10.0 + 0.5, 3, 100);
    m.m_nSpinner = std::clamp(GetSelLineRC(7, 1), 0, 1);
    ShareCommonFields();
    Validate();
}

// Voltage and current are left as they are. The tube, filter, time and environment are pulled into
// range and the count rate is zeroed.
void CMeasureConditionsGrid::Validate()
{
    const int n = std::clamp(m_nSelected, 0, m_nModeCount - 1);
    CMeasureConditionsItem& m = m_modes[n];
    m.m_nTube = std::clamp(m.m_nTube, 1, std::max(m_nTubeCount, 1));
    // Voltage and current stay as typed or loaded: raising them to the tube's range here would measure
    // other conditions than the grid shows. An out-of-range value is marked red and refused at the start.
    m.m_nFilter = std::clamp(m.m_nFilter, 1, m_nFilterCount + 1);
    m.m_nDiaphragm = std::clamp(m.m_nDiaphragm, 3, 100);
    m.m_nLiveTime = std::clamp(m.m_nLiveTime, 1, 1000000);
    m.m_nRealTime = std::clamp(m.m_nRealTime, 1, 1000000);
    m.m_nCountRate = 0;
    m.m_nEnvironment = std::clamp(m.m_nEnvironment, 1, 4);
}

// Copies the selected mode's environment and diaphragm into every entry of m_modes, used or not.
void CMeasureConditionsGrid::ShareCommonFields()
{
    const int n = std::clamp(m_nSelected, 0, kMaxModes - 1);
    for (auto& m : m_modes) {
        m.m_nEnvironment = m_modes[n].m_nEnvironment;
        m.m_nDiaphragm = m_modes[n].m_nDiaphragm;
    }
}

void CMeasureConditionsGrid::MarkPower()
{
    const CMeasureConditionsItem& m = m_bShowCurrent ? m_current : m_modes[std::clamp(m_nSelected, 0, kMaxModes - 1)];
    const ColorRef normal = m_bShowCurrent || m_bLocked ? kBlue : kBlack;
    // A mode's voltage or current outside its tube's range cannot be measured: red, as too much power is.
    const bool voltageOut = !m_bShowCurrent && !InTubeRange(m, 1);
    // More than 20 µA per kV is marked even in the present-state view: at 50 kV, up to 1000 µA
    // stays unmarked.
    const bool over = static_cast<double>(m.m_nCurrent) > 20.0 * m.m_nVoltage ||
                      (!m_bShowCurrent && (!InTubeRange(m, 2) || OverTubePower(m)));
    SetTextColorRC(1, 1, voltageOut ? kOutOfRangeRed : normal);
    SetTextColorRC(2, 1, over ? kOutOfRangeRed : normal);
}

// Validates the selected mode before showing it, so a loaded mode out of range is shown as
// corrected. The present state is shown as the device reported it.
void CMeasureConditionsGrid::ShowMode()
{
    m_nSelected = std::clamp(m_nSelected, 0, kMaxModes - 1);
    if (!m_bShowCurrent)
        Validate();
    const CMeasureConditionsItem& m = m_bShowCurrent ? m_current : m_modes[m_nSelected];
    SetSelLineRC(0, 1, m.m_nTube - 1);
    SetValueRC(1, 1, 0, m.m_nVoltage);
    SetValueRC(2, 1, 0, m.m_nCurrent);
    SetSelLineRC(3, 1, m.m_nFilter - 1);
    SetValueRC(4, 1, m_bShowCurrent ? 1 : 0, m.m_nLiveTime);
    SetSelLineRC(5, 1, std::clamp(m.m_nEnvironment - 1, 0, 2));
    // The diaphragm is stored in tenths and shown as m_nDiaphragm * 0.1.
    SetValueRC(6, 1, 1, m.m_nDiaphragm * 0.1);
    SetSelLineRC(7, 1, m.m_nSpinner);
    MarkPower();
    update();
}

// Locking overrides b. Two fixed columns also fix the value column, and blue marks values that
// cannot be edited.
void CMeasureConditionsGrid::SetEditable(bool b)
{
    const bool editable = b && !m_bLocked;
    SetNFixCol(editable ? 1 : 2);
    for (int r = 0; r < kRows; ++r)
        SetTextColorRC(r, 1, editable ? kBlack : kBlue);
    MarkPower();
    CloseEditors();
}

// After the edit is read and shown, the selected mode's filter is posted to all.
void CMeasureConditionsGrid::OnCellChanged(int, int, QString&)
{
    ReadMode();
    ShowMode();
    const int n = std::clamp(m_nSelected, 0, kMaxModes - 1);
    CPostOffice().PostToAll(*MessageTable::Find("tqChangeFilterMsg"), m_modes[n].m_nFilter, 0, false, 4);
}

// The device's filter index is zero-based, so it is stored + 1 as the modes' is. The environment
// is kept as last shown when the status does not give one.
void CMeasureConditionsGrid::OnDeviceStatus()
{
    if (!IsLoaded(m_status.Load()) || m_status.GetSize() < 1)
        return;  // a busy status file keeps the last shown values
    const CDeviceStatusItem& s = m_status[0];
    m_current.m_nTube = s.m_nTube;
    m_current.m_nVoltage = ClampToInt(s.m_dVoltage, -1000000, 1000000);
    m_current.m_nCurrent = ClampToInt(s.m_dCurrent, -1000000, 1000000);
    m_current.m_nFilter = s.m_nFilter + 1;
    m_current.m_nLiveTime = ClampToInt(s.m_dLiveTime, 0, 1000000000);
    m_current.m_nRealTime = ClampToInt(s.m_dRealTime, 0, 1000000000);
    if (const auto env = s.EnvironmentIndex())
        m_current.m_nEnvironment = *env + 1;
    m_current.m_nCountRate = 0;
    if (m_bShowCurrent)
        ShowMode();
}

// ShowMode comes before ReadMode: read first, the cells would still hold the old filter and
// overwrite the new one.
void CMeasureConditionsGrid::SetFilter(int w)
{
    m_modes[std::clamp(m_nSelected, 0, kMaxModes - 1)].m_nFilter = w;
    Validate();
    ShowMode();
    ReadMode();
}

void CMeasureConditionsGrid::SetCollimator(int s)
{
    m_modes[std::clamp(m_nSelected, 0, kMaxModes - 1)].m_nDiaphragm = s;
    Validate();
    ShareCommonFields();
    ShowMode();
    ReadMode();
}

// 1 is air and 2 is vacuum, the first two lines of the environment list plus one.
void CMeasureConditionsGrid::SetVacuum(bool b)
{
    m_modes[std::clamp(m_nSelected, 0, kMaxModes - 1)].m_nEnvironment = b ? 2 : 1;
    ShareCommonFields();
    ShowMode();
    ReadMode();
}
