#pragma once

#include "exchange/AtomicSave.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"
#include "exchange/CurrentStamp.h"
#include "exchange/FileFailure.h"
#include "platform/ArchiveLock.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// A change of several current files of the data folder that belong together (the current method's
// file, element list, standards and matrices) made as one: under the archive lock held exclusive,
// every new image is written to its temporary, and only when all are written are they put in place.
// A reader of the set under the lock held shared (CMethodStore::TakeCurrent) sees the set before the
// change or after it, never parts of both. Each file is written as its own Save would write it.
class CurrentFiles {
public:
    // Adds the file's image as it is now. False, and left out, when the file refuses to be saved over
    // (its load failed: the change would write over data never seen) or holds more than a reader takes.
    template <typename TypeC>
    bool Add(const CFileArray<TypeC>& file)
    {
        if (!file.SaveAllowed() || file.GetSize() > CFileArray<TypeC>::kMaxCount)
            return false;
        CFileArray<TypeC> image = file;
        m_entries.push_back({file.GetName(), file.GetPath(), file.TemporaryPath(), [image](LockedFile& out) {
                                 return image.WriteHeader(out) && image.WriteRecords(out);
                             }});
        return true;
    }
    template <typename TypeC>
    bool Add(const CFileMatrix<TypeC>& file)
    {
        if (!file.SaveAllowed())
            return false;
        CFileMatrix<TypeC> image = file;
        m_entries.push_back({file.GetName(), file.GetPath(), file.TemporaryPath(), [image](LockedFile& out) {
                                 return image.WriteHeader(out) && image.WriteCells(out);
                             }});
        return true;
    }
    bool Empty() const { return m_entries.empty(); }
    // One current file written as a change of its own: the file and the cause when it was not written
    // (one that refuses to be saved over, its load having failed, is named as not read).
    template <typename FileT>
    static std::string WriteOne(const FileT& file)
    {
        return WriteOneIfUnchanged(file, CurrentStamp()).failure;
    }

    // Writes every added file or none. The file that could not be written with the cause (or the lock
    // that could not be taken), empty when all were written. Nothing is asked while the lock is held.
    std::string Write() const;
    // As Write, for results computed from what the stamped files held (stamped in the hold that read
    // them): when one of them holds other bytes once the lock is taken, another program changed it
    // meanwhile, and nothing is written over that change; changed names the file.
    struct Written {
        std::string changed;
        std::string failure;
        // Once written: the stamped files as they are after the write, stamped in the same hold (the
        // next write of the same reader is checked against this).
        CurrentStamp stamp;
    };
    Written WriteIfUnchanged(const CurrentStamp& read) const;
    // WriteOne, only while the stamped files hold what they held (as WriteIfUnchanged).
    template <typename FileT>
    static Written WriteOneIfUnchanged(const FileT& file, const CurrentStamp& read)
    {
        CurrentFiles change;
        if (!change.Add(file))
            return {{}, FileFailure::Describe(file.GetName(), file.SaveAllowed() ? IoStatus::BadFormat : IoStatus::Busy, 0),
                    {}};
        return change.WriteIfUnchanged(read);
    }

    // A change of one current file made from what it holds: read, changed and written in one hold of
    // the archive lock, exclusive, so that no change by another program falls between (a missing or
    // empty file is changed from nothing). Only while the stamped files hold what they held (as
    // WriteIfUnchanged). A file judged bad is asked about once the lock is let go, and is not written.
    struct Updated {
        IoStatus status = IoStatus::Ok;  // of the read, else of the write (Busy when changed)
        std::string changed;
        std::string failure;  // the lock or the file, with the cause
        // Once written: the stamped files as they are after the write, stamped in the same hold.
        CurrentStamp stamp;
    };
    template <typename TypeC>
    static Updated Update(CFileArray<TypeC>& file, const std::function<void(CFileArray<TypeC>&)>& change,
                          const CurrentStamp& read = CurrentStamp())
    {
        ArchiveLock lock;
        if (const LockedFile::Status taken = lock.Take(); taken != LockedFile::Status::Ok)
            return {taken == LockedFile::Status::Busy ? IoStatus::Busy : IoStatus::IoError, {},
                    LockFailure(taken, lock.Error()), {}};
        if (std::string changed = read.Changed(); !changed.empty())
            return {IoStatus::Busy, std::move(changed), {}, {}};
        IoStatus status = file.Update([&change](CFileArray<TypeC>& records) {
            change(records);
            return true;
        });
        if (status == IoStatus::Missing || status == IoStatus::Empty) {
            file.RemoveAll();
            change(file);
            status = file.Save();
        }
        if (status == IoStatus::Ok)
            return {status, {}, {}, read.Again()};
        // Judged bad when read (a change too large for any reader is refused as bad format too).
        if (status == IoStatus::BadFormat && file.GetSize() <= CFileArray<TypeC>::kMaxCount) {
            lock.Release();  // never hold the lock while the operator thinks
            file.Load();
        }
        return {status, {}, FileFailure::Of(file, status), {}};
    }

private:
    // The archive lock that could not be taken, with the cause.
    static std::string LockFailure(LockedFile::Status status, int error);

    struct Entry {
        std::string name;
        std::filesystem::path path;
        std::filesystem::path temporary;
        AtomicSave::Writer write;
    };

    std::vector<Entry> m_entries;
};
