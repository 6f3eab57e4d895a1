#include "platform/LockedFile.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

FileIdentity IdentityFrom(const struct stat& st)
{
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

} // namespace

LockedFile::LockedFile()
    : m_random(static_cast<std::minstd_rand::result_type>(std::random_device{}()))
{
}

LockedFile::~LockedFile() { Close(); }

LockedFile::LockedFile(LockedFile&& other) noexcept
    : m_fd(other.m_fd), m_error(other.m_error), m_waits(other.m_waits), m_readOnlyCause(other.m_readOnlyCause),
      m_path(std::move(other.m_path)), m_random(other.m_random)
{
    other.m_fd = -1;
}

LockedFile& LockedFile::operator=(LockedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_fd = other.m_fd;
        m_error = other.m_error;
        m_waits = other.m_waits;
        m_readOnlyCause = other.m_readOnlyCause;
        m_path = std::move(other.m_path);
        m_random = other.m_random;
        other.m_fd = -1;
    }
    return *this;
}

LockedFile::Attempt LockedFile::TryOnce(const std::filesystem::path& path, Mode mode, Access access)
{
    // O_NOFOLLOW: a link in the last component fails with ELOOP, a dangling one included (with
    // O_CREAT it would otherwise create its target outside the folder).
    int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    if (mode == Mode::CreateIfMissing)
        flags |= O_CREAT;
    int fd = ::open(path.c_str(), flags, 0666);
    m_readOnlyCause = 0;
    // A file this user may read but not write (a folder shared read-only or on a read-only disk, a list
    // kept from change, the archives' lock file among them) is still read: the lock is taken through a
    // read-only handle, and a write through it is refused with the cause of the refusal. A missing file
    // that cannot be made keeps that cause.
    if (fd < 0 && (errno == EACCES || errno == EROFS)) {
        const int cause = errno;
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        m_readOnlyCause = fd >= 0 ? cause : 0;
        errno = cause;
    }
    if (fd < 0) {
        m_error = errno;
        return m_error == ENOENT ? Attempt::Missing : Attempt::Failed;
    }
    if (::flock(fd, (access == Access::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        m_error = errno;
        ::close(fd);
        return m_error == EWOULDBLOCK ? Attempt::Busy : Attempt::Failed;
    }
    // The holder before us may have renamed a new file (or a link) over the path, or moved it away.
    struct stat locked {};
    struct stat named {};
    if (::fstat(fd, &locked) != 0) {
        m_error = errno;
        ::close(fd);
        return Attempt::Failed;
    }
    if (!S_ISREG(locked.st_mode)) {
        // A device, pipe or socket under a shared file's name holds no records.
        m_error = EINVAL;
        ::close(fd);
        return Attempt::Failed;
    }
    if (::lstat(path.c_str(), &named) != 0 || locked.st_ino != named.st_ino || locked.st_dev != named.st_dev) {
        ::close(fd);
        return Attempt::Replaced;
    }
    m_fd = fd;
    m_path = path;
    return Attempt::Locked;
}

void LockedFile::Wait(const Patience& patience)
{
    std::uniform_int_distribution<int> ms(patience.minWaitMs, patience.maxWaitMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms(m_random)));
}

LockedFile::Status LockedFile::Open(const std::filesystem::path& path, Mode mode)
{
    return Open(path, mode, Patience{kTries, kMinWaitMs, kMaxWaitMs});
}

LockedFile::Status LockedFile::Open(const std::filesystem::path& path, Mode mode, Patience patience, Access access)
{
    // A new opening starts without a cause: a missing file found before a create is no failure.
    Close();
    m_error = 0;
    m_waits = 0;
    for (int attempt = 0; attempt < patience.tries; ++attempt) {
        switch (TryOnce(path, mode, access)) {
        case Attempt::Locked:
            return Status::Ok;
        case Attempt::Missing:
            return Status::Missing;  // nothing to wait for
        case Attempt::Failed:
            return Status::IoError;
        case Attempt::Replaced:
            continue;  // the path names a newer file: open that one at once
        case Attempt::Busy:
            if (attempt + 1 < patience.tries) {
                Wait(patience);
                ++m_waits;
            }
            break;
        }
    }
    return Status::Busy;
}

LockedFile::Status LockedFile::CreateFresh(const std::filesystem::path& path)
{
    Close();
    m_error = 0;
    // unlink removes a link itself, never its target. A name planted again between the two calls
    // makes the exclusive create fail: nothing is written then.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        m_error = errno;
        return Status::IoError;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    m_readOnlyCause = 0;
    if (fd < 0) {
        m_error = errno;
        return Status::IoError;
    }
    m_fd = fd;
    m_path = path;
    return Status::Ok;
}

bool LockedFile::SetPermissions(std::filesystem::perms mode)
{
    if (m_fd < 0 || ::fchmod(m_fd, static_cast<mode_t>(mode) & 07777) != 0)
        return RecordError();
    return true;
}

std::optional<std::filesystem::perms> LockedFile::Permissions() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return static_cast<std::filesystem::perms>(st.st_mode & 07777);
}

bool LockedFile::RecordError()
{
    m_error = m_fd < 0 ? EBADF : errno;
    return false;
}

void LockedFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);  // releases the flock
    m_fd = -1;
}

std::optional<std::size_t> LockedFile::Read(void* data, std::size_t size)
{
    if (m_fd < 0)
        return std::nullopt;
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(m_fd, out + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RecordError();
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

bool LockedFile::Write(const void* data, std::size_t size)
{
    if (m_fd < 0)
        return false;
    if (m_readOnlyCause != 0) {
        m_error = m_readOnlyCause;
        return false;
    }
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, in + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return RecordError();
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::size_t> LockedFile::ReadAt(std::int64_t offset, void* data, std::size_t size)
{
    if (m_fd < 0 || offset < 0)
        return std::nullopt;
    auto* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, out + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RecordError();
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::optional<std::int64_t> LockedFile::Size() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

std::optional<std::int64_t> LockedFile::Position() const
{
    if (m_fd < 0)
        return std::nullopt;
    const off_t pos = ::lseek(m_fd, 0, SEEK_CUR);
    if (pos < 0)
        return std::nullopt;
    return static_cast<std::int64_t>(pos);
}

bool LockedFile::Seek(std::int64_t offset)
{
    return m_fd >= 0 && offset >= 0 && ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool LockedFile::Truncate()
{
    if (m_readOnlyCause != 0) {
        m_error = m_readOnlyCause;
        return false;
    }
    const auto pos = Position();
    if (!pos || ::ftruncate(m_fd, static_cast<off_t>(*pos)) != 0)
        return RecordError();
    return true;
}

bool LockedFile::Sync()
{
    if (m_fd < 0 || ::fsync(m_fd) != 0)
        return RecordError();
    return true;
}

std::optional<FileIdentity> LockedFile::Identity() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return std::nullopt;
    return IdentityFrom(st);
}

std::optional<FileIdentity> LockedFile::IdentityOf(const std::filesystem::path& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return IdentityFrom(st);
}
