#include "exchange/CMethodStore.h"

#include "exchange/FileFailure.h"
#include "exchange/SharedFileNames.h"
#include "platform/ArchiveLock.h"
#include "platform/Cp1251.h"
#include "platform/Prompt.h"

#include <algorithm>
#include <cerrno>
#include <functional>

CMethodStore::CMethodStore()
{
    m_methods.SetName("CMethodArchive");
    m_elements.SetName("CElementArchive");
    m_standards.SetName("CStandardArchive");
    m_matrices.SetName("CStandardMatrixArchive");
    m_coefficients.SetName("CRegrCoeffArchive");
    m_graphs.SetName("CRegrGraphArchive");
}

std::string CMethodStore::Unread(const Data& data)
{
    std::string unread;
    for (const std::string& failure : data.failures)
        if (!failure.empty())
            unread += (unread.empty() ? "" : "; ") + failure;
    return unread;
}

void CMethodStore::TakeCurrent(Data& data)
{
    data.elements.SetName(SharedFileNames::kElementArray);
    data.standards.SetName(SharedFileNames::kStandardArray);
    data.matrix.SetName(SharedFileNames::kStandardMatrix);
    data.coefficients.SetName(SharedFileNames::kRegrCoeffMatrix);
    const auto load = [&data](auto& part, std::size_t k) {
        data.loaded[k] = part.Load();
        data.failures[k] = IsLoaded(data.loaded[k]) ? std::string() : FileFailure::Of(part, data.loaded[k]);
    };
    load(data.elements, 0);
    load(data.standards, 1);
    load(data.matrix, 2);
    load(data.coefficients, 3);
}

CMethodStore::Saved CMethodStore::Save(const CFileArray<CMethodItem>& method, Data& data, bool bAskReplace)
{
    const std::string title = method.GetTitle().empty() ? "none" : method.GetTitle();
    bool asked = !bAskReplace;
    for (;;) {
        ArchiveLock lock;
        if (const ArchiveStatus taken = m_methods.TakeLock(lock); taken != ArchiveStatus::Ok)
            return {taken == ArchiveStatus::NotFound ? ArchiveStatus::IoError : taken,
                    taken == ArchiveStatus::NotFound
                        ? FileFailure::Describe(m_methods.GetName(), ArchiveStatus::IoError, ENOENT)
                        : FileFailure::Of(m_methods, taken),
                    {}};
        if (!asked) {
            CFileArray<CMethodItem> stored;
            const ArchiveStatus found = m_methods.Load(title, stored);
            if (found != ArchiveStatus::Ok && found != ArchiveStatus::NotFound)
                return {found, FileFailure::Of(m_methods, found), {}};
            if (found == ArchiveStatus::Ok) {
                lock.Release();  // never hold the archives while the user thinks
                if (!Prompt::Ask("'" + Cp1251::ToUtf8(stored.GetTitle()) + "' существует. Заменить?"))
                    return {ArchiveStatus::Declined, {}, {}};
                asked = true;
                continue;  // look again: another program may have saved meanwhile
            }
        }
        return StoreAll(method, data, lock);
    }
}

