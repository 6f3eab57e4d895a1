#pragma once

#include "exchange/ArchiveImageIo.h"
#include "exchange/ArchiveStatus.h"
#include "exchange/AtomicSave.h"
#include "exchange/CArchiveKey.h"
#include "exchange/CNameMask.h"
#include "platform/ArchiveLock.h"
#include "platform/Cp1251.h"
#include "platform/DataFolder.h"
#include "platform/LockedFile.h"
#include "platform/Prompt.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

// A shared file <data folder>/<name>.sav holding many named images of one image type (record arrays
// or matrices) back to back, with no index. Every operation opens, locks and closes the file itself;
// the lock is held from a decision to the write it leads to, and a prompt never holds it. Every change
// takes the data folder's archive lock first (ArchiveLock), or runs under one its caller holds: a
// change of several archives as one (a method and its data) is never interleaved with another change.
// Changes never tear the archive: a rewrite builds <name>.sav.tmp beside it and renames it over the
// archive under the lock; appends are cut back when they fail. Only the lock holder writes that
// temporary, so one killed mid-rewrite is stale once anyone holds the lock again, and is removed then.
// A damaged tail (an interrupted append) is copied to <name>_bad.sav with the archive before it (the
// last kKeptTailBytes of whole images) and cut off by the next change; the damaged tail of the copy it
// replaces is kept in <name>_bad_<n>.tail (the last kKeptTails of them, at most kKeptTailBytes
// together). Copies and tails are made fresh with the archive's mode; the archive, the copy and the
// temporary are never opened through a symbolic link (an archive that is one is refused with ELOOP).
template <typename ImageT>
class CArchiveBase {
    using Io = ArchiveImageIo<ImageT>;

public:
    static constexpr std::size_t kNameLength = 31;  // stored titles and groups
    // Earlier damaged tails kept: enough to look back over a faulty writer's last failures, bounded
    // so that one failing again and again cannot fill the disk.
    static constexpr int kKeptTails = 10;
    static constexpr std::int64_t kKeptTailBytes = std::int64_t{64} << 20;
    // A header scan reads the file ahead in blocks of this size: large enough that a read's fixed cost
    // is small beside the bytes it brings, small enough to hold at any time.
    static constexpr std::int64_t kReadAhead = std::int64_t{1} << 20;

    CArchiveBase() = default;
    virtual ~CArchiveBase() = default;

    void SetName(std::string_view name) { m_name = std::string(name); }
    const std::string& GetName() const { return m_name; }
    // Empty when the name would leave the data folder.
    std::filesystem::path GetPath() const
    {
        return DataFolder::IsValidName(m_name) ? DataFolder::FileFor(m_name) : std::filesystem::path();
    }
    std::filesystem::path BadPath() const
    {
        const auto path = GetPath();
        return path.empty() ? path : path.parent_path() / (m_name + "_bad.sav");
    }
    // The one temporary of a rewrite, named as a record file names the temporary of its save.
    std::filesystem::path TemporaryPath() const
    {
        const auto path = GetPath();
        return path.empty() ? path : path.parent_path() / (m_name + ".sav.tmp");
    }
    // The kept damaged tails, oldest first.
    std::vector<std::filesystem::path> KeptTails() const;

    // Titles and groups are the same name when their first 31 bytes agree after the CP1251
    // upper-case fold (what was stored cut to 31 is found again by its full text).
    static bool IsSameName(std::string_view a, std::string_view b)
    {
        const auto upper = [](char c) { return Cp1251::ToUpper(c); };
        return std::ranges::equal(KeptPart(a), KeptPart(b), {}, upper, upper);
    }

    // Stores the image (the caller's object is not changed). Empty title or group store as "none".
    // bTitleOnly: every image of the title is replaced in place, after asking when bAskReplace.
    // Otherwise the image is appended unless one of the same title, group and stored time exists.
    // bStampTime: the image is stored with the current time. Ok also when it was stored already.
    ArchiveStatus Save(const ImageT& image, bool bAskReplace, bool bStampTime, bool bTitleOnly);
    // Every image of the title is replaced by the given image, stamped with the current time.
    ArchiveStatus Replace(std::string_view title, const ImageT& image);

    // The first image of the title in file order; the caller's image is unchanged unless Ok.
    ArchiveStatus Load(std::string_view title, ImageT& image) const
    {
        return Find(CArchiveKey{std::string(title), {}, 0}, image, false, false);
    }
    ArchiveStatus Find(const CArchiveKey& key, ImageT& image, bool bMatchGroup, bool bMatchTime) const;
    // Keys of the images in file order, filtered by time (only when both bounds are non-zero; both
    // bounds included) and by the title and group masks (each only when not empty).
    ArchiveStatus GetEntries(std::vector<CArchiveKey>& keys, std::int32_t timeFrom, std::int32_t timeTo,
                             std::string_view titleMask, std::string_view groupMask) const;

    ArchiveStatus Delete(const std::vector<std::string>& titles);
    ArchiveStatus DeleteKeys(const std::vector<CArchiveKey>& keys, bool bMatchTime);

    // The same changes for a caller that holds the archive lock across several archives: they ask
    // nothing, since no one holds the lock while the user thinks (a replace is asked before taking it).
    // A lock that is not held, or held shared, is refused with ENOLCK.
    // A store that lands in several archives or in none (a method and its data), under the held lock:
    // Prepare writes the image (title-only, stamped with the current time) into the archive's temporary
    // when it replaces stored ones, or appends it; once every archive is prepared, Commit puts the
    // temporaries in place, and after a failure Abandon takes every prepared change back.
    class Pending {
        friend class CArchiveBase;
        LockedFile m_file;
        bool m_created = false;
        bool m_rewritten = false;
        std::int64_t m_appendedAt = -1;
    };
    ArchiveStatus Prepare(const ImageT& image, const ArchiveLock& held, Pending& pending);
    ArchiveStatus Commit(Pending& pending);
    void Abandon(Pending& pending);

