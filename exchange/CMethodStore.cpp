#include "exchange/CMethodStore.h"

#include "exchange/FileFailure.h"
#include "exchange/SharedFileNames.h"
#include "platform/ArchiveLock.h"
#include "platform/Cp1251.h"
#include "platform/Prompt.h"

#include <algorithm>

CMethodStore::CMethodStore()
{
    m_methods.SetName("CMethodArchive");
    m_elements.SetName("CElementArchive");
    m_standards.SetName("CStandardArchive");
    m_matrices.SetName("CStandardMatrixArchive");
    m_coefficients.SetName("CRegrCoeffArchive");
    m_graphs.SetName("CRegrGraphArchive");
}

void CMethodStore::TakeCurrent(Data& data)
{
    data.elements.SetName(SharedFileNames::kElementArray);
    data.standards.SetName(SharedFileNames::kStandardArray);
    data.matrix.SetName(SharedFileNames::kStandardMatrix);
    data.coefficients.SetName(SharedFileNames::kRegrCoeffMatrix);
    data.loaded[0] = data.elements.Load();
    data.loaded[1] = data.standards.Load();
    data.loaded[2] = data.matrix.Load();
    data.loaded[3] = data.coefficients.Load();
}

CMethodStore::Saved CMethodStore::Save(const CFileArray<CMethodItem>& method, Data& data, bool bAskReplace)
{
    const std::string title = method.GetTitle().empty() ? "none" : method.GetTitle();
    bool asked = !bAskReplace;
    for (;;) {
        ArchiveLock lock;
        if (const ArchiveStatus taken = m_methods.TakeLock(lock); taken != ArchiveStatus::Ok)
            return {taken == ArchiveStatus::NotFound ? ArchiveStatus::IoError : taken, {}};
        if (!asked) {
            CFileArray<CMethodItem> stored;
            const ArchiveStatus found = m_methods.Load(title, stored);
            if (found != ArchiveStatus::Ok && found != ArchiveStatus::NotFound)
                return {found, {}};
            if (found == ArchiveStatus::Ok) {
                lock.Release();  // never hold the archives while the user thinks
                if (!Prompt::Ask("'" + Cp1251::ToUtf8(stored.GetTitle()) + "' существует. Заменить?"))
                    return {ArchiveStatus::Declined, {}};
                asked = true;
                continue;  // look again: another program may have saved meanwhile
            }
        }
        const ArchiveStatus saved = m_methods.Save(method, true, true, lock);
        if (saved != ArchiveStatus::Ok)
            return {saved, {}};
        return {ArchiveStatus::Ok, StoreData(data, title, lock)};
    }
}

std::string CMethodStore::StoreData(Data& data, const std::string& title, const ArchiveLock& lock)
{
    std::string failed;
    const auto store = [&](auto& current, IoStatus loaded, auto& archive) {
        if (loaded != IoStatus::Ok) {
            if (!IsLoaded(loaded))
                failed += (failed.empty() ? "" : "; ") + FileFailure::Of(current, loaded);
            return;
        }
        current.SetTitle(title);
        const ArchiveStatus saved = archive.Save(current, true, true, lock);
        if (saved != ArchiveStatus::Ok)
            failed += (failed.empty() ? "" : "; ") + FileFailure::Of(archive, saved);
    };
    store(data.elements, data.loaded[0], m_elements);
    store(data.standards, data.loaded[1], m_standards);
    store(data.matrix, data.loaded[2], m_matrices);
    store(data.coefficients, data.loaded[3], m_coefficients);
    return failed;
}

ArchiveStatus CMethodStore::Load(const std::string& title, CFileArray<CMethodItem>& method, Data& data)
{
    ArchiveLock lock;
    if (const ArchiveStatus taken = m_methods.TakeLock(lock); taken != ArchiveStatus::Ok)
        return taken;
    const ArchiveStatus found = m_methods.Load(title, method);
    if (found == ArchiveStatus::Ok)
        ReadData(title, data);
    return found;
}

ArchiveStatus CMethodStore::LoadData(const std::string& title, Data& data)
{
    ArchiveLock lock;
    if (const ArchiveStatus taken = m_methods.TakeLock(lock); taken != ArchiveStatus::Ok)
        return taken;
    ReadData(title, data);
    return ArchiveStatus::Ok;
}

void CMethodStore::ReadData(const std::string& title, Data& data) const
{
    const auto load = [&title](const auto& archive, auto& part) {
        switch (archive.Load(title, part)) {
        case ArchiveStatus::Ok: return IoStatus::Ok;
        case ArchiveStatus::NotFound: return IoStatus::Missing;
        case ArchiveStatus::Busy: return IoStatus::Busy;
        default: return IoStatus::IoError;
        }
    };
    data.loaded[0] = load(m_elements, data.elements);
    data.loaded[1] = load(m_standards, data.standards);
    data.loaded[2] = load(m_matrices, data.matrix);
    data.loaded[3] = load(m_coefficients, data.coefficients);
}

ArchiveStatus CMethodStore::Delete(const std::vector<CArchiveKey>& keys)
{
    ArchiveLock lock;
    if (const ArchiveStatus taken = m_methods.TakeLock(lock); taken != ArchiveStatus::Ok)
        return taken;
    const ArchiveStatus status = m_methods.DeleteKeys(keys, true, lock);
    if (status != ArchiveStatus::Ok)
        return status;
    // The data of a title go with its last method, under the same lock: a save of that title
    // meanwhile cannot lose its data here.
    std::vector<CArchiveKey> remaining;
    if (m_methods.GetEntries(remaining, 0, 0, "", "") != ArchiveStatus::Ok)
        return status;
    std::vector<std::string> orphans;
    for (const CArchiveKey& key : keys)
        if (std::none_of(remaining.begin(), remaining.end(), [&](const CArchiveKey& r) {
                return CFileArchive<CMethodItem>::IsSameName(r.m_strTitle, key.m_strTitle);
            }))
            orphans.push_back(key.m_strTitle);
    if (!orphans.empty()) {
        m_elements.Delete(orphans, lock);
        m_standards.Delete(orphans, lock);
        m_matrices.Delete(orphans, lock);
        m_coefficients.Delete(orphans, lock);
        m_graphs.Delete(orphans, lock);
    }
    return status;
}
