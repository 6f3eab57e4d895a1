#include "exchange/AtomicSave.h"

#include <system_error>

IoStatus AtomicSave::Run(const std::filesystem::path& path, const std::filesystem::path& temporary,
                         const std::function<bool(LockedFile&)>& write)
{
    if (path.empty() || temporary.empty())
        return IoStatus::IoError;
    LockedFile file;
    LockedFile::Status status = file.Open(path, LockedFile::Mode::Existing);
    const bool created = status == LockedFile::Status::Missing;
    if (created)
        status = file.Open(path, LockedFile::Mode::CreateIfMissing);
    switch (status) {
    case LockedFile::Status::Ok: break;
    case LockedFile::Status::Busy: return IoStatus::Busy;
    default: return IoStatus::IoError;  // still missing: there is no data folder
    }
    const IoStatus written = RunHeld(path, temporary, write);
    if (written != IoStatus::Ok && created) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return written;
}

IoStatus AtomicSave::RunHeld(const std::filesystem::path& path, const std::filesystem::path& temporary,
                             const std::function<bool(LockedFile&)>& write)
{
    if (path.empty() || temporary.empty())
        return IoStatus::IoError;
    // Written only under the lock: a crash leaves at most this one stale temporary.
    LockedFile out;
    bool written = out.OpenTemporary(temporary) == LockedFile::Status::Ok;
    // The new file takes the mode of the one it replaces (the others of a shared data folder keep
    // their access); a first save's file was made by the lock with the mode the umask gives.
    // A folder that keeps no modes (a foreign file system) refuses the change: the save goes on.
    std::error_code ec;
    const auto mode = std::filesystem::status(path, ec).permissions();
    if (written && !ec)
        std::filesystem::permissions(temporary, mode, std::filesystem::perm_options::replace, ec);
    written = written && write(out) && out.Sync();
    out.Close();
    if (written) {
        std::filesystem::rename(temporary, path, ec);
        written = !ec;
    }
    if (!written) {
        std::filesystem::remove(temporary, ec);
        return IoStatus::IoError;
    }
    return IoStatus::Ok;
}