    // Takes the data folder's archive lock for such a change, with this archive's status and cause
    // when it cannot (NotFound: there is no data folder).
    ArchiveStatus TakeLock(ArchiveLock& lock) const;
    ArchiveStatus Save(const ImageT& image, bool bStampTime, bool bTitleOnly, const ArchiveLock& held);
    ArchiveStatus Delete(const std::vector<std::string>& titles, const ArchiveLock& held);
    ArchiveStatus DeleteKeys(const std::vector<CArchiveKey>& keys, bool bMatchTime, const ArchiveLock& held);
    ArchiveStatus MoveToGroup(std::string_view title, std::string_view group, std::string_view newGroup);
    ArchiveStatus Exists(std::string_view title, std::string_view group) const;
    // images[i] receives the image matching keys[i] by title and time; unmatched entries are default.
    ArchiveStatus FindAll(const std::vector<CArchiveKey>& keys, std::vector<ImageT>& images) const;
    // Empties the archive under its lock.
    ArchiveStatus DeleteAll();

    // Each image replaces the stored ones of its title and group and is stored with its own time, in
    // every archive given or in none: all are held from the first write to the last rename, and a
    // failure in any leaves each as it was. failed names the archive that failed.
    struct Stored {
        ArchiveStatus status = ArchiveStatus::Ok;
        const CArchiveBase* failed = nullptr;
    };
    static Stored StoreInAll(const std::vector<CArchiveBase*>& archives, const std::vector<ImageT>& images);

    // The system's cause (errno) of the last operation that failed with an I/O error; 0 otherwise.
    // ELOOP: the archive is a symbolic link and was refused.
    int LastError() const { return m_lastError; }
    // After a rewrite refused for lack of room (ENOSPC): the free room it needed (a whole copy).
    std::int64_t RoomNeeded() const { return m_roomNeeded; }
    // After a read: the archive ends in bytes that are no whole image (a torn append, a damaged or
    // foreign file), so what was looked for may lie beyond what could be read. The images before
    // them were read; the next change keeps the bytes in BadPath() before cutting them off.
    bool Damaged() const { return m_damaged; }

private:
    struct ScanEnd {
        IoStatus status = IoStatus::Ok;  // Ok or IoError
        std::int64_t wholeEnd = 0;        // where the last whole image ends
        bool damaged = false;             // bytes after wholeEnd are not a whole image
    };
    enum class Verdict { Keep, Drop, Write };

    // The part of a name that a header keeps.
    static std::string_view KeptPart(std::string_view name)
    {
        name = name.substr(0, name.find('\0'));
        return name.substr(0, kNameLength);
    }
    static std::string Folded(std::string_view name) { return Cp1251::ToUpper(KeptPart(name)); }
    static std::int32_t Now() { return static_cast<std::int32_t>(std::time(nullptr)); }

    ArchiveStatus Lock(LockedFile& file, LockedFile::Mode mode) const;
    ArchiveStatus CheckHeld(const ArchiveLock& held) const
    {
        m_lastError = 0;
        m_roomNeeded = 0;
        return held.AllowsChanges() ? ArchiveStatus::Ok : Failed(ENOLCK);
    }
    // Runs change() under the archive lock, taken here.
    template <typename Change>
    ArchiveStatus Exclusive(Change change)
    {
        ArchiveLock lock;
        const ArchiveStatus taken = TakeLock(lock);
        return taken == ArchiveStatus::Ok ? change(lock) : taken;
    }
    // The image as stored: "none" for an empty title or group, stamped with the current time.
    static ImageT Prepared(const ImageT& image, bool bStampTime);
    // Stores a prepared image under the held archive lock. With mayAsk, an image that would replace
    // stored ones is not stored: Declined, and question holds what to ask.
    ArchiveStatus Store(const ImageT& copy, bool bTitleOnly, bool mayAsk, std::string& question);
    template <typename Visit>
    ScanEnd Scan(LockedFile& file, Visit visit) const;
    template <typename Visit>
    ScanEnd ScanHeaders(LockedFile& file, Visit visit) const;
    IoStatus ReadImageAt(LockedFile& file, std::int64_t offset, ImageT& image) const;
    template <typename Match>
    ArchiveStatus FindFirst(Match match, ImageT& image) const;
    template <typename Decide>
    // bPlace false: the new archive is left in the temporary, for the caller to put in place.
    ArchiveStatus RewriteLocked(LockedFile& file, Decide decide, bool& bChanged, bool bPlace = true);
    // appendedAt: where the image begins (the archive's end before it).
    ArchiveStatus AppendLocked(LockedFile& file, const ImageT& image, const ScanEnd& scan,
                               std::int64_t* appendedAt = nullptr);
    ArchiveStatus ReplaceLocked(LockedFile& file, std::string_view title, ImageT image, bool bPlace = true);
    bool SetAsideDamaged(LockedFile& file, std::int64_t wholeEnd) const;
    std::int64_t CopyStart(LockedFile& file, std::int64_t wholeEnd, std::int64_t size) const;
    void KeepDamagedTail(const std::filesystem::path& copy, std::optional<std::filesystem::perms> mode) const;
    static bool CopyRange(LockedFile& from, std::int64_t offset, std::int64_t length, LockedFile& to);
    std::vector<std::pair<std::int64_t, std::filesystem::path>> Tails() const;
    IoResult WriteStored(LockedFile& file, const std::vector<ImageT>& images);
    ArchiveStatus Failed(int error) const
    {
        m_lastError = error ? error : EIO;
        return ArchiveStatus::IoError;
    }
    ArchiveStatus RewriteFailed(LockedFile& file, int error) const
    {
        if (error == ENOSPC || error == EDQUOT)
            m_roomNeeded = file.Size().value_or(0);
        return Failed(error);
    }

