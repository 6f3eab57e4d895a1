#include "shell/CElementGrid.h"

#include "controls/CEsp.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CMethodStore.h"
#include "exchange/CPostOffice.h"
#include "exchange/CTubeItem.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"
#include "physics/CElement.h"
#include "physics/ElementTables.h"
#include "physics/XrayPhysics.h"
#include "platform/ArchiveLock.h"
#include "platform/Cp1251.h"
#include "platform/Prompt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kSpectrumChannels = 4096;

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

int AtomicNumber(const QString& symbol)
{
    return ElementTables::FindSymbol(symbol.trimmed().toStdString());
}

QString ProperSymbol(int z)
{
    CElement element;
    element.Initialize(z);
    return ToQString(element.Symbol());
}

QString RussianName(const QString& symbol)
{
    const int z = AtomicNumber(symbol);
    if (z == 0)
        return {};
    CElement element;
    element.Initialize(z);
    return ToQString(element.NameRus());
}

QString Number(double v, int decimals)
{
    return QString::asprintf("%.*f", decimals, v);
}

const QStringList& AreaKinds()
{
    static const QStringList kinds{QStringLiteral("Общая"), QStringLiteral("Чистая"), QStringLiteral("Гаусс"),
                                   QStringLiteral("Контур")};
    return kinds;
}

const QStringList& Units()
{
    static const QStringList units{QStringLiteral("%"), QStringLiteral("ppm")};
    return units;
}

void Post(unsigned msg, std::int32_t wParam)
{
    CPostOffice().PostToAll(msg, wParam, 0, false, 15);
}

}  // namespace

CElementGrid::CElementGrid(QWidget* parent) : CGrid(parent)
{
    m_elements.SetName(SharedFileNames::kElementArray);
    ReadElements();
    m_methods.SetName(SharedFileNames::kMethodFileArray);
    if (IsLoaded(m_methods.Load()) && m_methods.GetSize() > 0)
        m_nModeCount = m_methods[0].ModeCount();
}

void CElementGrid::Initialize(CEsp* display)
{
    SetRowCount(kRowCount);
    SetColCount(11);
    static const char* const kTitles[kRowCount] = {
        "Элемент",         "Символ элемента", "Номер режима",          "Концентрация",
        "Единицы измерения", "Интенсивность (имп/сек)", "Левый край (кэВ)", "Правый край (кэВ)",
        "Площадь пика",    "Нормировка",      "Удалить",               "Формула вещества",
        "Ошибка, % отн.",  "Интенсивность общая", "Интенсивность Чистая", ""};
    for (int r = 0; r < kRowCount; ++r) {
        SetTextRC(r, 0, QString::fromUtf8(kTitles[r]));
        SetEditTypeRC(r, 0, CGridCell::kNoEditor);
    }
    SetNFrozenRow(2);
    SetNFrozenCol(1);
    m_pDisplay = display;
    RecordsToGrid();
    SendRoisToDisplay();
    TakeDetector();
}

void CElementGrid::ReadElements()
{
    CMethodStore::Data data;
    CMethodStore::TakeCurrent(data);
    // A list that could not be read is shown as empty; it must not be written over the file. Why it
    // was not read is kept for the refusal.
    m_bLoadFailed = !IsLoaded(data.loaded[0]);
    m_loadFailure = data.failures[0];
    m_elements = data.elements;
    if (m_bLoadFailed)
        m_elements.RemoveAll();
    m_written = m_elements;
    m_unsavedSaid.clear();
    // Only the list is written here: a change of the standards or coefficients is no conflict.
    m_stamp = data.stamp;
    for (const std::string_view other :
         {SharedFileNames::kStandardArray, SharedFileNames::kStandardMatrix, SharedFileNames::kRegrCoeffMatrix})
        m_stamp.Remove(other);
}

void CElementGrid::LoadData()
{
    ReadElements();
    RecordsToGrid();
    SendRoisToDisplay();
}

void CElementGrid::SaveData()
{
    // Every edit of the operator's was saved as it was made: here only what follows from it is. A list
    // the file already holds is not written again (each calculation saves first).
    GridToRecords();
    if (!Unchanged())
        SaveElements(false);
    else if (ChangedElsewhere())
        ReloadRecords();  // nothing of the operator's to keep: another program's list is shown
}

