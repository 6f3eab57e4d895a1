#pragma once

#include "exchange/ArchiveImageIo.h"
#include "exchange/ArchiveStatus.h"
#include "exchange/AtomicSave.h"
#include "exchange/CArchiveKey.h"
#include "exchange/CNameMask.h"
#include "platform/Cp1251.h"
#include "platform/DataFolder.h"
#include "platform/LockedFile.h"
#include "platform/Prompt.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

// A shared file <data folder>/<name>.sav holding many named images of one image type (record arrays
// or matrices) back to back, with no index. Every operation opens, locks and closes the file itself;
// the lock is held from a decision to the write it leads to, and a prompt never holds it.
// Changes never tear the archive: a rewrite builds <name>.sav.tmp beside it and renames it over the
// archive under the lock; appends are cut back when they fail. Only the lock holder writes that
// temporary, so one killed mid-rewrite is stale once anyone holds the lock again, and is removed then.
// A damaged tail (an interrupted append) is copied to <name>_bad.sav with the whole archive and cut
// off by the next change; the damaged tail of the copy it replaces is kept in <name>_bad_<n>.tail
// (the last kKeptTails of them, at most kKeptTailBytes together).
template <typename ImageT>
class CArchiveBase {
    using Io = ArchiveImageIo<ImageT>;

public:
    static constexpr std::size_t kNameLength = 31;  // stored titles and groups
    // Earlier damaged tails kept: enough to look back over a faulty writer's last failures, bounded
    // so that one failing again and again cannot fill the disk.
    static constexpr int kKeptTails = 10;
    static constexpr std::int64_t kKeptTailBytes = std::int64_t{64} << 20;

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
    static bool IsSameName(std::string_view a, std::string_view b) { return Folded(a) == Folded(b); }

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
    ArchiveStatus MoveToGroup(std::string_view title, std::string_view group, std::string_view newGroup);
    ArchiveStatus Exists(std::string_view title, std::string_view group) const;
    // images[i] receives the image matching keys[i] by title and time; unmatched entries are default.
    ArchiveStatus FindAll(const std::vector<CArchiveKey>& keys, std::vector<ImageT>& images) const;
    // Empties the archive under its lock.
    ArchiveStatus DeleteAll();

private:
    struct ScanEnd {
        IoStatus status = IoStatus::Ok;  // Ok or IoError
        std::int64_t wholeEnd = 0;        // where the last whole image ends
        bool damaged = false;             // bytes after wholeEnd are not a whole image
    };
    enum class Verdict { Keep, Drop, Write };

    static std::string Folded(std::string_view name)
    {
        name = name.substr(0, name.find('\0'));
        return Cp1251::ToUpper(name.substr(0, kNameLength));
    }
    static std::int32_t Now() { return static_cast<std::int32_t>(std::time(nullptr)); }

    ArchiveStatus Lock(LockedFile& file, LockedFile::Mode mode) const;
    template <typename Visit>
    ScanEnd Scan(LockedFile& file, Visit visit) const;
    template <typename Visit>
    ScanEnd ScanHeaders(LockedFile& file, Visit visit) const;
    IoStatus ReadImageAt(LockedFile& file, std::int64_t offset, ImageT& image) const;
    template <typename Match>
    ArchiveStatus FindFirst(Match match, ImageT& image) const;
    template <typename Decide>
    ArchiveStatus RewriteLocked(LockedFile& file, Decide decide, bool& bChanged);
    ArchiveStatus AppendLocked(LockedFile& file, const ImageT& image, const ScanEnd& scan);
    ArchiveStatus ReplaceLocked(LockedFile& file, std::string_view title, ImageT image);
    bool SetAsideDamaged() const;
    void KeepDamagedTail(const std::filesystem::path& copy) const;
    std::vector<std::pair<std::int64_t, std::filesystem::path>> Tails() const;