    std::string m_name = "untitled";
    mutable int m_lastError = 0;
    mutable std::int64_t m_roomNeeded = 0;
    mutable bool m_damaged = false;
};

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::TakeLock(ArchiveLock& lock) const
{
    m_lastError = 0;
    m_roomNeeded = 0;
    if (GetPath().empty())
        return Failed(EINVAL);
    switch (lock.Take()) {
    case LockedFile::Status::Ok: return ArchiveStatus::Ok;
    case LockedFile::Status::Busy: return ArchiveStatus::Busy;
    case LockedFile::Status::Missing:
    case LockedFile::Status::IoError: break;
    }
    // No data folder holds no archive either: what a missing archive answers.
    return lock.Error() == ENOENT ? ArchiveStatus::NotFound : Failed(lock.Error());
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Lock(LockedFile& file, LockedFile::Mode mode) const
{
    m_lastError = 0;
    m_roomNeeded = 0;
    m_damaged = false;
    const auto path = GetPath();
    if (path.empty())
        return Failed(EINVAL);
    switch (file.Open(path, mode)) {
    case LockedFile::Status::Ok: {
        // Whoever writes the temporary holds this lock until it is renamed: one found now was left by
        // a rewrite that died.
        std::error_code ec;
        std::filesystem::remove(TemporaryPath(), ec);
        return ArchiveStatus::Ok;
    }
    case LockedFile::Status::Missing: return ArchiveStatus::NotFound;
    case LockedFile::Status::Busy: return ArchiveStatus::Busy;
    case LockedFile::Status::IoError: break;
    }
    return Failed(file.Error());
}

// Reads the images whole from the start, through the image type's reader; visit(image) returns
// false to stop.
template <typename ImageT>
template <typename Visit>
typename CArchiveBase<ImageT>::ScanEnd CArchiveBase<ImageT>::Scan(LockedFile& file, Visit visit) const
{
    ScanEnd end;
    if (!file.Seek(0)) {
        end.status = IoStatus::IoError;
        return end;
    }
    for (;;) {
        ImageT image;
        IoStatus status = image.ReadHeader(file);
        if (status == IoStatus::Empty)
            return end;  // the file ends right after the last whole image
        if (status == IoStatus::Ok)
            status = Io::ReadBody(image, file);
        if (status == IoStatus::IoError) {
            end.status = IoStatus::IoError;
            return end;
        }
        if (status != IoStatus::Ok) {
            // A refused header, or a header whose record block is missing or cut: an interrupted
            // append. The whole images before it stand.
            end.damaged = true;
            return end;
        }
        const auto position = file.Position();
        if (!position) {
            end.status = IoStatus::IoError;
            return end;
        }
        end.wholeEnd = *position;
        if (!visit(image))
            return end;
    }
}

// Reads only the headers, reading ahead kReadAhead bytes at a time: the headers of small images come
// many to a read, and a record block longer than what is left of a read is passed over by starting the
// next read at the next header, so a listing reads the file at most once, sequentially, and holds one
// block. visit(header) or visit(header, offset) gets each image's header (a header shorter than the
// image type's keeps that type's defaults after its own bytes) and where the image starts in the file;
// nothing else of the image is parsed.
template <typename ImageT>
template <typename Visit>
typename CArchiveBase<ImageT>::ScanEnd CArchiveBase<ImageT>::ScanHeaders(LockedFile& file, Visit visit) const
{
    constexpr std::int64_t kPrefix = 4 * Io::kPrefixInts;
    ScanEnd end;
    const auto fileSize = file.Size();
    if (!fileSize) {
        end.status = IoStatus::IoError;
        return end;
    }
    const CFileArrayHeader defaults = ImageT().Header();
    std::unique_ptr<unsigned char[]> buffer;
    std::int64_t bufferSize = 0;
    std::int64_t bufferStart = 0;
    std::int64_t bufferLength = 0;
    bool readFailed = false;
    // Bytes offset..offset+n of the file, or nullptr past its end or when the read fails.
    auto fetch = [&](std::int64_t offset, std::int64_t n) -> const unsigned char* {
        if (offset + n > *fileSize)
            return nullptr;
        if (offset < bufferStart || offset + n > bufferStart + bufferLength) {
            const std::int64_t want = std::min(std::max(kReadAhead, n), *fileSize - offset);
            if (bufferSize < want) {
                buffer = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(want));
                bufferSize = want;
            }
            const auto got = file.ReadAt(offset, buffer.get(), static_cast<std::size_t>(want));
            bufferStart = offset;
            bufferLength = got ? static_cast<std::int64_t>(*got) : 0;
            readFailed = !got;
            if (bufferLength < n)
                return nullptr;
        }
        return buffer.get() + (offset - bufferStart);
    };
    // A read that failed is the disk's fault; bytes missing at the end are an interrupted append.
    auto stop = [&] {
        if (readFailed)
            end.status = IoStatus::IoError;
        else
            end.damaged = true;
        return end;
    };
    std::int64_t offset = 0;
    while (offset < *fileSize) {
        std::int32_t length = 0;
        const unsigned char* p = fetch(offset, 4);
        if (!p)
            return stop();
        std::memcpy(&length, p, 4);
        if (length < Io::kMinHeaderLength || length > static_cast<std::int32_t>(sizeof(CFileArrayHeader))) {
            end.damaged = true;
            return end;
        }
        p = fetch(offset + 4, length + kPrefix);
        if (!p)
            return stop();
        CFileArrayHeader header = defaults;
        std::memcpy(&header, p, static_cast<std::size_t>(length));
        std::int32_t prefix[Io::kPrefixInts] = {};
        std::memcpy(prefix, p + length, sizeof prefix);
        if (length < static_cast<std::int32_t>(sizeof(CFileArrayHeader))) {
            // As the image's reader judges a short header (the listing and the load agree).
            std::int32_t wordAfterWhole = 0;
            if (const unsigned char* w = fetch(offset + 4 + static_cast<std::int64_t>(sizeof(CFileArrayHeader)), 4))
                std::memcpy(&wordAfterWhole, w, 4);
            if (CFileArrayHeader::LengthIsDamaged(length, prefix[0], wordAfterWhole)) {
                end.damaged = true;
                return end;
            }
        }
        const std::int64_t next = offset + 4 + length + kPrefix;
        std::int64_t body = 0;
        if (!Io::BodyBytes(prefix, body) || body > *fileSize - next) {
            end.damaged = true;
            return end;
        }
        const std::int64_t start = offset;
        offset = next + body;
        end.wholeEnd = offset;
        bool more;
        if constexpr (std::is_invocable_v<Visit, const CFileArrayHeader&, std::int64_t>)
            more = visit(header, start);
        else
            more = visit(header);
        if (!more)
            return end;
    }
    return end;
}