CMethodStore::Saved CMethodStore::StoreAll(const CFileArray<CMethodItem>& method, Data& data, const ArchiveLock& lock)
{
    const std::string title = method.GetTitle().empty() ? "none" : method.GetTitle();
    Saved saved;
    // Every archive is written before any is changed for good: a failure anywhere (a full disk, a
    // refused file) takes back what was written and leaves the method and all its data as they were.
    CFileArchive<CMethodItem>::Pending methodPending;
    CFileArchive<CElementItem>::Pending elementPending;
    CFileArchive<CStandardItem>::Pending standardPending;
    CFileMatrixArchive<CStandardMatrixItem>::Pending matrixPending;
    CFileMatrixArchive<CRegrCoeffItem>::Pending coefficientPending;
    // What was prepared: to put in place (the failure text when it cannot be) or to take back.
    std::vector<std::function<std::string()>> commits;
    std::vector<std::function<void()>> undos;
    const auto prepare = [&](auto& archive, const auto& part, IoStatus loaded, auto& pending) {
        if (saved.status != ArchiveStatus::Ok)
            return;
        if (loaded != IoStatus::Ok) {
            // A part whose current file could not be read stores nothing: its archive keeps what it had.
            if (!IsLoaded(loaded))
                saved.skipped += (saved.skipped.empty() ? "" : "; ") + FileFailure::Of(part, loaded);
            return;
        }
        auto image = part;
        image.SetTitle(title);
        saved.status = archive.Prepare(image, lock, pending);
        if (saved.status != ArchiveStatus::Ok) {
            archive.Abandon(pending);
            saved.failure = FileFailure::Of(archive, saved.status);
            return;
        }
        commits.emplace_back([&archive, &pending] {
            const ArchiveStatus placed = archive.Commit(pending);
            return placed == ArchiveStatus::Ok ? std::string() : FileFailure::Of(archive, placed);
        });
        undos.emplace_back([&archive, &pending] { archive.Abandon(pending); });
    };
    prepare(m_elements, data.elements, data.loaded[0], elementPending);
    prepare(m_standards, data.standards, data.loaded[1], standardPending);
    prepare(m_matrices, data.matrix, data.loaded[2], matrixPending);
    prepare(m_coefficients, data.coefficients, data.loaded[3], coefficientPending);
    prepare(m_methods, method, IoStatus::Ok, methodPending);
    std::size_t placed = 0;
    if (saved.status == ArchiveStatus::Ok) {
        // A rename in one folder fails only when the folder itself is refused.
        for (; placed < commits.size() && saved.failure.empty(); ++placed)
            saved.failure = commits[placed]();
        if (!saved.failure.empty())
            saved.status = ArchiveStatus::IoError;
    }
    for (std::size_t i = placed; i < undos.size(); ++i)
        undos[i]();
    return saved;
}

ArchiveStatus CMethodStore::Load(const std::string& title, CFileArray<CMethodItem>& method, Data& data)
{
    ArchiveLock lock(ArchiveLock::kTries, ArchiveLock::Access::Shared);  // readers exclude changes, not each other
    if (const ArchiveStatus taken = m_methods.TakeLock(lock); taken != ArchiveStatus::Ok)
        return taken;
    const ArchiveStatus found = m_methods.Load(title, method);
    if (found == ArchiveStatus::Ok)
        ReadData(title, data);
    return found;
}

ArchiveStatus CMethodStore::LoadData(const std::string& title, Data& data)
{
    ArchiveLock lock(ArchiveLock::kTries, ArchiveLock::Access::Shared);  // readers exclude changes, not each other
    if (const ArchiveStatus taken = m_methods.TakeLock(lock); taken != ArchiveStatus::Ok)
        return taken;
    ReadData(title, data);
    return ArchiveStatus::Ok;
}

void CMethodStore::ReadData(const std::string& title, Data& data) const
{
    const auto status = [](const auto& archive, ArchiveStatus found) {
        switch (found) {
        case ArchiveStatus::Ok: return IoStatus::Ok;
        // Not in what could be read of a damaged archive: it may be in the rest.
        case ArchiveStatus::NotFound: return archive.Damaged() ? IoStatus::BadFormat : IoStatus::Missing;
        case ArchiveStatus::Busy: return IoStatus::Busy;
        default: return IoStatus::IoError;
        }
    };
    const auto load = [&](const auto& archive, auto& part, std::size_t k) {
        const ArchiveStatus found = archive.Load(title, part);
        data.loaded[k] = status(archive, found);
        data.failures[k] = IsLoaded(data.loaded[k]) ? std::string() : FileFailure::Of(archive, found);
    };
    load(m_elements, data.elements, 0);
    load(m_standards, data.standards, 1);
    load(m_matrices, data.matrix, 2);
    load(m_coefficients, data.coefficients, 3);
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
