/*
 * Writes the collected current files as one change under the exclusive archive lock.
 * WriteIfUnchanged takes the lock, refuses when a stamped file changed, then opens each entry
 * under its own lock, creating it when missing, and writes its temporary. Each written entry
 * registers a place step and a take-back step with AllOrNone. The first failure takes every
 * registered entry back; otherwise PlaceAll puts them in place and the stamp is taken again. Write
 * is the same with an empty stamp.
 */
#include "exchange/CurrentFiles.h"

#include "exchange/AllOrNone.h"
#include "exchange/FileFailure.h"
#include "platform/ArchiveLock.h"

#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

std::string CurrentFiles::LockFailure(LockedFile::Status status, int error)
{
    // The lock file is named by its file name alone.
    const std::string name = ArchiveLock::Path().filename().string();
    return FileFailure::DescribeFile(name, status == LockedFile::Status::Busy ? IoStatus::Busy : IoStatus::IoError,
                                 error);
}

std::string CurrentFiles::Write() const
{
    return WriteIfUnchanged(CurrentStamp()).failure;
}

CurrentFiles::Written CurrentFiles::WriteIfUnchanged(const CurrentStamp& read) const
{
    ArchiveLock lock;
    if (const LockedFile::Status taken = lock.Take(); taken != LockedFile::Status::Ok)
        return {{}, LockFailure(taken, lock.Error()), {}};
    if (std::string changed = read.Changed(); !changed.empty())
        return {std::move(changed), {}, {}};
    // Each file's own lock is held from its temporary to its rename, as its own Save holds it.
    std::vector<std::unique_ptr<LockedFile>> held;
    AllOrNone change;
    std::string failure;
    for (const Entry& entry : m_entries) {
        held.push_back(std::make_unique<LockedFile>());
        LockedFile& file = *held.back();
        // An entry with no path fails as an I/O error, reported with EINVAL since no open was
        // tried.
        LockedFile::Status status = entry.path.empty() ? LockedFile::Status::IoError
                                                        : file.Open(entry.path, LockedFile::Mode::Existing);
        // Missing means a first save: the file is created here, and forget removes it again should
        // this change not complete.
        const bool created = status == LockedFile::Status::Missing;
        if (created)
            status = file.Open(entry.path, LockedFile::Mode::CreateIfMissing);
        // A first save that fails leaves no file, as its own Save would.
        const auto forget = [created, &entry] {
            std::error_code ec;
            if (created)
                std::filesystem::remove(entry.path, ec);
        };
        if (status != LockedFile::Status::Ok) {
            failure = FileFailure::Describe(entry.name,
                                            status == LockedFile::Status::Busy ? IoStatus::Busy : IoStatus::IoError,
                                            entry.path.empty() ? EINVAL : file.Error());
            // Entries written before this one stay registered in change and are taken back below.
            break;
        }
        const IoResult written = AtomicSave::WriteTemporary(entry.path, entry.temporary, entry.write);
        if (written.status != IoStatus::Ok) {
            forget();
            failure = FileFailure::Describe(entry.name, written.status, written.error);
            break;
        }
        // Both steps capture entry by reference, which stays valid since this const method leaves
        // m_entries as it is; held keeps each file's lock until return, after placement.
        change.Add(
            [&entry] {
                const IoResult placed = AtomicSave::PutInPlace(entry.temporary, entry.path);
                return placed.status == IoStatus::Ok ? std::string()
                                                     : FileFailure::Describe(entry.name, placed.status, placed.error);
            },
            [&entry, forget] {
                std::error_code ec;
                std::filesystem::remove(entry.temporary, ec);
                forget();
            });
    }
    if (!failure.empty()) {
        change.TakeBackAll();
        return {{}, failure, {}};
    }
    failure = change.PlaceAll();
    // Only after every file is placed is the stamp taken again in this same hold; on failure it is
    // empty.
    return {{}, failure, failure.empty() ? read.Again() : CurrentStamp()};
}