// Reads the image that the header scan found at offset, header and records.
template <typename ImageT>
IoStatus CArchiveBase<ImageT>::ReadImageAt(LockedFile& file, std::int64_t offset, ImageT& image) const
{
    if (!file.Seek(offset))
        return IoStatus::IoError;
    IoStatus status = image.ReadHeader(file);
    if (status == IoStatus::Ok)
        status = Io::ReadBody(image, file);
    // The scan found the image whole under the lock now held: only a failing disk makes it unreadable.
    return status == IoStatus::Ok ? status : IoStatus::IoError;
}

// The first image in file order that match(header) accepts, found by its header and then read whole.
template <typename ImageT>
template <typename Match>
ArchiveStatus CArchiveBase<ImageT>::FindFirst(Match match, ImageT& image) const
{
    LockedFile file;
    const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
    if (locked != ArchiveStatus::Ok)
        return locked;
    std::int64_t found = -1;
    const ScanEnd end = ScanHeaders(file, [&](const CFileArrayHeader& stored, std::int64_t offset) {
        if (!match(stored))
            return true;
        found = offset;
        return false;
    });
    m_damaged = end.damaged;
    if (found < 0)
        return end.status == IoStatus::Ok ? ArchiveStatus::NotFound : Failed(file.Error());
    ImageT stored;
    if (ReadImageAt(file, found, stored) != IoStatus::Ok)
        return Failed(file.Error());
    image = stored;  // header and records; the caller's name and path stay
    return ArchiveStatus::Ok;
}

template <typename ImageT>
bool CArchiveBase<ImageT>::SetAsideDamaged(LockedFile& file, std::int64_t wholeEnd) const
{
    // A copy, not a move: the whole images stay in the archive; the damaged bytes are kept for
    // whoever wants to look at them. The copy this one replaces differs from it only in its tail.
    const auto bad = BadPath();
    const auto mode = file.Permissions();
    KeepDamagedTail(bad, mode);
    const auto size = file.Size();
    if (!size) {
        Failed(file.Error());
        return false;
    }
    // Copied from the held archive, not by name: the archive's lock covers exactly these bytes.
    const std::int64_t start = CopyStart(file, wholeEnd, *size);
    LockedFile out;
    if (out.CreateFresh(bad) != LockedFile::Status::Ok) {
        Failed(out.Error());
        return false;
    }
    if (mode)
        out.SetPermissions(*mode);
    if (CopyRange(file, start, std::min(*size - start, kKeptTailBytes), out) && out.Sync())
        return true;
    Failed(out.Error() ? out.Error() : file.Error());
    out.Close();
    std::error_code ec;
    std::filesystem::remove(bad, ec);
    return false;
}

// Where the damaged copy starts: the whole archive while it fits the tails' budget, else the first
// image from which the rest fits (the copy still reads as an archive), else the damaged tail itself.
template <typename ImageT>
std::int64_t CArchiveBase<ImageT>::CopyStart(LockedFile& file, std::int64_t wholeEnd, std::int64_t size) const
{
    if (size <= kKeptTailBytes)
        return 0;
    std::int64_t start = wholeEnd;
    ScanHeaders(file, [&](const CFileArrayHeader&, std::int64_t offset) {
        if (size - offset > kKeptTailBytes)
            return true;
        start = offset;
        return false;
    });
    return start;
}

template <typename ImageT>
bool CArchiveBase<ImageT>::CopyRange(LockedFile& from, std::int64_t offset, std::int64_t length, LockedFile& to)
{
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(length, 1, 1 << 20)));
    for (std::int64_t done = 0; done < length;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - done, static_cast<std::int64_t>(buffer.size())));
        const auto got = from.ReadAt(offset + done, buffer.data(), want);
        if (!got || *got != want || !to.Write(buffer.data(), want))
            return false;
        done += static_cast<std::int64_t>(want);
    }
    return true;
}

// The kept tails by their number (which grows with each one kept).
template <typename ImageT>
std::vector<std::pair<std::int64_t, std::filesystem::path>> CArchiveBase<ImageT>::Tails() const
{
    std::vector<std::pair<std::int64_t, std::filesystem::path>> tails;
    const auto path = GetPath();
    if (path.empty())
        return tails;
    const std::string prefix = m_name + "_bad_", suffix = ".tail";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path.parent_path(), ec), last; !ec && it != last; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_regular_file(kind) || it->is_symlink(kind))
            continue;  // a link planted under a tail's name is neither counted nor read
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix))
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        tails.emplace_back(std::stoll(digits), it->path());
    }
    std::sort(tails.begin(), tails.end());
    return tails;
}

template <typename ImageT>
std::vector<std::filesystem::path> CArchiveBase<ImageT>::KeptTails() const
{
    std::vector<std::filesystem::path> paths;
    for (auto& tail : Tails())
        paths.push_back(std::move(tail.second));
    return paths;
}