bool CElementGrid::ChangedElsewhere() const
{
    if (m_bLoadFailed)
        return false;
    ArchiveLock lock(ArchiveLock::kTries, ArchiveLock::Access::Shared);
    return lock.Take() == LockedFile::Status::Ok && !m_stamp.Changed().empty();
}

bool CElementGrid::Unchanged() const
{
    if (m_elements.GetSize() != m_written.GetSize())
        return false;
    // The bytes a save would write, record by record.
    for (int i = 0; i < m_elements.GetSize(); ++i)
        if (std::memcmp(&m_elements[i], &m_written[i], sizeof(CElementItem)) != 0)
            return false;
    return true;
}

void CElementGrid::SayUnsaved(const std::string& text, bool bOperators)
{
    if (bOperators || text != m_unsavedSaid)
        Prompt::Error(text);
    m_unsavedSaid = text;
}

void CElementGrid::ReloadRecords()
{
    ReadElements();
    SortByAtomicNumber();
    RecordsToGrid();
    SendRoisToDisplay();
}

void CElementGrid::SetModeCount(int n)
{
    m_nModeCount = std::max(n, 1);
    RecordsToGrid();
}

void CElementGrid::TakeDetector()
{
    CFileArray<CDetectorItem> detectors;
    detectors.SetName(SharedFileNames::kDetectorArray);
    if (!IsLoaded(detectors.Load()))
        return;
    const CDetectorItem& detector = detectors[0];
    m_dReferenceEnergy = detector.m_dPeakEnergy;
    m_dResolution = detector.m_dPeakResolution;
}

bool CElementGrid::SaveElements(bool bOperators)
{
    if (m_bLoadFailed) {
        SayUnsaved("Список элементов не сохранён: файл не был прочитан, " + m_loadFailure + ".", bOperators);
        return false;
    }
    // Under the archive lock, as every change of the current method's files: a reader of the set holds
    // the list it read with the standards of the same moment. Only over the list this window read: the
    // concentrations another program wrote meanwhile are not lost under a stale copy.
    const CurrentFiles::Written written = CurrentFiles::WriteOneIfUnchanged(m_elements, m_stamp);
    if (!written.failure.empty()) {
        SayUnsaved("Список элементов не сохранён: " + written.failure + ".", bOperators);
        return false;
    }
    if (!written.changed.empty()) {
        ReloadRecords();
        if (bOperators)
            Prompt::Error("Список элементов изменён другой программой (" + written.changed
                          + ".sav). Таблица перечитана, ваши изменения не сохранены: внесите их снова.");
        return false;
    }
    m_stamp = written.stamp;
    m_written = m_elements;
    m_unsavedSaid.clear();
    return true;
}

const CElementItem* CElementGrid::FindPrevious(int z) const
{
    for (int i = 0; i < m_previous.GetSize(); ++i)
        if (AtomicNumber(QString::fromStdString(m_previous[i].GetSymbol())) == z)
            return &m_previous[i];
    return nullptr;
}

QString CElementGrid::ConcentrationText(const CElementItem& item)
{
    // The server could not separate the element's own counts from its neighbours' in its window: its
    // stored 0 is no result.
    if (item.IsUnresolved())
        return QStringLiteral("не определена");
    double v = item.m_dConcentration * (item.m_nUnit == 1 ? 10000.0 : 1.0);
    if (v < 0.0)
        v = 0.0;
    return Number(v, 2);
}

QString CElementGrid::EdgeText(double keV)
{
    return Number(keV + 0.0005, 3);
}

