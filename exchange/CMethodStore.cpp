/*
 * Moves a method and its four data parts between the current files and the title-keyed archives,
 * each step under the data folder's archive lock. Reads of current files take the lock shared,
 * record each part's status and failure text in Data by a fixed index, and stamp the files read. A
 * file found bad is asked about only after the lock is released. Save looks for a stored method of
 * the title, lets the lock go to ask, and looks again; StoreAll prepares every archive, then
 * commits them all or takes them all back. Delete drops methods by key, then the data of titles no
 * method is left with.
 */
#include "exchange/CMethodStore.h"

#include "exchange/AllOrNone.h"
#include "exchange/CurrentFiles.h"
#include "exchange/FileFailure.h"
#include "exchange/SharedFileNames.h"
#include "platform/ArchiveLock.h"
#include "platform/Cp1251.h"
#include "platform/Prompt.h"

#include <algorithm>
#include <cerrno>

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
    // Parts that were read have empty texts and are skipped, so two failures A and B give "A; B".
    for (const std::string& failure : data.failures)
        if (!failure.empty())
            unread += (unread.empty() ? "" : "; ") + failure;
    return unread;
}

namespace {

// Reads one current file, the bad-format question left for later: it is not put under the lock.
template <typename FileT, typename ReadBody>
IoStatus ReadQuietly(FileT& part, ReadBody body, std::string& failure)
{
    LockedFile file;
    // Each step runs only after Ok, so the status is the first failure: a missing file reads
    // neither header nor body.
    IoStatus status = part.ConnectFile(file, LockedFile::Mode::Existing);
    if (status == IoStatus::Ok)
        status = part.ReadHeader(file);
    if (status == IoStatus::Ok)
        status = body(file);
    // The file's own error code wins; an IoError without one is given EIO, and any other status
    // without one is given 0.
    const int error = file.Error() ? file.Error() : status == IoStatus::IoError ? EIO : 0;
    // failure is overwritten on every call and cleared for a loaded status, so no text from an
    // earlier read remains.
    failure = IsLoaded(status) ? std::string() : FileFailure::Describe(part.GetName(), status, error);
    return status;
}

// The question about a current file judged bad, put once the lock is let go (it may move the file
// aside). The part stays unread: what the file holds now may belong to another set.
template <typename FileT>
void AskAboutBadFile(const FileT& part)
{
    // A fresh object with only the name: its Load is what puts the question, and whatever it reads
    // goes away with it, so the caller's part stays unread.
    FileT again;
    again.SetName(part.GetName());
    again.Load();
}

// Takes the archive lock shared for a read of current files. Ok also without a data folder: there is
// nothing to read, and each read says so. Otherwise the lock's status, failure naming it with the cause.
IoStatus TakeShared(ArchiveLock& lock, std::string& failure)
{
    const LockedFile::Status taken = lock.Take();
    if (taken == LockedFile::Status::Ok || lock.Error() == ENOENT)
        return IoStatus::Ok;
    // Only Busy is kept as it is; any other lock failure becomes IoError, described with the lock
    // file's name and its errno.
    const IoStatus status = taken == LockedFile::Status::Busy ? IoStatus::Busy : IoStatus::IoError;
    failure = FileFailure::DescribeFile(ArchiveLock::Path().filename().string(), status, lock.Error());
    return status;
}

}  // namespace

void CMethodStore::TakeCurrent(Data& data)
{
    TakeCurrentWith(data, nullptr);
}

IoStatus CMethodStore::TakeCurrent(Data& data, CFileArray<CValuationItem>& valuation)
{
    return TakeCurrentWith(data, &valuation);
}

IoStatus CMethodStore::TakeCurrentWith(Data& data, CFileArray<CValuationItem>* valuation)
{
    // One hold of the archive lock, shared: a change of the set by another program lands wholly before
    // or after the read. No data folder: there is nothing to read, and every part says so.
    ArchiveLock lock(ArchiveLock::kTries, ArchiveLock::Access::Shared);
    std::string failure;
    // A failed lock gives every part the same status and text, so Unread repeats the lock's
    // failure four times.
    if (const IoStatus status = TakeShared(lock, failure); status != IoStatus::Ok) {
        data.loaded.fill(status);
        data.failures.fill(failure);
        return status;
    }
    ReadCurrent(data);
    IoStatus read = IoStatus::Missing;
    if (valuation) {
        valuation->SetName(SharedFileNames::kValuationArray);
        read = ReadQuietly(*valuation, [valuation](LockedFile& file) { return valuation->ReadRecords(file); },
                           failure);
        // Stamped whatever the read gave, as ReadCurrent stamps all four parts.
        data.stamp.Add(SharedFileNames::kValuationArray);
    }
    // Released before any question, so no question is put while the shared hold keeps other
    // programs from changing the set.
    lock.Release();
    AskAboutBadParts(data);
    // valuation is not null here: read stays Missing unless a valuation was given.
    if (read == IoStatus::BadFormat)
        AskAboutBadFile(*valuation);
    return read;
}