// Keeps the bytes after the last whole image of an earlier damaged copy (not the copy: its whole
// images are still in the archive), then drops the oldest tails beyond the bounds.
template <typename ImageT>
void CArchiveBase<ImageT>::KeepDamagedTail(const std::filesystem::path& copy,
                                           std::optional<std::filesystem::perms> mode) const
{
    LockedFile old;
    if (old.Open(copy, LockedFile::Mode::Existing) != LockedFile::Status::Ok)
        return;  // no copy yet, or a link under its name: nothing of it is read
    const ScanEnd end = ScanHeaders(old, [](const CFileArrayHeader&) { return true; });
    const auto size = old.Size();
    if (end.status != IoStatus::Ok || !end.damaged || !size || *size <= end.wholeEnd)
        return;
    auto tails = Tails();
    const std::int64_t number = tails.empty() ? 1 : tails.back().first + 1;
    const auto target = GetPath().parent_path() / (m_name + "_bad_" + std::to_string(number) + ".tail");
    LockedFile out;
    if (out.CreateFresh(target) != LockedFile::Status::Ok)
        return;
    // The tail keeps the archive's access, as the copy does (not the umask's).
    if (mode)
        out.SetPermissions(*mode);
    // A tail longer than the bound is kept from its start, where the torn image begins.
    const std::int64_t length = std::min(*size - end.wholeEnd, kKeptTailBytes);
    const bool written = CopyRange(old, end.wholeEnd, length, out);
    out.Close();
    std::error_code ec;
    if (!written) {
        std::filesystem::remove(target, ec);
        return;
    }
    tails.emplace_back(number, target);
    // Newest first: keep while both bounds hold.
    std::int64_t kept = 0;
    int count = 0;
    for (auto it = tails.rbegin(); it != tails.rend(); ++it) {
        const auto bytes = std::filesystem::file_size(it->second, ec);
        kept += ec ? 0 : static_cast<std::int64_t>(bytes);
        if (++count > kKeptTails || (count > 1 && kept > kKeptTailBytes))
            std::filesystem::remove(it->second, ec);
    }
}

