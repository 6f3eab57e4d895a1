#include "exchange/AtomicSave.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

IoResult AtomicSave::Run(const std::filesystem::path& path, const std::filesystem::path& temporary, const Writer& write)
{
    if (path.empty() || temporary.empty())
        return {IoStatus::IoError, EINVAL};
    LockedFile file;
    LockedFile::Status status = file.Open(path, LockedFile::Mode::Existing);
    const bool created = status == LockedFile::Status::Missing;
    if (created)
        status = file.Open(path, LockedFile::Mode::CreateIfMissing);
    switch (status) {
    case LockedFile::Status::Ok: break;
    case LockedFile::Status::Busy: return {IoStatus::Busy, 0};
    default: return {IoStatus::IoError, file.Error()};  // a link, or still missing: no data folder
    }
    const IoResult written = RunHeld(path, temporary, write);
    if (written.status != IoStatus::Ok && created) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return written;
}

IoResult AtomicSave::RunHeld(const std::filesystem::path& path, const std::filesystem::path& temporary,
                             const Writer& write)
{
    const IoResult written = WriteTemporary(path, temporary, write);
    return written.status == IoStatus::Ok ? PutInPlace(temporary, path) : written;
}

IoResult AtomicSave::WriteTemporary(const std::filesystem::path& path, const std::filesystem::path& temporary,
                                    const Writer& write)
{
    if (path.empty() || temporary.empty())
        return {IoStatus::IoError, EINVAL};
    // A file this user may read but not write (its lock was taken through a read-only handle) is not
    // replaced by a rename the folder would allow: the save fails with the cause, as a write would.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
        return {IoStatus::IoError, errno};
    // Written only under the lock: a crash leaves at most this one stale temporary, removed here.
    LockedFile out;
    if (out.CreateFresh(temporary) != LockedFile::Status::Ok)
        return {IoStatus::IoError, out.Error()};
    // The new file takes the mode of the one it replaces (the others of a shared data folder keep
    // their access); a first save's file was made by the lock with the mode the umask gives.
    // A folder that keeps no modes (a foreign file system) refuses the change: the save goes on.
    std::error_code ec;
    const auto mode = std::filesystem::symlink_status(path, ec).permissions();
    if (!ec)
        out.SetPermissions(mode);
    const bool written = write(out) && out.Sync();
    const int error = out.Error();
    out.Close();
    if (!written) {
        std::filesystem::remove(temporary, ec);
        // A writer that failed on a read of the old file leaves no cause on the temporary.
        return {IoStatus::IoError, error ? error : EIO};
    }
    return {IoStatus::Ok, 0};
}

IoResult AtomicSave::PutInPlace(const std::filesystem::path& temporary, const std::filesystem::path& path)
{
    // rename replaces the name itself: a link put there meanwhile is replaced, never written through.
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return {IoStatus::IoError, ec.value()};
    }
    return {IoStatus::Ok, 0};
}