void CElementGrid::FillColumn(int col, CElementItem& item)
{
    auto text = [&](int row, const QString& value) {
        SetListRC(row, col, {value});
        SetSelLineRC(row, col, 0);
        SetEditTypeRC(row, col, CGridCell::kEditBox);
    };
    auto list = [&](int row, const QStringList& lines, int selected) {
        SetListRC(row, col, lines);
        SetSelLineRC(row, col, std::clamp(selected, 0, static_cast<int>(lines.size()) - 1));
        SetEditTypeRC(row, col, CGridCell::kDropDown);
    };
    const QString symbol = QString::fromStdString(item.GetSymbol());
    text(kRowName, RussianName(symbol));
    SetEditTypeRC(kRowName, col, CGridCell::kNoEditor);
    text(kRowSymbol, symbol);
    QStringList modes;
    for (int m = 1; m <= m_nModeCount; ++m)
        modes << QString::asprintf("%d", m);
    list(kRowMode, modes, item.m_nMode);
    text(kRowConcentration, ConcentrationText(item));
    list(kRowUnit, Units(), item.m_nUnit);
    text(kRowIntensity, Number(item.m_dIntensity, 1));
    text(kRowLeftEdge, EdgeText(item.m_dLeftEdge));
    text(kRowRightEdge, EdgeText(item.m_dRightEdge));
    list(kRowAreaKind, AreaKinds(), item.m_nAreaKind);
    text(kRowNormalize, item.m_bNormalize ? QStringLiteral("Нормировка") : QString());
    text(kRowDelete, item.m_bDelete ? QStringLiteral("Удалить") : QString());
    text(kRowFormula, QString::fromStdString(item.GetName()));
    text(kRowError, Number(item.m_dError, 1));
    text(kRowGrossIntensity, Number(item.m_dTotalIntensity, 1));
    text(kRowNetIntensity, Number(item.m_dNetIntensity, 1));
    text(kRowSpare, QString());
}

void CElementGrid::EmptyColumn(int col)
{
    for (int r = 0; r < kRowCount; ++r) {
        SetListRC(r, col, {QString()});
        SetSelLineRC(r, col, 0);
        SetEditTypeRC(r, col, r == kRowName ? CGridCell::kNoEditor : CGridCell::kEditBox);
    }
}

void CElementGrid::RecordsToGrid()
{
    const int n = m_elements.GetSize();
    SetColCount(std::max(n + 3, kMinColumns));
    SetColWidth(0, 180);
    for (int c = 1; c < GetColCount(); ++c)
        SetColWidth(c, 100);
    for (int k = 0; k < n; ++k) {
        CElementItem& item = m_elements[k];
        // A mode the method no longer has falls back to its last mode, in the record too.
        item.m_nMode = std::clamp(item.m_nMode, 0, m_nModeCount - 1);
        FillColumn(k + 1, item);
    }
    for (int c = n + 1; c < GetColCount(); ++c)
        EmptyColumn(c);
    // New columns take the colours of the fixed row and column.
    SetNFixRow(1);
    SetNFixCol(1);
    if (GetSelectedCol() > n)
        SetSelectedCol(-1);
    SetColSelectRange(1, n);
    update();
}

bool CElementGrid::SpectrumHasCounts(int spectrum) const
{
    const CEsp* display = m_pDisplay.data();
    if (!display || spectrum < 0 || spectrum >= display->GetSpectrumCount())
        return false;
    std::vector<double> counts(kSpectrumChannels, 0.0);
    const int size = std::min(display->GetSpectrum(spectrum, kSpectrumChannels, counts.data(), nullptr), kSpectrumChannels);
    return std::any_of(counts.begin(), counts.begin() + std::max(size, 0), [](double c) { return c > 0.0; });
}

void CElementGrid::FindEdges(CElementItem& item, int spectrum)
{
    item.m_dLeftEdge = item.m_dRightEdge = 0.0;
    const CEsp* display = m_pDisplay.data();
    if (!display)
        return;
    const int z = item.m_nZ;
    m_provisional.erase(std::remove(m_provisional.begin(), m_provisional.end(), z), m_provisional.end());
    if (!SpectrumHasCounts(spectrum))
        m_provisional.push_back(z);
    std::vector<double> counts(kSpectrumChannels, 0.0);
    int size = std::min(display->GetSpectrum(spectrum, kSpectrumChannels, counts.data(), nullptr), kSpectrumChannels);
    if (size <= 0)
        size = kSpectrumChannels;
    const double limit = size * display->Gain() + display->Zero() - 1.0;
    CElement element;
    element.Initialize(item.m_nZ);
    // The display's counts lie on its own linear grid, already moved there from each spectrum's scale.
    element.FindPeakBounds(item.m_dLeftEdge, item.m_dRightEdge, limit, size, counts.data(),
                           CEnergyScale{display->Zero(), display->Gain(), 0.0},
                           XrayPhysics::FwhmAtMnKa(m_dResolution, m_dReferenceEnergy));
}