template <typename ImageT>
template <typename Decide>
ArchiveStatus CArchiveBase<ImageT>::RewriteLocked(LockedFile& file, Decide decide, bool& bChanged, bool bPlace)
{
    bChanged = false;
    const auto run = bPlace ? &AtomicSave::RunHeld : &AtomicSave::WriteTemporary;
    const IoResult result = run(GetPath(), TemporaryPath(), [&](LockedFile& out) {
        bool written = true;
        const ScanEnd end = Scan(file, [&](ImageT& image) {
            ImageT replacement;
            const Verdict verdict = decide(image, replacement);
            if (verdict != Verdict::Keep)
                bChanged = true;
            const ImageT* toWrite =
                verdict == Verdict::Keep ? &image : verdict == Verdict::Write ? &replacement : nullptr;
            if (toWrite)
                written = toWrite->WriteHeader(out) && Io::WriteBody(*toWrite, out);
            return written;
        });
        // The damaged bytes are set aside before the rename drops them from the archive.
        return written && end.status == IoStatus::Ok && (!end.damaged || SetAsideDamaged(file, end.wholeEnd));
    });
    if (result.status != IoStatus::Ok) {
        bChanged = false;
        // A failed read of the archive leaves its cause on the archive's handle, not the temporary.
        return RewriteFailed(file, m_lastError ? m_lastError : file.Error() ? file.Error() : result.error);
    }
    return ArchiveStatus::Ok;
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::AppendLocked(LockedFile& file, const ImageT& image, const ScanEnd& scan,
                                                  std::int64_t* appendedAt)
{
    if (scan.status != IoStatus::Ok)
        return Failed(file.Error());
    if (scan.damaged) {
        // That append never reported success: keep a copy of the bytes, then cut them off.
        if (!SetAsideDamaged(file, scan.wholeEnd))
            return ArchiveStatus::IoError;
        if (!file.Seek(scan.wholeEnd) || !file.Truncate())
            return Failed(file.Error());
    }
    const auto oldSize = file.Size();
    if (!oldSize || !file.Seek(*oldSize))
        return Failed(file.Error());
    if (image.WriteHeader(file) && Io::WriteBody(image, file) && file.Sync()) {
        if (appendedAt)
            *appendedAt = *oldSize;
        return ArchiveStatus::Ok;
    }
    const int error = file.Error();
    // Leave no part of a failed append behind.
    if (file.Seek(*oldSize))
        file.Truncate();
    file.Sync();
    return Failed(error);
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::ReplaceLocked(LockedFile& file, std::string_view title, ImageT image, bool bPlace)
{
    bool replaced = false;
    const ArchiveStatus status = RewriteLocked(
        file,
        [&](const ImageT& stored, ImageT& replacement) {
            if (!IsSameName(stored.GetTitle(), title))
                return Verdict::Keep;
            replacement = image;
            replacement.Header().m_time = Now();
            return Verdict::Write;
        },
        replaced, bPlace);
    if (status != ArchiveStatus::Ok)
        return status;
    return replaced ? ArchiveStatus::Ok : ArchiveStatus::NotFound;
}

template <typename ImageT>
ImageT CArchiveBase<ImageT>::Prepared(const ImageT& image, bool bStampTime)
{
    ImageT copy = image;
    if (copy.GetTitle().empty())
        copy.SetTitle("none");
    if (copy.GetGroup().empty())
        copy.SetGroup("none");
    // The time to be stored: a stamped save of a fetched-and-changed image is a new image.
    if (bStampTime)
        copy.Header().m_time = Now();
    return copy;
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Store(const ImageT& copy, bool bTitleOnly, bool mayAsk, std::string& question)
{
    const std::string title = copy.GetTitle();
    const std::string group = copy.GetGroup();
    const std::int32_t time = copy.GetTime();
    LockedFile file;
    const ArchiveStatus locked = Lock(file, LockedFile::Mode::CreateIfMissing);
    if (locked != ArchiveStatus::Ok)
        return locked == ArchiveStatus::NotFound ? Failed(ENOENT) : locked;
    bool found = false, identical = false;
    std::string storedTitle;
    const ScanEnd scan = ScanHeaders(file, [&](const CFileArrayHeader& stored) {
        if (found || identical || !IsSameName(stored.TitleView(), title))
            return true;
        if (bTitleOnly) {
            found = true;
            storedTitle = stored.GetTitle();
        } else if (IsSameName(stored.GroupView(), group) && stored.GetTime() == time) {
            identical = true;
        }
        return true;
    });
    if (scan.status != IoStatus::Ok)
        return Failed(file.Error());
    if (identical)
        return ArchiveStatus::Ok;
    if (!found)
        return AppendLocked(file, copy, scan);
    if (mayAsk) {
        question = "'" + Cp1251::ToUtf8(storedTitle) + "' существует. Заменить?";
        return ArchiveStatus::Declined;
    }
    const ArchiveStatus replaced = ReplaceLocked(file, title, copy);
    return replaced == ArchiveStatus::NotFound ? ArchiveStatus::IoError : replaced;
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Save(const ImageT& image, bool bAskReplace, bool bStampTime, bool bTitleOnly)
{
    const ImageT copy = Prepared(image, bStampTime);
    bool asked = false;
    for (;;) {
        std::string question;
        // The locks are let go before asking: never hold the archives while the user thinks.
        const ArchiveStatus status = Exclusive(
            [&](const ArchiveLock&) { return Store(copy, bTitleOnly, bAskReplace && !asked, question); });
        if (status == ArchiveStatus::NotFound)
            return Failed(ENOENT);
        if (status != ArchiveStatus::Declined || question.empty())
            return status;
        if (!Prompt::Ask(question))
            return ArchiveStatus::Declined;
        asked = true;  // list again: the archive may have changed meanwhile
    }
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Save(const ImageT& image, bool bStampTime, bool bTitleOnly, const ArchiveLock& held)
{
    if (const ArchiveStatus checked = CheckHeld(held); checked != ArchiveStatus::Ok)
        return checked;
    std::string question;
    return Store(Prepared(image, bStampTime), bTitleOnly, false, question);
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Prepare(const ImageT& image, const ArchiveLock& held, Pending& pending)
{
    if (const ArchiveStatus checked = CheckHeld(held); checked != ArchiveStatus::Ok)
        return checked;
    const ImageT copy = Prepared(image, true);
    const std::string title = copy.GetTitle();
    ArchiveStatus locked = Lock(pending.m_file, LockedFile::Mode::Existing);
    if (locked == ArchiveStatus::NotFound) {
        locked = Lock(pending.m_file, LockedFile::Mode::CreateIfMissing);
        pending.m_created = locked == ArchiveStatus::Ok;
    }
    if (locked != ArchiveStatus::Ok)
        return locked == ArchiveStatus::NotFound ? Failed(ENOENT) : locked;
    bool found = false;
    const ScanEnd scan = ScanHeaders(pending.m_file, [&](const CFileArrayHeader& stored) {
        found = IsSameName(stored.TitleView(), title);
        return !found;
    });
    if (scan.status != IoStatus::Ok)
        return Failed(pending.m_file.Error());
    if (!found)
        return AppendLocked(pending.m_file, copy, scan, &pending.m_appendedAt);
    const ArchiveStatus replaced = ReplaceLocked(pending.m_file, title, copy, false);
    pending.m_rewritten = replaced == ArchiveStatus::Ok;
    return replaced == ArchiveStatus::NotFound ? ArchiveStatus::IoError : replaced;
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Commit(Pending& pending)
{
    if (pending.m_rewritten) {
        const IoResult placed = AtomicSave::PutInPlace(TemporaryPath(), GetPath());
        pending.m_rewritten = false;
        if (placed.status != IoStatus::Ok) {
            pending.m_file.Close();
            return Failed(placed.error);
        }
    }
    pending.m_appendedAt = -1;
    pending.m_created = false;
    pending.m_file.Close();
    return ArchiveStatus::Ok;
}

template <typename ImageT>
void CArchiveBase<ImageT>::Abandon(Pending& pending)
{
    std::error_code ec;
    if (pending.m_rewritten)
        std::filesystem::remove(TemporaryPath(), ec);
    if (pending.m_appendedAt >= 0 && pending.m_file.Seek(pending.m_appendedAt) && pending.m_file.Truncate())
        pending.m_file.Sync();
    // Made by this store and still empty: gone as if never made.
    if (pending.m_created && pending.m_file.Size().value_or(1) == 0)
        std::filesystem::remove(GetPath(), ec);
    pending = Pending{};
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Replace(std::string_view title, const ImageT& image)
{
    return Exclusive([&](const ArchiveLock&) {
        LockedFile file;
        const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
        return locked == ArchiveStatus::Ok ? ReplaceLocked(file, title, image) : locked;
    });
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Find(const CArchiveKey& key, ImageT& image, bool bMatchGroup,
                                         bool bMatchTime) const
{
    return FindFirst(
        [&](const CFileArrayHeader& stored) {
            return IsSameName(stored.TitleView(), key.m_strTitle)
                && (!bMatchGroup || IsSameName(stored.GroupView(), key.m_strGroup))
                && (!bMatchTime || stored.GetTime() == key.m_nTime);
        },
        image);
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::GetEntries(std::vector<CArchiveKey>& keys, std::int32_t timeFrom,
                                               std::int32_t timeTo, std::string_view titleMask,
                                               std::string_view groupMask) const
{
    keys.clear();
    const bool byTime = timeFrom != 0 && timeTo != 0;
    const CNameMask titles(titleMask), groups(groupMask);
    LockedFile file;
    const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
    if (locked != ArchiveStatus::Ok)
        return locked == ArchiveStatus::NotFound ? ArchiveStatus::Ok : locked;
    // The images of one archive are mostly of one size: room for as many keys as the file holds at the
    // first image's size is made once instead of grown through copies, never more than the file could
    // hold at the smallest image with a whole header.
    const std::int64_t fileSize = file.Size().value_or(0);
    constexpr std::int64_t kSmallestImage = 4 + sizeof(CFileArrayHeader) + 4 * Io::kPrefixInts;
    bool sized = false;
    const ScanEnd end = ScanHeaders(file, [&](const CFileArrayHeader& stored, std::int64_t offset) {
        if (!sized && offset > 0) {
            keys.reserve(static_cast<std::size_t>(fileSize / std::max(offset, kSmallestImage)));
            sized = true;
        }
        const std::int32_t time = stored.GetTime();
        if (byTime && (time < timeFrom || time > timeTo))
            return true;
        if (!titleMask.empty() && !titles.Match(stored.TitleView()))
            return true;
        if (!groupMask.empty() && !groups.Match(stored.GroupView()))
            return true;
        keys.push_back(CArchiveKey{stored.GetTitle(), stored.GetGroup(), time});
        return true;
    });
    // A filter that showed few keeps no room for the rest.
    if (keys.size() < keys.capacity() / 2)
        keys.shrink_to_fit();
    m_damaged = end.damaged;
    return end.status == IoStatus::Ok ? ArchiveStatus::Ok : Failed(file.Error());
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Delete(const std::vector<std::string>& titles)
{
    return Exclusive([&](const ArchiveLock& lock) { return Delete(titles, lock); });
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Delete(const std::vector<std::string>& titles, const ArchiveLock& held)
{
    if (titles.empty())
        return ArchiveStatus::NotFound;
    std::vector<CArchiveKey> keys;
    for (const auto& title : titles)
        keys.push_back(CArchiveKey{title, {}, 0});
    return DeleteKeys(keys, false, held);
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::DeleteKeys(const std::vector<CArchiveKey>& keys, bool bMatchTime)
{
    return Exclusive([&](const ArchiveLock& lock) { return DeleteKeys(keys, bMatchTime, lock); });
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::DeleteKeys(const std::vector<CArchiveKey>& keys, bool bMatchTime,
                                               const ArchiveLock& held)
{
    if (const ArchiveStatus checked = CheckHeld(held); checked != ArchiveStatus::Ok)
        return checked;
    LockedFile file;
    const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
    if (locked != ArchiveStatus::Ok)
        return locked;
    bool removed = false;
    const ArchiveStatus status = RewriteLocked(
        file,
        [&](const ImageT& stored, ImageT&) {
            for (const CArchiveKey& key : keys) {
                if (!IsSameName(key.m_strTitle, stored.GetTitle()))
                    continue;
                if (!bMatchTime || (key.m_nTime == stored.GetTime() && IsSameName(key.m_strGroup, stored.GetGroup())))
                    return Verdict::Drop;
            }
            return Verdict::Keep;
        },
        removed);
    if (status != ArchiveStatus::Ok)
        return status;
    return removed ? ArchiveStatus::Ok : ArchiveStatus::NotFound;
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::MoveToGroup(std::string_view title, std::string_view group,
                                                std::string_view newGroup)
{
    return Exclusive([&](const ArchiveLock&) {
        LockedFile file;
        const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
        if (locked != ArchiveStatus::Ok)
            return locked;
        // With nothing to move, nothing in the new group is removed either.
        bool present = false;
        const ScanEnd scan = ScanHeaders(file, [&](const CFileArrayHeader& stored) {
            present = IsSameName(stored.TitleView(), title) && IsSameName(stored.GroupView(), group);
            return !present;
        });
        if (scan.status != IoStatus::Ok)
            return Failed(file.Error());
        if (!present)
            return ArchiveStatus::NotFound;
        bool changed = false;
        return RewriteLocked(
            file,
            [&](const ImageT& stored, ImageT& replacement) {
                if (!IsSameName(stored.GetTitle(), title))
                    return Verdict::Keep;
                if (IsSameName(stored.GetGroup(), group)) {
                    replacement = stored;
                    replacement.SetGroup(newGroup);
                    return Verdict::Write;
                }
                return IsSameName(stored.GetGroup(), newGroup) ? Verdict::Drop : Verdict::Keep;
            },
            changed);
    });
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Exists(std::string_view title, std::string_view group) const
{
    LockedFile file;
    const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
    if (locked != ArchiveStatus::Ok)
        return locked;
    bool found = false;
    const ScanEnd end = ScanHeaders(file, [&](const CFileArrayHeader& stored) {
        found = IsSameName(stored.TitleView(), title) && IsSameName(stored.GroupView(), group);
        return !found;
    });
    if (found)
        return ArchiveStatus::Ok;
    m_damaged = end.damaged;
    return end.status == IoStatus::Ok ? ArchiveStatus::NotFound : Failed(file.Error());
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::FindAll(const std::vector<CArchiveKey>& keys, std::vector<ImageT>& images) const
{
    images.clear();
    images.resize(keys.size());
    LockedFile file;
    const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
    if (locked != ArchiveStatus::Ok)
        return locked == ArchiveStatus::NotFound ? ArchiveStatus::Ok : locked;
    // Each key takes the last matching image before the first damage; only those are read whole.
    std::vector<std::int64_t> offsets(keys.size(), -1);
    const ScanEnd end = ScanHeaders(file, [&](const CFileArrayHeader& stored, std::int64_t offset) {
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (keys[k].m_nTime == stored.GetTime() && IsSameName(keys[k].m_strTitle, stored.TitleView())) {
                offsets[k] = offset;
                break;
            }
        }
        return true;
    });
    m_damaged = end.damaged;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (offsets[k] < 0)
            continue;
        ImageT stored;
        if (ReadImageAt(file, offsets[k], stored) != IoStatus::Ok)
            return Failed(file.Error());
        images[k] = stored;
    }
    return end.status == IoStatus::Ok ? ArchiveStatus::Ok : Failed(file.Error());
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::DeleteAll()
{
    const ArchiveStatus emptied = Exclusive([&](const ArchiveLock&) {
        LockedFile file;
        const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
        if (locked == ArchiveStatus::NotFound)
            return ArchiveStatus::Ok;
        if (locked != ArchiveStatus::Ok)
            return locked;
        // Emptied under the lock: a program that opened the old file cannot bring the content back.
        if (!file.Seek(0) || !file.Truncate() || !file.Sync())
            return Failed(file.Error());
        return ArchiveStatus::Ok;
    });
    return emptied == ArchiveStatus::NotFound ? ArchiveStatus::Ok : emptied;
}

// The new image of the archive: every stored image whose title and group no incoming image has, then
// the incoming images. The damaged bytes of an interrupted append are set aside first, as a rewrite does.
template <typename ImageT>
IoResult CArchiveBase<ImageT>::WriteStored(LockedFile& file, const std::vector<ImageT>& images)
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (const ImageT& image : images)
        keys.emplace_back(Folded(image.GetTitle()), Folded(image.GetGroup()));
    const IoResult result = AtomicSave::WriteTemporary(GetPath(), TemporaryPath(), [&](LockedFile& out) {
        bool written = true;
        const ScanEnd end = Scan(file, [&](ImageT& stored) {
            const std::pair<std::string, std::string> key{Folded(stored.GetTitle()), Folded(stored.GetGroup())};
            if (std::find(keys.begin(), keys.end(), key) == keys.end())
                written = stored.WriteHeader(out) && Io::WriteBody(stored, out);
            return written;
        });
        if (!written || end.status != IoStatus::Ok || (end.damaged && !SetAsideDamaged(file, end.wholeEnd)))
            return false;
        for (const ImageT& image : images)
            if (!image.WriteHeader(out) || !Io::WriteBody(image, out))
                return false;
        return true;
    });
    if (result.status != IoStatus::Ok)
        RewriteFailed(file, m_lastError ? m_lastError : file.Error() ? file.Error() : result.error);
    return result;
}

template <typename ImageT>
typename CArchiveBase<ImageT>::Stored CArchiveBase<ImageT>::StoreInAll(const std::vector<CArchiveBase*>& archives,
                                                                       const std::vector<ImageT>& images)
{
    // Of images with one title and group the last stands, as if each had been stored in turn.
    std::vector<ImageT> incoming;
    for (std::size_t i = 0; i < images.size(); ++i) {
        ImageT image = images[i];
        if (image.GetTitle().empty())
            image.SetTitle("none");
        if (image.GetGroup().empty())
            image.SetGroup("none");
        const bool later = std::any_of(images.begin() + static_cast<std::ptrdiff_t>(i) + 1, images.end(), [&](const ImageT& next) {
            return IsSameName(next.GetTitle().empty() ? "none" : next.GetTitle(), image.GetTitle())
                && IsSameName(next.GetGroup().empty() ? "none" : next.GetGroup(), image.GetGroup());
        });
        if (!later)
            incoming.push_back(std::move(image));
    }
    if (archives.empty())
        return Stored{};
    ArchiveLock lock;
    if (const ArchiveStatus taken = archives.front()->TakeLock(lock); taken != ArchiveStatus::Ok)
        return Stored{taken == ArchiveStatus::NotFound ? archives.front()->Failed(ENOENT) : taken, archives.front()};
    std::vector<LockedFile> files(archives.size());
    std::vector<bool> created(archives.size(), false);
    std::size_t written = 0;
    // Takes back everything done so far: the temporaries written, the archives this call made.
    const auto undo = [&](std::size_t failed, ArchiveStatus status) {
        std::error_code ec;
        for (std::size_t i = 0; i < written; ++i)
            std::filesystem::remove(archives[i]->TemporaryPath(), ec);
        for (std::size_t i = 0; i < archives.size(); ++i)
            if (created[i])
                std::filesystem::remove(archives[i]->GetPath(), ec);
        return Stored{status, archives[failed]};
    };
    for (std::size_t i = 0; i < archives.size(); ++i) {
        ArchiveStatus locked = archives[i]->Lock(files[i], LockedFile::Mode::Existing);
        if (locked == ArchiveStatus::NotFound) {
            locked = archives[i]->Lock(files[i], LockedFile::Mode::CreateIfMissing);
            created[i] = locked == ArchiveStatus::Ok;
            if (locked == ArchiveStatus::NotFound)
                locked = archives[i]->Failed(ENOENT);
        }
        if (locked != ArchiveStatus::Ok)
            return undo(i, locked);
    }
    for (; written < archives.size(); ++written)
        if (archives[written]->WriteStored(files[written], incoming).status != IoStatus::Ok) {
            // Every archive's new copy stands on the disk at once: the room asked for is all of them.
            if (archives[written]->m_roomNeeded > 0) {
                std::int64_t all = 0;
                for (const LockedFile& file : files)
                    all += file.Size().value_or(0);
                archives[written]->m_roomNeeded = all;
            }
            return undo(written, ArchiveStatus::IoError);
        }
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const IoResult placed = AtomicSave::PutInPlace(archives[i]->TemporaryPath(), archives[i]->GetPath());
        if (placed.status != IoStatus::Ok) {
            // A rename in one folder fails only when the folder itself is refused: the archives
            // before this one are changed already, and the caller is told which one failed.
            archives[i]->Failed(placed.error);
            return Stored{ArchiveStatus::IoError, archives[i]};
        }
    }
    return Stored{};
}