namespace {

// One current file read and stamped in one shared hold of the archive lock (CMethodStore::TakeCurrentFile).
template <typename FileT, typename ReadBody>
IoStatus TakeOneStamped(FileT& file, ReadBody body, CurrentStamp& stamp, std::string& failure)
{
    // Reset first, so an early lock failure leaves no stamp or text from an earlier call.
    stamp = CurrentStamp();
    failure.clear();
    ArchiveLock lock(ArchiveLock::kTries, ArchiveLock::Access::Shared);
    if (const IoStatus taken = TakeShared(lock, failure); taken != IoStatus::Ok)
        return taken;
    const IoStatus read = ReadQuietly(file, body, failure);
    stamp.Add(file.GetName());
    lock.Release();
    if (read == IoStatus::BadFormat)
        AskAboutBadFile(file);
    return read;
}

}  // namespace

IoStatus CMethodStore::TakeCurrentFile(CFileMatrix<double>& file, CurrentStamp& stamp, std::string& failure)
{
    return TakeOneStamped(file, [&file](LockedFile& locked) { return file.ReadCells(locked); }, stamp, failure);
}

IoStatus CMethodStore::TakeCurrentFile(CFileArray<CTaskItem>& file, CurrentStamp& stamp, std::string& failure)
{
    return TakeOneStamped(file, [&file](LockedFile& locked) { return file.ReadRecords(locked); }, stamp, failure);
}

void CMethodStore::ReadCurrent(Data& data)
{
    data.elements.SetName(SharedFileNames::kElementArray);
    data.standards.SetName(SharedFileNames::kStandardArray);
    data.matrix.SetName(SharedFileNames::kStandardMatrix);
    data.coefficients.SetName(SharedFileNames::kRegrCoeffMatrix);
    // Each helper binds a part into a read body: records for arrays, cells for matrices.
    const auto records = [](auto& part) { return [&part](LockedFile& file) { return part.ReadRecords(file); }; };
    const auto cells = [](auto& part) { return [&part](LockedFile& file) { return part.ReadCells(file); }; };
    // The order fixes each part's index in loaded and failures (0 elements, 1 standards, 2 matrix,
    // 3 coefficients), which AskAboutBadParts, PutCurrent, StoreAll and ReadData use as well.
    data.loaded[0] = ReadQuietly(data.elements, records(data.elements), data.failures[0]);
    data.loaded[1] = ReadQuietly(data.standards, records(data.standards), data.failures[1]);
    data.loaded[2] = ReadQuietly(data.matrix, cells(data.matrix), data.failures[2]);
    data.loaded[3] = ReadQuietly(data.coefficients, cells(data.coefficients), data.failures[3]);
    data.stamp = CurrentStamp();
    for (const std::string_view name : {SharedFileNames::kElementArray, SharedFileNames::kStandardArray,
                                        SharedFileNames::kStandardMatrix, SharedFileNames::kRegrCoeffMatrix})
        data.stamp.Add(name);
}

void CMethodStore::AskAboutBadParts(const Data& data)
{
    // Called with the lock already released; one question per part found bad, in index order.
    if (data.loaded[0] == IoStatus::BadFormat)
        AskAboutBadFile(data.elements);
    if (data.loaded[1] == IoStatus::BadFormat)
        AskAboutBadFile(data.standards);
    if (data.loaded[2] == IoStatus::BadFormat)
        AskAboutBadFile(data.matrix);
    if (data.loaded[3] == IoStatus::BadFormat)
        AskAboutBadFile(data.coefficients);
}

std::string CMethodStore::TakeCurrentMethod(CFileArray<CMethodItem>& method, Data& data)
{
    method.SetName(SharedFileNames::kMethodFileArray);
    ArchiveLock lock(ArchiveLock::kTries, ArchiveLock::Access::Shared);
    // On a lock failure data is left untouched; a NotFound lock is reported as an I/O failure with
    // ENOENT.
    if (const ArchiveStatus taken = m_methods.TakeLock(lock); taken != ArchiveStatus::Ok)
        return taken == ArchiveStatus::NotFound ? FileFailure::Describe(m_methods.GetName(), ArchiveStatus::IoError, ENOENT)
                                                : FileFailure::Of(m_methods, taken);
    std::string failure;
    const IoStatus read =
        ReadQuietly(method, [&method](LockedFile& file) { return method.ReadRecords(file); }, failure);
    const bool bCurrentData = method.GetTitle().empty();
    if (read == IoStatus::Ok) {
        // A method never saved has no title: its data are the current files.
        if (bCurrentData) {
            ReadCurrent(data);
        } else {
            ReadData(method.GetTitle(), data);
            // ReadData does not stamp, so the stamp starts empty and the archive parts are not in
            // it.
            data.stamp = CurrentStamp();
        }
        data.stamp.Add(SharedFileNames::kMethodFileArray);
        // For current data ReadCurrent has already stamped all four files, the element list
        // included.
        if (!bCurrentData)
            data.stamp.Add(SharedFileNames::kElementArray);
    } else if (IsLoaded(read)) {
        failure = FileFailure::Describe(method.GetName(), IoStatus::Missing, 0);
    }
    lock.Release();
    if (read == IoStatus::BadFormat)
        AskAboutBadFile(method);
    // Only current-file reads are asked about: ReadData can give BadFormat for a damaged archive,
    // where there is no current file to question.
    if (read == IoStatus::Ok && bCurrentData)
        AskAboutBadParts(data);
    return failure;
}