CElementItem CElementGrid::NewRecord(int z)
{
    CElementItem item;
    const std::string symbol = ProperSymbol(z).toStdString();
    item.SetSymbol(symbol);
    item.SetName(symbol);
    item.m_nZ = z;
    item.m_dConcentration = item.m_dIntensity = 0.0;
    item.m_dTotalIntensity = item.m_dNetIntensity = item.m_dValue128 = 0.0;
    item.m_nMode = m_pDisplay ? m_pDisplay->GetCurrentMode() : 0;
    // The whole region ("Общая"): fundamental parameters model every line's counts in the window, the
    // neighbours' included, while a straight background drawn between edges on a neighbour's tail
    // takes part of the peak away (Mn between Cr and Fe loses half).
    item.m_nAreaKind = 0;
    FindEdges(item, item.m_nMode);
    return item;
}

void CElementGrid::TakeEditedCell(int col, CElementItem& item, const CElementItem& before)
{
    if (m_edited.col != col)
        return;
    const double v = ParseNumber(GetTextRC(m_edited.row, col));
    switch (m_edited.row) {
    case kRowConcentration:
        item.m_dConcentration = before.m_nUnit == 1 ? v / 10000.0 : v;
        item.m_bUnresolved = 0;  // a typed concentration is a value
        break;
    case kRowIntensity:
        item.m_dIntensity = v;
        break;
    case kRowLeftEdge:
    case kRowRightEdge:
        (m_edited.row == kRowLeftEdge ? item.m_dLeftEdge : item.m_dRightEdge) = v;
        // Edges the operator typed are his: no spectrum replaces them.
        m_provisional.erase(std::remove(m_provisional.begin(), m_provisional.end(),
                                        AtomicNumber(QString::fromStdString(item.GetSymbol()))),
                            m_provisional.end());
        break;
    case kRowError:
        item.m_dError = v;
        break;
    case kRowGrossIntensity:
        item.m_dTotalIntensity = v;
        break;
    case kRowNetIntensity:
        item.m_dNetIntensity = v;
        break;
    default:
        break;
    }
}

void CElementGrid::GridToRecords()
{
    m_previous = m_elements;
    m_elements.SetSize(0);
    std::vector<int> added;
    int normalizing = -1;
    for (int c = 1; c <= GetColCount() - 2; ++c) {
        const QString typed = GetTextRC(kRowSymbol, c).trimmed();
        if (typed.isEmpty())
            continue;
        const int z = AtomicNumber(typed);
        if (z <= 1) {
            // A stored record whose symbol names no element (a damaged or foreign file) leaves the list
            // here: said once, as its column empties with it.
            const std::string stored = c - 1 < m_previous.GetSize() ? m_previous[c - 1].GetSymbol() : std::string();
            if (z == 0 && QString::fromStdString(stored).trimmed() == typed) {
                Prompt::Error("Запись списка элементов с неизвестным символом элемента \"" + Cp1251::ToUtf8(stored)
                              + "\" удалена из списка.");
                SetTextRC(kRowSymbol, c, QString());
            }
            continue;
        }
        const QString symbol = ProperSymbol(z);
        if (std::find(added.begin(), added.end(), z) != added.end()) {
            Prompt::Error(QStringLiteral("Элемент '%1' уже есть в списке.").arg(symbol).toStdString());
            continue;
        }
        added.push_back(z);

        CElementItem item;
        const bool samePlace = c - 1 < m_previous.GetSize() &&
                               AtomicNumber(QString::fromStdString(m_previous[c - 1].GetSymbol())) == z;
        if (samePlace) {
            // The column shows this record: its lists and texts are exact; of the numbers, which the
            // grid shows rounded, only the one the operator typed is taken, so that nothing drifts.
            const CElementItem& before = m_previous[c - 1];
            item = before;
            item.m_nMode = GetSelLineRC(kRowMode, c);
            item.m_nUnit = GetSelLineRC(kRowUnit, c);
            item.m_nAreaKind = GetSelLineRC(kRowAreaKind, c);
            item.m_bDelete = !GetTextRC(kRowDelete, c).isEmpty() && item.m_nAreaKind == CElementItem::kGaussArea;
            item.SetName(GetTextRC(kRowFormula, c).toStdString());
            TakeEditedCell(c, item, before);
        } else if (const CElementItem* moved = FindPrevious(z)) {
            // A symbol typed over another column's: the element keeps its own record.
            item = *moved;
        } else {
            item = NewRecord(z);
        }
        item.SetSymbol(symbol.toStdString());
        item.m_nZ = z;
        item.m_bNormalize = GetTextRC(kRowNormalize, c).isEmpty() ? 0 : 1;
        if (m_edited.row == kRowNormalize && m_edited.col == c)
            normalizing = m_elements.GetSize();
        m_elements.SetSize(m_elements.GetSize() + 1);
        m_elements[m_elements.GetSize() - 1] = item;
    }
    m_edited = CellPos{};
    // One normalising element per mode: the one just edited wins.
    if (normalizing >= 0 && m_elements[normalizing].m_bNormalize) {
        for (int i = 0; i < m_elements.GetSize(); ++i)
            if (i != normalizing && m_elements[i].m_nMode == m_elements[normalizing].m_nMode)
                m_elements[i].m_bNormalize = 0;
    }
    SortByAtomicNumber();
}

