#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>

// What names one file on disk: a path that still names the same inode, size and modification time
// names the same file content as when it was judged.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file held under an exclusive flock for the duration of one operation: the inter-process lock of
// the shared files. flock (not fcntl) locks exclude two opens inside one process as well.
// Move-only; closing (or destroying) releases the lock.
class LockedFile {
public:
    enum class Status { Ok, Missing, Busy, IoError };
    enum class Mode {
        Existing,        // a missing file is reported at once, nothing is created
        CreateIfMissing  // a missing file is created empty and locked
    };
    // Shared holders exclude only exclusive ones: for readers that must not meet a change half done.
    enum class Access { Exclusive, Shared };

    static constexpr int kTries = 100;
    static constexpr int kMinWaitMs = 10;
    static constexpr int kMaxWaitMs = 20;

    LockedFile();
    ~LockedFile();
    LockedFile(LockedFile&& other) noexcept;
    LockedFile& operator=(LockedFile&& other) noexcept;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;

    // How long an Open waits for another holder: tries, minWaitMs..maxWaitMs apart.
    struct Patience {
        int tries;
        int minWaitMs;
        int maxWaitMs;
    };

    // Opens for reading and writing (an existing file this user may only read: for reading, see
    // Writable) and takes the lock, trying kTries times kMinWaitMs..kMaxWaitMs
    // apart while another holder has it. After locking, the path must still name the locked inode
    // (a saver renames a new file over it); otherwise the open starts again.
    // A path that is a symbolic link (dangling or not) is refused with ELOOP: a shared file is read
    // and written only in the data folder itself, never through a link planted there.
    Status Open(const std::filesystem::path& path, Mode mode);
    Status Open(const std::filesystem::path& path, Mode mode, Patience patience, Access access = Access::Exclusive);
    // Makes a new file for writing without a lock: only for files written while the lock of the file
    // they belong to is held (the temporary of a save, a damaged copy, a kept tail). Whatever had the
    // name before (a stale file, a planted link) is removed, and the new file is made exclusively, so
    // nothing outside the folder is ever opened or truncated. Its mode is 0600 until SetPermissions.
    Status CreateFresh(const std::filesystem::path& path);
    // Gives the open file the permission bits of mode (through the handle, not the name).
    bool SetPermissions(std::filesystem::perms mode);
    void Close();
    // errno of the last call that failed (0 when none has): the cause to tell the user.
    int Error() const { return m_error; }
    // How often the last Open waited for another holder: 0 unless the file was locked.
    int Waits() const { return m_waits; }

    bool IsOpen() const { return m_fd >= 0; }
    // False for a file opened for reading only: its writes fail, Error() then the cause (EACCES, EROFS).
    bool Writable() const { return m_fd >= 0 && m_readOnlyCause == 0; }
    int ReadOnlyCause() const { return m_readOnlyCause; }
    const std::filesystem::path& Path() const { return m_path; }

    // Reads up to size bytes at the current position; fewer only at the end of the file.
    // nullopt on a read error or when no file is open.
    std::optional<std::size_t> Read(void* data, std::size_t size);
    // Reads at an offset without moving the position (one call: scans of large files use it).
    std::optional<std::size_t> ReadAt(std::int64_t offset, void* data, std::size_t size);
    bool Write(const void* data, std::size_t size);
    std::optional<std::int64_t> Size() const;
    std::optional<std::int64_t> Position() const;
    bool Seek(std::int64_t offset);
    bool Truncate();  // cuts the file at the current position
    bool Sync();
    std::optional<FileIdentity> Identity() const;
    std::optional<std::filesystem::perms> Permissions() const;
    // The file the path itself names (a link is not followed).
    static std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

private:
    enum class Attempt { Locked, Missing, Busy, Replaced, Failed };
    Attempt TryOnce(const std::filesystem::path& path, Mode mode, Access access);
    void Wait(const Patience& patience);
    bool RecordError();  // keeps errno as the cause; returns false

    int m_fd = -1;
    int m_error = 0;
    int m_waits = 0;
    int m_readOnlyCause = 0;  // why the file is open for reading only; 0 when writable
    std::filesystem::path m_path;
    // Each object draws its own waits: programs that start together do not retry in step.
    std::minstd_rand m_random;
};
