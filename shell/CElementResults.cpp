#include "shell/CElementResults.h"

#include "exchange/CPostOffice.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/MessageTable.h"
#include "exchange/SharedFileNames.h"

bool CElementResults::Held(const CElementItem& item)
{
    return item.m_dConcentration != 0.0 || item.IsUnresolved() || item.m_dIntensity != 0.0 || item.m_dResult != 0.0
        || item.m_dError != 0.0 || item.m_dTotalIntensity != 0.0 || item.m_dNetIntensity != 0.0
        || item.m_dValue128 != 0.0;
}

bool CElementResults::AnyHeld(const CFileArray<CElementItem>& elements)
{
    for (int i = 0; i < elements.GetSize(); ++i)
        if (Held(elements[i]))
            return true;
    return false;
}

void CElementResults::Clear(CElementItem& item)
{
    item.m_dResult = item.m_dIntensity = item.m_dConcentration = 0.0;
    item.m_bUnresolved = 0;
    item.m_dError = item.m_dTotalIntensity = item.m_dNetIntensity = item.m_dValue128 = 0.0;
}

std::string CElementResults::ClearCurrent()
{
    ++ReplacementCount();
    return ClearLate();
}

std::uint64_t CElementResults::Replacements()
{
    return ReplacementCount();
}

std::uint64_t& CElementResults::ReplacementCount()
{
    static std::uint64_t count = 0;  // the shell's main thread only
    return count;
}

std::string CElementResults::ClearLate()
{
    CFileArray<CElementItem> elements;
    elements.SetName(SharedFileNames::kElementArray);
    // Read first, so that a list with nothing to clear is not written (every measurement starts here).
    // A list judged bad is shown nowhere and read by no calculation: it has no result to clear.
    const IoStatus read = elements.Load();
    if (read == IoStatus::BadFormat || (IsLoaded(read) && !AnyHeld(elements)))
        return {};
    if (!IsLoaded(read))
        return FileFailure::Of(elements, read);
    const CurrentFiles::Updated updated =
        CurrentFiles::Update<CElementItem>(elements, [](CFileArray<CElementItem>& records) {
            for (int i = 0; i < records.GetSize(); ++i)
                Clear(records[i]);
        });
    if (updated.status != IoStatus::Ok)
        return updated.failure;
    CPostOffice().PostToAll(tqShellElementListChangedMsg, 0, 0, false, 15);
    return {};
}