void CElementGrid::SortByAtomicNumber()
{
    std::vector<CElementItem> items;
    for (int i = 0; i < m_elements.GetSize(); ++i)
        items.push_back(m_elements[i]);
    std::stable_sort(items.begin(), items.end(), [](const CElementItem& a, const CElementItem& b) {
        return AtomicNumber(QString::fromStdString(a.GetSymbol())) < AtomicNumber(QString::fromStdString(b.GetSymbol()));
    });
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        m_elements[i] = items[static_cast<std::size_t>(i)];
}

void CElementGrid::SendRoisToDisplay()
{
    CEsp* display = m_pDisplay.data();
    if (!display)
        return;
    display->RemoveAllRois();
    for (int i = 0; i < m_elements.GetSize(); ++i) {
        const CElementItem& item = m_elements[i];
        display->AddRoi(QString::fromStdString(item.GetSymbol()), item.m_dLeftEdge, item.m_dRightEdge, item.m_nMode);
    }
}

void CElementGrid::TakeRoisFromDisplay()
{
    CEsp* display = m_pDisplay.data();
    if (!display)
        return;
    const std::vector<CSpectrumRoi>& rois = display->Rois();
    // The display echoes every rebuild of its regions; an echo that changes nothing is not written,
    // so it cannot put an old copy over what the server wrote meanwhile.
    bool same = static_cast<int>(rois.size()) == m_elements.GetSize();
    for (int i = 0; same && i < m_elements.GetSize(); ++i) {
        const CSpectrumRoi& roi = rois[static_cast<std::size_t>(i)];
        const CElementItem& item = m_elements[i];
        same = roi.name == QString::fromStdString(item.GetSymbol()) && roi.mode == item.m_nMode &&
               display->EnergyToChannel(item.m_dLeftEdge) == roi.lowerChannel &&
               display->EnergyToChannel(item.m_dRightEdge) == roi.upperChannel;
    }
    if (same)
        return;
    // Each region finds its record by symbol: a reordered or shortened region list must not hand one
    // element's intensities and concentrations to another.
    m_previous = m_elements;
    std::vector<bool> taken(static_cast<std::size_t>(m_previous.GetSize()), false);
    m_elements.SetSize(static_cast<int>(rois.size()));
    for (int i = 0; i < static_cast<int>(rois.size()); ++i) {
        const CSpectrumRoi& roi = rois[static_cast<std::size_t>(i)];
        const int z = AtomicNumber(roi.name);
        CElementItem item;
        bool found = false;
        for (int j = 0; j < m_previous.GetSize() && !found; ++j) {
            const QString symbol = QString::fromStdString(m_previous[j].GetSymbol());
            if (!taken[static_cast<std::size_t>(j)] &&
                (z != 0 ? AtomicNumber(symbol) == z : symbol == roi.name)) {
                item = m_previous[j];
                taken[static_cast<std::size_t>(j)] = true;
                found = true;
            }
        }
        if (!found) {
            item.SetSymbol(roi.name.toStdString());
            item.SetName(roi.name.toStdString());
            item.m_nZ = z;
            item.m_nMode = roi.mode;
        }
        item.m_dLeftEdge = display->ChannelToEnergy(roi.lowerChannel);
        item.m_dRightEdge = display->ChannelToEnergy(roi.upperChannel);
        m_elements[i] = item;
    }
    RecordsToGrid();
    SaveElements();
}

