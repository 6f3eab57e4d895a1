#include "platform/ArchiveLock.h"

#include "platform/DataFolder.h"

std::filesystem::path ArchiveLock::Path()
{
    return DataFolder::Path() / "Archives.lock";
}

LockedFile::Status ArchiveLock::Take()
{
    const LockedFile::Status status = m_file.Open(Path(), LockedFile::Mode::CreateIfMissing,
                                                     LockedFile::Patience{m_tries, kMinWaitMs, kMaxWaitMs}, m_access);
    // Made by the create when missing: still missing means the folder itself is gone.
    return status == LockedFile::Status::Missing ? LockedFile::Status::IoError : status;
}
