#include "engine/CElementList.h"

#include "engine/ArchiveLoad.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/FileFailure.h"
#include "exchange/SharedFileNames.h"
#include "physics/ElementTables.h"
#include "platform/Cp1251.h"
#include "platform/Prompt.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// A value that may be stored: finite and, where asked, not negative.
double Storable(double v, bool bNonNegative)
{
    if (!std::isfinite(v))
        return 0.0;
    return bNonNegative ? std::max(v, 0.0) : v;
}

IoStatus LoadCurrent(CFileArray<CElementItem>& file)
{
    file.SetName(SharedFileNames::kElementArray);
    return file.Load();
}

// The current list for an empty name, else the list of that title in "CElementArchive".
IoStatus LoadNamed(const std::string& name, CFileArray<CElementItem>& file)
{
    if (name.empty())
        return LoadCurrent(file);
    return LoadFromArchive("CElementArchive", name, file);
}

IoStatus Failed(const CFileArray<CElementItem>& file, IoStatus status, std::string* pFailure)
{
    if (pFailure)
        *pFailure = FileFailure::Of(file, status);
    return status;
}

}  // namespace

void CElementList::FromRecord(const CElementItem& record, CElement& element)
{
    element.InitializeBySymbol(record.GetSymbol());  // first: initialising resets the entry
    element.m_dIntensity2 = record.m_dResult;
    element.m_dIntensity3 = record.m_dResult;
    element.m_dIntensity = record.m_dIntensity;
    element.Concentration() = record.m_dConcentration;
    element.m_dRangeLow = record.m_dLeftEdge;
    element.m_dRangeHigh = record.m_dRightEdge;
    element.m_nRegionKind = record.m_nAreaKind;
    element.m_nRegionSetting = record.m_nUnit;
    element.m_nMode = record.m_nMode;
    element.ConcRef() = record.m_dConcRef;
    element.m_dConcError = record.m_dError;
    element.m_bReference = record.m_bNormalize != 0;
    element.m_bSubtract = record.m_bDelete != 0;
    element.m_bUnresolved = record.IsUnresolved();
    element.m_dGrossArea = record.m_dTotalIntensity;
    element.m_dNetArea = record.m_dNetIntensity;
    element.m_strName = record.GetName();
    element.m_dRelErrorPercent = record.m_dValue128;
}

void CElementList::ToRecord(const CElement& element, CElementItem& record)
{
    record.SetSymbol(element.Symbol());
    record.m_nZ = element.Number();
    record.m_dResult = Storable(element.m_dIntensity2, true);
    record.m_dIntensity = Storable(element.m_dIntensity, true);
    record.m_dConcentration = Storable(element.Concentration(), true);
    record.m_dLeftEdge = Storable(element.m_dRangeLow, false);
    record.m_dRightEdge = Storable(element.m_dRangeHigh, false);
    record.m_nAreaKind = element.m_nRegionKind;
    record.m_nUnit = element.m_nRegionSetting;
    record.m_nMode = element.m_nMode;
    record.m_dConcRef = Storable(element.ConcRef(), false);
    record.m_bNormalize = element.m_bReference ? 1 : 0;
    record.m_bDelete = element.m_bSubtract ? 1 : 0;
    // The mark stands for the stored 0 only.
    record.m_bUnresolved = element.m_bUnresolved && record.m_dConcentration == 0.0 ? 1 : 0;
    record.m_dTotalIntensity = Storable(element.m_dGrossArea, false);
    record.m_dNetIntensity = Storable(element.m_dNetArea, false);
    record.m_dValue128 = Storable(element.m_dRelErrorPercent, false);
}

IoStatus CElementList::Load(const std::string& name, std::vector<CElement>& list, std::string* pFailure)
{
    list.clear();
    CFileArray<CElementItem> file;
    const IoStatus status = LoadNamed(name, file);
    if (!IsLoaded(status))
        return Failed(file, status, pFailure);
    // A record whose symbol names no element (a damaged or foreign file) would be calculated as
    // hydrogen, and written back under its symbol: the list is refused, the record named.
    for (int i = 0; i < file.GetSize(); ++i) {
        if (ElementTables::FindSymbol(file[i].GetSymbol()) == 0) {
            if (pFailure)
                *pFailure = std::string(file.GetName()) + ".sav: запись " + std::to_string(i + 1) +
                            " с неизвестным символом элемента \"" + Cp1251::ToUtf8(file[i].GetSymbol()) + "\"";
            return IoStatus::BadFormat;
        }
    }
    FromRecords(file, list);
    return status;
}