void CElementGrid::RecalcPeakBounds()
{
    const CEsp* display = m_pDisplay.data();
    if (!display)
        return;
    const int spectra = std::max(display->GetSpectrumCount(), 1);
    for (int i = 0; i < m_elements.GetSize(); ++i) {
        CElementItem& item = m_elements[i];
        if (item.GetSymbol().empty() || item.m_nMode < 0 || item.m_nMode >= spectra)
            continue;
        item.m_nZ = std::max(AtomicNumber(QString::fromStdString(item.GetSymbol())), 1);
        FindEdges(item, std::clamp(item.m_nMode, 0, spectra - 1));
    }
    RecordsToGrid();
    SendRoisToDisplay();
}

bool CElementGrid::RefindProvisionalEdges(bool final)
{
    const CEsp* display = m_pDisplay.data();
    if (!display || m_provisional.empty())
        return false;
    bool changed = false;
    std::vector<int> waiting;
    for (int i = 0; i < m_elements.GetSize(); ++i) {
        CElementItem& item = m_elements[i];
        const int z = AtomicNumber(QString::fromStdString(item.GetSymbol()));
        if (std::find(m_provisional.begin(), m_provisional.end(), z) == m_provisional.end())
            continue;
        if (!SpectrumHasCounts(item.m_nMode)) {
            waiting.push_back(z);
            continue;
        }
        item.m_nZ = z;
        const double left = item.m_dLeftEdge, right = item.m_dRightEdge;
        FindEdges(item, item.m_nMode);
        changed = changed || left != item.m_dLeftEdge || right != item.m_dRightEdge;
        if (!final)
            waiting.push_back(z);
    }
    // Elements no longer in the list wait for nothing.
    m_provisional = waiting;
    if (!changed)
        return false;
    RecordsToGrid();
    SendRoisToDisplay();
    SaveElements();
    return true;
}

QString CElementGrid::GetElementSymbols() const
{
    QString text;
    for (int c = 1; c < GetColCount(); ++c) {
        const QString symbol = GetTextRC(kRowSymbol, c);
        if (!symbol.isEmpty())
            text += symbol + QLatin1Char(';');
    }
    return text;
}

void CElementGrid::SetElementSymbols(const QString& text)
{
    CloseEditors();
    std::vector<int> wanted;
    for (const QString& piece : text.split(QLatin1Char(';'))) {
        const int z = AtomicNumber(piece);
        if (z > 1 && std::find(wanted.begin(), wanted.end(), z) == wanted.end())
            wanted.push_back(z);
    }
    GridToRecords();
    // Kept elements stay in list order; every new symbol becomes a record of its own, set up from the
    // spectrum (the list grows past the grid's free columns).
    std::vector<CElementItem> items;
    std::vector<int> present;
    for (int i = 0; i < m_elements.GetSize(); ++i) {
        const int z = AtomicNumber(QString::fromStdString(m_elements[i].GetSymbol()));
        if (std::find(wanted.begin(), wanted.end(), z) != wanted.end()) {
            items.push_back(m_elements[i]);
            present.push_back(z);
        }
    }
    for (int z : wanted)
        if (std::find(present.begin(), present.end(), z) == present.end())
            items.push_back(NewRecord(z));
    m_elements.SetSize(static_cast<int>(items.size()));
    for (int i = 0; i < static_cast<int>(items.size()); ++i)
        m_elements[i] = items[static_cast<std::size_t>(i)];
    SortByAtomicNumber();
    RecordsToGrid();
    SendRoisToDisplay();
    // The announcement makes every reader load the file again, this view included.
    SaveElements();
    Post(tqShellElementListChangedMsg, 0);
    const int selected = GetSelectedCol();
    if (selected >= 1 && selected <= m_elements.GetSize())
        Post(tqSelectedRoiChangedMsg, selected - 1);
}

std::vector<CElementItem> CElementGrid::ElementRecords() const
{
    std::vector<CElementItem> items;
    for (int i = 0; i < m_elements.GetSize(); ++i)
        items.push_back(m_elements[i]);
    return items;
}