    std::string m_name = "untitled";
};

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Lock(LockedFile& file, LockedFile::Mode mode) const
{
    const auto path = GetPath();
    if (path.empty())
        return ArchiveStatus::IoError;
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
    return ArchiveStatus::IoError;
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

// Reads only the headers, in large blocks, passing over each record block once the whole image is
// known to lie inside the file: listings of a large archive cost little more than reading it.
// visit(image) or visit(image, offset) gets an image with its header and no records, and where the
// image starts in the file.
template <typename ImageT>
template <typename Visit>
typename CArchiveBase<ImageT>::ScanEnd CArchiveBase<ImageT>::ScanHeaders(LockedFile& file, Visit visit) const
{
    constexpr std::int64_t kBlock = 1024;  // the headers of small images come many to a read
    constexpr std::int64_t kPrefix = 4 * Io::kPrefixInts;
    ScanEnd end;
    const auto fileSize = file.Size();
    if (!fileSize) {
        end.status = IoStatus::IoError;
        return end;
    }
    std::vector<unsigned char> buffer;
    std::int64_t bufferStart = 0;
    // Bytes offset..offset+n of the file, or nullptr past its end.
    auto fetch = [&](std::int64_t offset, std::int64_t n) -> const unsigned char* {
        if (offset + n > *fileSize)
            return nullptr;
        if (offset < bufferStart || offset + n > bufferStart + static_cast<std::int64_t>(buffer.size())) {
            buffer.resize(static_cast<std::size_t>(std::min(std::max(kBlock, n), *fileSize - offset)));
            const auto got = file.ReadAt(offset, buffer.data(), buffer.size());
            if (!got || *got < static_cast<std::size_t>(n)) {
                buffer.clear();
                return nullptr;
            }
            buffer.resize(*got);
            bufferStart = offset;
        }
        return buffer.data() + (offset - bufferStart);
    };
    std::int64_t offset = 0;
    while (offset < *fileSize) {
        ImageT image;
        std::int32_t length = 0;
        const unsigned char* p = fetch(offset, 4);
        if (p)
            std::memcpy(&length, p, 4);
        if (!p || length < Io::kMinHeaderLength || length > static_cast<std::int32_t>(sizeof(CFileArrayHeader))) {
            end.damaged = true;
            return end;
        }
        // A shorter (older) header fills only its first bytes; the rest keeps the defaults.
        std::int32_t prefix[Io::kPrefixInts] = {};
        std::int64_t body = 0;
        p = fetch(offset + 4, length + kPrefix);  // for length 0 the image keeps the default header
        if (!p) {
            end.damaged = true;
            return end;
        }
        std::memcpy(&image.Header(), p, static_cast<std::size_t>(length));
        std::memcpy(prefix, p + length, sizeof prefix);
        const std::int64_t next = offset + 4 + length + kPrefix;
        if (!Io::BodyBytes(prefix, body) || body > *fileSize - next) {
            end.damaged = true;
            return end;
        }
        const std::int64_t start = offset;
        offset = next + body;
        end.wholeEnd = offset;
        bool more;
        if constexpr (std::is_invocable_v<Visit, ImageT&, std::int64_t>)
            more = visit(image, start);
        else
            more = visit(image);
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
    const ScanEnd end = ScanHeaders(file, [&](const ImageT& stored, std::int64_t offset) {
        if (!match(stored))
            return true;
        found = offset;
        return false;
    });
    if (found < 0)
        return end.status == IoStatus::Ok ? ArchiveStatus::NotFound : ArchiveStatus::IoError;
    ImageT stored;
    if (ReadImageAt(file, found, stored) != IoStatus::Ok)
        return ArchiveStatus::IoError;
    image = stored;  // header and records; the caller's name and path stay
    return ArchiveStatus::Ok;
}

template <typename ImageT>
bool CArchiveBase<ImageT>::SetAsideDamaged() const
{
    // A copy, not a move: the whole images stay in the archive; the damaged bytes are kept for
    // whoever wants to look at them. The copy this one replaces differs from it only in its tail.
    const auto bad = BadPath();
    KeepDamagedTail(bad);
    std::error_code ec;
    std::filesystem::copy_file(GetPath(), bad, std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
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
void CArchiveBase<ImageT>::KeepDamagedTail(const std::filesystem::path& copy) const
{
    LockedFile old;
    if (old.Open(copy, LockedFile::Mode::Existing) != LockedFile::Status::Ok)
        return;
    const ScanEnd end = ScanHeaders(old, [](const ImageT&) { return true; });
    const auto size = old.Size();
    if (end.status != IoStatus::Ok || !end.damaged || !size || *size <= end.wholeEnd)
        return;
    auto tails = Tails();
    const std::int64_t number = tails.empty() ? 1 : tails.back().first + 1;
    const auto target = GetPath().parent_path() / (m_name + "_bad_" + std::to_string(number) + ".tail");
    LockedFile out;
    if (out.OpenTemporary(target) != LockedFile::Status::Ok)
        return;
    // A tail longer than the bound is kept from its start, where the torn image begins.
    const std::int64_t length = std::min(*size - end.wholeEnd, kKeptTailBytes);
    std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(length, 1 << 20)));
    bool written = true;
    for (std::int64_t done = 0; written && done < length;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - done, buffer.size()));
        const auto got = old.ReadAt(end.wholeEnd + done, buffer.data(), want);
        written = got && *got == want && out.Write(buffer.data(), want);
        done += static_cast<std::int64_t>(want);
    }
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
ArchiveStatus CArchiveBase<ImageT>::RewriteLocked(LockedFile& file, Decide decide, bool& bChanged)
{
    bChanged = false;
    const IoStatus status = AtomicSave::RunHeld(GetPath(), TemporaryPath(), [&](LockedFile& out) {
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
        return written && end.status == IoStatus::Ok && (!end.damaged || SetAsideDamaged());
    });
    if (status != IoStatus::Ok) {
        bChanged = false;
        return ArchiveStatus::IoError;
    }
    return ArchiveStatus::Ok;
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::AppendLocked(LockedFile& file, const ImageT& image, const ScanEnd& scan)
{
    if (scan.status != IoStatus::Ok)
        return ArchiveStatus::IoError;
    if (scan.damaged) {
        // That append never reported success: keep a copy of the bytes, then cut them off.
        if (!SetAsideDamaged() || !file.Seek(scan.wholeEnd) || !file.Truncate())
            return ArchiveStatus::IoError;
    }
    const auto oldSize = file.Size();
    if (!oldSize || !file.Seek(*oldSize))
        return ArchiveStatus::IoError;
    if (image.WriteHeader(file) && Io::WriteBody(image, file) && file.Sync())
        return ArchiveStatus::Ok;
    // Leave no part of a failed append behind.
    if (file.Seek(*oldSize))
        file.Truncate();
    file.Sync();
    return ArchiveStatus::IoError;
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::ReplaceLocked(LockedFile& file, std::string_view title, ImageT image)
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
        replaced);
    if (status != ArchiveStatus::Ok)
        return status;
    return replaced ? ArchiveStatus::Ok : ArchiveStatus::NotFound;
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Save(const ImageT& image, bool bAskReplace, bool bStampTime, bool bTitleOnly)
{
    ImageT copy = image;
    if (copy.GetTitle().empty())
        copy.SetTitle("none");
    if (copy.GetGroup().empty())
        copy.SetGroup("none");
    const std::string title = copy.GetTitle();
    const std::string group = copy.GetGroup();
    // The time to be stored: a stamped save of a fetched-and-changed image is a new image.
    if (bStampTime)
        copy.Header().m_time = Now();
    const std::int32_t time = copy.GetTime();

    bool asked = false;
    for (;;) {
        LockedFile file;
        const ArchiveStatus locked = Lock(file, LockedFile::Mode::CreateIfMissing);
        if (locked != ArchiveStatus::Ok)
            return locked == ArchiveStatus::NotFound ? ArchiveStatus::IoError : locked;
        bool found = false, identical = false;
        std::string storedTitle;
        const ScanEnd scan = ScanHeaders(file, [&](const ImageT& stored) {
            if (found || identical || !IsSameName(stored.GetTitle(), title))
                return true;
            if (bTitleOnly) {
                found = true;
                storedTitle = stored.GetTitle();
            } else if (IsSameName(stored.GetGroup(), group) && stored.GetTime() == time) {
                identical = true;
            }
            return true;
        });
        if (scan.status != IoStatus::Ok)
            return ArchiveStatus::IoError;
        if (identical)
            return ArchiveStatus::Ok;
        if (!found)
            return AppendLocked(file, copy, scan);
        if (bAskReplace && !asked) {
            file.Close();  // never hold the archive while the user thinks
            const std::string question = "'" + Cp1251::ToUtf8(storedTitle) + "' существует. Заменить?";
            if (!Prompt::Ask(question))
                return ArchiveStatus::Declined;
            asked = true;
            continue;  // list again: the archive may have changed meanwhile
        }
        const ArchiveStatus replaced = ReplaceLocked(file, title, copy);
        return replaced == ArchiveStatus::NotFound ? ArchiveStatus::IoError : replaced;
    }
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Replace(std::string_view title, const ImageT& image)
{
    LockedFile file;
    const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
    if (locked != ArchiveStatus::Ok)
        return locked;
    return ReplaceLocked(file, title, image);
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Find(const CArchiveKey& key, ImageT& image, bool bMatchGroup,
                                         bool bMatchTime) const
{
    const std::string title = Folded(key.m_strTitle), group = Folded(key.m_strGroup);
    return FindFirst(
        [&](const ImageT& stored) {
            return Folded(stored.GetTitle()) == title && (!bMatchGroup || Folded(stored.GetGroup()) == group)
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
    const ScanEnd end = ScanHeaders(file, [&](const ImageT& stored) {
        const std::int32_t time = stored.GetTime();
        if (byTime && (time < timeFrom || time > timeTo))
            return true;
        if (!titleMask.empty() && !titles.Match(stored.GetTitle()))
            return true;
        if (!groupMask.empty() && !groups.Match(stored.GetGroup()))
            return true;
        keys.push_back(CArchiveKey{stored.GetTitle(), stored.GetGroup(), time});
        return true;
    });
    return end.status == IoStatus::Ok ? ArchiveStatus::Ok : ArchiveStatus::IoError;
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Delete(const std::vector<std::string>& titles)
{
    if (titles.empty())
        return ArchiveStatus::NotFound;
    std::vector<CArchiveKey> keys;
    for (const auto& title : titles)
        keys.push_back(CArchiveKey{title, {}, 0});
    return DeleteKeys(keys, false);
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::DeleteKeys(const std::vector<CArchiveKey>& keys, bool bMatchTime)
{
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
    LockedFile file;
    const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
    if (locked != ArchiveStatus::Ok)
        return locked;
    // With nothing to move, nothing in the new group is removed either.
    bool present = false;
    const ScanEnd scan = ScanHeaders(file, [&](const ImageT& stored) {
        present = IsSameName(stored.GetTitle(), title) && IsSameName(stored.GetGroup(), group);
        return !present;
    });
    if (scan.status != IoStatus::Ok)
        return ArchiveStatus::IoError;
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
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::Exists(std::string_view title, std::string_view group) const
{
    LockedFile file;
    const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
    if (locked != ArchiveStatus::Ok)
        return locked;
    bool found = false;
    const ScanEnd end = ScanHeaders(file, [&](const ImageT& stored) {
        found = IsSameName(stored.GetTitle(), title) && IsSameName(stored.GetGroup(), group);
        return !found;
    });
    if (found)
        return ArchiveStatus::Ok;
    return end.status == IoStatus::Ok ? ArchiveStatus::NotFound : ArchiveStatus::IoError;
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
    std::vector<std::string> titles;
    for (const CArchiveKey& key : keys)
        titles.push_back(Folded(key.m_strTitle));
    // Each key takes the last matching image before the first damage; only those are read whole.
    std::vector<std::int64_t> offsets(keys.size(), -1);
    const ScanEnd end = ScanHeaders(file, [&](const ImageT& stored, std::int64_t offset) {
        const std::string title = Folded(stored.GetTitle());
        for (std::size_t k = 0; k < keys.size(); ++k) {
            if (titles[k] == title && keys[k].m_nTime == stored.GetTime()) {
                offsets[k] = offset;
                break;
            }
        }
        return true;
    });
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (offsets[k] < 0)
            continue;
        ImageT stored;
        if (ReadImageAt(file, offsets[k], stored) != IoStatus::Ok)
            return ArchiveStatus::IoError;
        images[k] = stored;
    }
    return end.status == IoStatus::Ok ? ArchiveStatus::Ok : ArchiveStatus::IoError;
}

template <typename ImageT>
ArchiveStatus CArchiveBase<ImageT>::DeleteAll()
{
    LockedFile file;
    const ArchiveStatus locked = Lock(file, LockedFile::Mode::Existing);
    if (locked == ArchiveStatus::NotFound)
        return ArchiveStatus::Ok;
    if (locked != ArchiveStatus::Ok)
        return locked;
    // Emptied under the lock: a program that opened the old file cannot bring the content back.
    if (!file.Seek(0) || !file.Truncate() || !file.Sync())
        return ArchiveStatus::IoError;
    return ArchiveStatus::Ok;
}