void CElementList::FromRecords(const CFileArray<CElementItem>& records, std::vector<CElement>& list)
{
    list.assign(static_cast<std::size_t>(records.GetSize()), CElement{});
    for (int i = 0; i < records.GetSize(); ++i)
        FromRecord(records[i], list[i]);
}

IoStatus CElementList::Save(const std::string& /*name*/, const std::vector<CElement>& list, int nErrorMode,
                           std::string* pFailure)
{
    std::string changed;
    return SaveUnder(list, nErrorMode, CurrentStamp(), changed, pFailure);
}

CurrentFiles::Written CElementList::SaveIfUnchanged(const std::vector<CElement>& list, int nErrorMode,
                                                    const CurrentStamp& read)
{
    CurrentFiles::Written written;
    SaveUnder(list, nErrorMode, read, written.changed, &written.failure);
    return written;
}

IoStatus CElementList::SaveUnder(const std::vector<CElement>& list, int nErrorMode, const CurrentStamp& read,
                                 std::string& changed, std::string* pFailure)
{
    const std::vector<double> errors = CalcConcErrors(list, nErrorMode);
    // The record fields the entries do not carry stay as the file holds them.
    CFileArray<CElementItem> file;
    file.SetName(SharedFileNames::kElementArray);
    CurrentFiles::Updated updated = CurrentFiles::Update<CElementItem>(
        file,
        [&](CFileArray<CElementItem>& records) {
            const int stored = records.GetSize();
            records.SetSize(static_cast<int>(list.size()));
            for (size_t i = 0; i < list.size(); ++i) {
                CElementItem& record = records[static_cast<int>(i)];
                const CElementItem before = record;
                // A record that held another element (a method's list written over the current one)
                // keeps none of its fields: its formula would report this element in that one's
                // compound, and the element table would show it.
                const bool sameElement = static_cast<int>(i) < stored && before.GetSymbol() == list[i].Symbol();
                if (!sameElement) {
                    record = CElementItem{};
                    record.SetName(list[i].m_strName.empty() ? list[i].Symbol() : std::string_view(list[i].m_strName));
                }
                ToRecord(list[i], record);
                const bool keep = nErrorMode == kKeepStoredErrors && static_cast<int>(i) < stored
                                  && before.GetSymbol() == record.GetSymbol()
                                  && before.m_dConcentration == record.m_dConcentration;
                record.m_dError = keep ? before.m_dError : Storable(errors[i], false);
            }
        },
        read);
    changed = std::move(updated.changed);
    if (pFailure && updated.status != IoStatus::Ok)
        *pFailure = std::move(updated.failure);
    return updated.status;
}

IoStatus CElementList::LoadSymbols(const std::string& name, std::vector<std::string>& symbols)
{
    symbols.clear();
    CFileArray<CElementItem> file;
    const IoStatus status = LoadNamed(name, file);
    if (status == IoStatus::Missing && !name.empty())
        Prompt::Info("Список элементов метода " + name + " не найден.");
    if (!IsLoaded(status))
        return status;
    for (int i = 0; i < file.GetSize(); ++i)
        symbols.push_back(file[i].GetSymbol());
    return status;
}

double CElementList::SumConcExcept(const std::vector<CElement>& list, int nIndex)
{
    double sum = 0.0;
    for (int j = 0; j < static_cast<int>(list.size()); ++j)
        if (j != nIndex)
            sum += list[j].Concentration();
    return sum;
}

std::vector<double> CElementList::CalcConcErrors(const std::vector<CElement>& list, int nErrorMode)
{
    const double k = nErrorMode == 1 ? 3.0 : (nErrorMode == 2 ? 1.0 : 10.0);
    const int n = static_cast<int>(list.size());
    std::vector<double> e(n, 0.0);
    for (int i = 0; i < n; ++i) {
        const double c = list[i].Concentration();
        if (!(c > 0.0))
            continue;
        e[i] = std::sqrt(c / 100.0) * k;
        const double d = list[i].m_dRelErrorPercent / 100.0 * c;
        e[i] += d;
        const double s = SumConcExcept(list, i);
        if (s > 0.0)
            for (int j = 0; j < n; ++j)
                if (j != i)
                    e[j] += d * list[j].Concentration() / s;
    }
    return e;
}