void CElementGrid::OnCellChanged(int row, int col, QString&)
{
    m_edited = CellPos{row, col};
    GridToRecords();
    RecordsToGrid();
    SendRoisToDisplay();
    SaveElements();
    Post(tqShellElementListChangedMsg, 0);
}

void CElementGrid::OnCellTextEntered(int row, int col, QString& text)
{
    switch (row) {
    case kRowConcentration:
    case kRowIntensity:
    case kRowLeftEdge:
    case kRowRightEdge:
    case kRowError:
    case kRowGrossIntensity:
    case kRowNetIntensity:
        break;
    default:
        return;  // symbols, marks and formulas are text
    }
    // A text that is no number, or a number the field cannot hold, would be counted with as 0 or as
    // typed. An erased value is 0, but an erased edge would move the region to 0 keV.
    const bool edge = row == kRowLeftEdge || row == kRowRightEdge;
    if ((text.trimmed().isEmpty() && !edge) || GetTextRC(kRowSymbol, col).trimmed().isEmpty())
        return;
    const QString where = QStringLiteral("Элемент %1, поле \"%2\"").arg(GetTextRC(kRowSymbol, col).trimmed(),
                                                                         GetTextRC(row, 0));
    if (!JudgeNumber(where, text, ReadNumber(text), [&](double v) { return OutOfRange(row, col, v); }))
        text = GetTextRC(row, col);
}

QString CElementGrid::OutOfRange(int row, int col, double value) const
{
    const QString shown = QString::number(value, 'g', 12);
    if (row == kRowConcentration) {
        // Mass percent, or parts per million of the mass.
        const bool ppm = GetSelLineRC(kRowUnit, col) == 1;
        const double top = ppm ? 1e6 : 100.0;
        if (value < 0.0 || value > top)
            return QStringLiteral("%1 %2 вне диапазона, от 0 до %3 %2")
                .arg(shown, ppm ? QStringLiteral("ppm") : QStringLiteral("%"), QString::number(top, 'f', 0));
        return {};
    }
    // Counts per second, an error and an energy are never below zero.
    if (value < 0.0)
        return QStringLiteral("%1 меньше нуля").arg(shown);
    // A region whose left edge is not below its right one holds no channel.
    // (An edge not placed yet, 0, bounds nothing: the left one may be typed first.)
    const double right = ParseNumber(GetTextRC(kRowRightEdge, col));
    if (row == kRowLeftEdge && right > 0.0 && value >= right)
        return QStringLiteral("%1 кэВ не меньше правого края, %2 кэВ").arg(shown, GetTextRC(kRowRightEdge, col));
    if (row == kRowRightEdge && value <= ParseNumber(GetTextRC(kRowLeftEdge, col)))
        return QStringLiteral("%1 кэВ не больше левого края, %2 кэВ").arg(shown, GetTextRC(kRowLeftEdge, col));
    if (row == kRowLeftEdge || row == kRowRightEdge)
        return BeyondScale(col, value);
    return {};
}

QString CElementGrid::BeyondScale(int col, double keV) const
{
    const QString shown = QString::number(keV, 'g', 12);
    // A region past the spectrum's last channel counts nothing, and the spectrum read from it would be
    // that of another scale.
    const CEsp* display = m_pDisplay.data();
    const int mode = GetSelLineRC(kRowMode, col);
    if (const int channels = display ? display->GetSpectrumSize(mode) : 0; channels > 0) {
        const double last = display->ChannelToEnergy(channels - 1);
        if (keV > last)
            return QStringLiteral("%1 кэВ больше энергии последнего канала спектра, %2 кэВ")
                .arg(shown, QString::number(last, 'f', 3));
        return {};
    }
    // No spectrum yet: no photon the tube makes carries more than its highest voltage in keV.
    CFileArray<CTubeItem> tubes;
    tubes.SetName(SharedFileNames::kTubeArray);
    const double top = IsLoaded(tubes.Load()) && tubes.GetSize() > 0 ? tubes[0].m_dMaxVoltage : CTubeItem{}.m_dMaxVoltage;
    if (keV > top)
        return QStringLiteral("%1 кэВ больше наибольшей энергии прибора, %2 кэВ").arg(shown, QString::number(top, 'g', 6));
    return {};
}

void CElementGrid::OnSelectedChanged(int, int selectedCol)
{
    Post(tqSelectedRoiChangedMsg, selectedCol - 1);
}