std::string CMethodStore::PutCurrent(const CFileArray<CMethodItem>* method, const Data& data)
{
    CurrentFiles change;
    const auto add = [&change](const auto& part, std::string_view name) {
        // A renamed copy, so the caller's method and Data keep their own names.
        auto current = part;
        current.SetName(name);
        change.Add(current);
    };
    if (method)
        add(*method, SharedFileNames::kMethodFileArray);
    if (data.loaded[0] == IoStatus::Ok)
        add(data.elements, SharedFileNames::kElementArray);
    if (data.loaded[1] == IoStatus::Ok)
        add(data.standards, SharedFileNames::kStandardArray);
    if (data.loaded[2] == IoStatus::Ok)
        add(data.matrix, SharedFileNames::kStandardMatrix);
    if (data.loaded[3] == IoStatus::Ok)
        add(data.coefficients, SharedFileNames::kRegrCoeffMatrix);
    return change.Write();
}

CMethodStore::Saved CMethodStore::Save(const CFileArray<CMethodItem>& method, Data& data, bool bAskReplace)
{
    // An untitled method is stored as "none"; StoreAll derives the same title.
    const std::string title = method.GetTitle().empty() ? "none" : method.GetTitle();
    // When no question is wanted, the lookup below is skipped from the first pass.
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
            // Any lookup failure other than NotFound ends the save before anything is written.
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
        // On the pass after the answer, asked is true, so a save of the title by another program
        // in between is replaced without a second question.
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
    AllOrNone change;
    // Once a step has failed, prepare does nothing, so later parts are neither prepared nor
    // registered in change.
    const auto prepare = [&](auto& archive, const auto& part, IoStatus loaded, auto& pending) {
        if (saved.status != ArchiveStatus::Ok)
            return;
        if (loaded != IoStatus::Ok) {
            // A part whose current file could not be read stores nothing: its archive keeps what it had.
            if (!IsLoaded(loaded))
                saved.skipped += (saved.skipped.empty() ? "" : "; ") + FileFailure::Of(part, loaded);
            return;
        }
        // The copy carries the method's title, under which every archive keys the part.
        auto image = part;
        image.SetTitle(title);
        saved.status = archive.Prepare(image, lock, pending);
        if (saved.status != ArchiveStatus::Ok) {
            // Only this archive's pending write is dropped here; those prepared before it are
            // taken back by TakeBackAll.
            archive.Abandon(pending);
            saved.failure = FileFailure::Of(archive, saved.status);
            return;
        }
        // Registered only after a successful Prepare, so change holds exactly the archives with
        // writes pending.
        change.Add(
            [&archive, &pending] {
                const ArchiveStatus placed = archive.Commit(pending);
                return placed == ArchiveStatus::Ok ? std::string() : FileFailure::Of(archive, placed);
            },
            [&archive, &pending] { archive.Abandon(pending); });
    };
    prepare(m_elements, data.elements, data.loaded[0], elementPending);
    prepare(m_standards, data.standards, data.loaded[1], standardPending);
    prepare(m_matrices, data.matrix, data.loaded[2], matrixPending);
    prepare(m_coefficients, data.coefficients, data.loaded[3], coefficientPending);
    // The method goes last, as Ok: a failure in any data part stops before the method archive is
    // prepared.
    prepare(m_methods, method, IoStatus::Ok, methodPending);
    if (saved.status != ArchiveStatus::Ok) {
        change.TakeBackAll();
        return saved;
    }
    // Any text from PlaceAll makes the status IoError, whatever the archive reported.
    saved.failure = change.PlaceAll();
    if (!saved.failure.empty())
        saved.status = ArchiveStatus::IoError;
    return saved;
}

ArchiveStatus CMethodStore::Load(const std::string& title, CFileArray<CMethodItem>& method, Data& data)
{
    ArchiveLock lock(ArchiveLock::kTries, ArchiveLock::Access::Shared);  // readers exclude changes, not each other
    if (const ArchiveStatus taken = m_methods.TakeLock(lock); taken != ArchiveStatus::Ok)
        return taken;
    // data is filled only when the method was found; otherwise it stays as the caller had it.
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
    // Ok whatever each part gave: the per-part results are in data.loaded and data.failures.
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
        // The text is built from the archive's own status, not from the mapped IoStatus.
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
    // If the remaining entries cannot be listed, the methods stay deleted, no data are removed,
    // and the call still returns Ok.
    if (m_methods.GetEntries(remaining, 0, 0, "", "") != ArchiveStatus::Ok)
        return status;
    std::vector<std::string> orphans;
    // A title is orphaned when no remaining key has the same name by IsSameName, so deleting one
    // of two saves of a title keeps its data.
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
