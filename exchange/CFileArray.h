#pragma once

#include "exchange/AtomicSave.h"
#include "exchange/CFileArrayHeader.h"
#include "exchange/IoStatus.h"
#include "exchange/StridedRecords.h"
#include "platform/DataFolder.h"
#include "platform/LockedFile.h"
#include "platform/Prompt.h"
#include "platform/PromptContext.h"
#include "platform/Trace.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

static_assert(std::endian::native == std::endian::little, "shared files are little-endian images");

// What became of a file judged bad after the question was put.
enum class BadFormatAnswer {
    Kept,              // "No" (or no prompt): the file stays byte for byte
    MovedAside,        // "Yes": the file is now <name>_bad.sav
    ChangedMeanwhile,  // "Yes", but the path names another file by now: load again
    MoveFailed         // "Yes", but the file could not be locked or moved
};

// An in-memory array of fixed-size records kept in step with one shared file,
// <data folder>/<name>.sav, loaded and saved as a whole. File image:
//   int32 68 | CFileArrayHeader (68) | int32 1004003 | int32 record size | int32 count | records.
// Each Load or Save locks the file for its own duration only; a save writes <name>.sav.tmp and renames
// it over the file, so a reader sees the old image or the new one, never a torn one.
template <typename TypeC>
class CFileArray {
    // Records are raw file bytes: no pointers, no owned memory. Flags are bytes, never bool, so that
    // any byte read from a file is a valid value.
    static_assert(std::is_standard_layout_v<TypeC> && std::is_trivially_destructible_v<TypeC>);

public:
    static constexpr std::int32_t kHeaderLength = 68;
    static constexpr std::int32_t kFormatWord = CFileArrayHeader::kFormatWord;
    static constexpr std::int32_t kMaxCount = 10000;
    static constexpr std::int32_t kMaxRecordSize = 1 << 20;
    static constexpr std::int64_t kImagePrefix = 4 + kHeaderLength + 12;  // 84 bytes before the records

    CFileArray()
    {
        m_header.SetTitle("untitled");
        m_header.SetGroup("none");
    }
    virtual ~CFileArray() = default;

    // Copies the header and the records (through the record's assignment); name and path are not
    // copied. Replacing the records wholesale lifts a refusal to save.
    CFileArray(const CFileArray& other) : m_header(other.m_header) { AssignRecords(other); }
    CFileArray& operator=(const CFileArray& other)
    {
        if (this != &other) {
            m_header = other.m_header;
            AssignRecords(other);
            m_saveBlocked = false;
        }
        return *this;
    }

    // Names the file <data folder>/<name>.sav. A name that would leave the folder (empty, "..",
    // containing '/' or '\') leaves no path: Load and Save then report an I/O error and touch nothing.
    void SetName(std::string_view name)
    {
        m_name = std::string(name);
        m_path = DataFolder::IsValidName(name) ? DataFolder::FileFor(name) : std::filesystem::path();
    }
    const std::string& GetName() const { return m_name; }
    std::filesystem::path GetPath() const { return m_path; }

    IoStatus Load();
    IoStatus Save();
    // Loads, changes and saves under one lock, so that no other writer's image falls in between. change
    // runs only after a whole load (Ok); after any other status, or when change returns false, nothing
    // is written and the status of the load is returned.
    IoStatus Update(const std::function<bool(CFileArray&)>& change);
    // The system's cause (errno) of the last Load, Save or Update that failed with an I/O error; 0
    // otherwise. ELOOP: the file is a symbolic link and was refused.
    int LastError() const { return m_lastError; }

    // Never fails: an empty array first grows to one default record; a bad index gives record 0.
    TypeC& operator[](int index)
    {
        if (m_records.empty())
            m_records.resize(1);
        if (index < 0 || index >= GetSize()) {
            Trace("CFileArray::operator[], index = %d", index);
            return m_records[0];
        }
        return m_records[static_cast<std::size_t>(index)];
    }
    // The same fall-backs for a const array, which cannot grow: an empty one gives a default record.
    const TypeC& operator[](int index) const
    {
        static const TypeC kDefault{};
        if (m_records.empty())
            return kDefault;
        if (index < 0 || index >= GetSize()) {
            Trace("CFileArray::operator[], index = %d", index);
            return m_records[0];
        }
        return m_records[static_cast<std::size_t>(index)];
    }

    void SetSize(int n) { m_records.resize(static_cast<std::size_t>(std::max(n, 0))); }
    int GetSize() const { return static_cast<int>(m_records.size()); }
    void RemoveAll()
    {
        m_records.clear();
        m_saveBlocked = false;
    }

    void SetTitle(std::string_view title) { m_header.SetTitle(title); }
    void SetGroup(std::string_view group) { m_header.SetGroup(group); }
    std::string GetTitle() const { return m_header.GetTitle(); }
    std::string GetGroup() const { return m_header.GetGroup(); }
    std::int32_t GetTime() const { return m_header.GetTime(); }
    void StampTime() { m_header.StampTime(); }
    const CFileArrayHeader& Header() const { return m_header; }
    CFileArrayHeader& Header() { return m_header; }

    // False after a load that failed (busy, I/O error, bad format kept): saving then would write over
    // data this object never saw.
    bool SaveAllowed() const { return !m_saveBlocked; }

    // Steps that Load and Save are made of, reused by archives and matrices that read or write several
    // images through one handle: each works at the handle's current position.
    IoStatus ConnectFile(LockedFile& file, LockedFile::Mode mode) const;
    IoStatus ReadHeader(LockedFile& file);
    IoStatus ReadRecords(LockedFile& file);
    bool WriteHeader(LockedFile& file) const;
    bool WriteRecords(LockedFile& file) const;
    // Puts the bad-format question with the file's lock released (the file is closed); on "Yes"
    // retakes the lock and moves the file to <name>_bad.sav, replacing an older one, if the path
    // still names the file that was judged.
    BadFormatAnswer OnBadFormat(LockedFile& file) const;

    std::filesystem::path TemporaryPath() const { return PathWithSuffix(".sav.tmp"); }
    std::filesystem::path BadPath() const { return PathWithSuffix("_bad.sav"); }

private:
    void AssignRecords(const CFileArray& other)
    {
        m_records.resize(other.m_records.size());
        for (std::size_t i = 0; i < m_records.size(); ++i)
            m_records[i] = other.m_records[i];
    }
    std::filesystem::path PathWithSuffix(std::string_view suffix) const
    {
        if (m_path.empty())
            return {};
        return m_path.parent_path() / (m_name + std::string(suffix));
    }
    static bool ReadInt(LockedFile& file, std::int32_t& value, IoStatus& status);
    // The status of a write, its cause kept for LastError.
    IoStatus Kept(IoResult result) const
    {
        m_lastError = result.error;
        return result.status;
    }

    CFileArrayHeader m_header;
    std::vector<TypeC> m_records;
    std::filesystem::path m_path;
    std::string m_name;
    bool m_saveBlocked = false;
    mutable int m_lastError = 0;
};

template <typename TypeC>
IoStatus CFileArray<TypeC>::ConnectFile(LockedFile& file, LockedFile::Mode mode) const
{
    m_lastError = 0;
    if (m_path.empty()) {
        m_lastError = EINVAL;
        return IoStatus::IoError;
    }
    switch (file.Open(m_path, mode)) {
    case LockedFile::Status::Ok: return IoStatus::Ok;
    case LockedFile::Status::Missing: return IoStatus::Missing;
    case LockedFile::Status::Busy: return IoStatus::Busy;
    case LockedFile::Status::IoError: break;
    }
    m_lastError = file.Error();
    return IoStatus::IoError;
}

// Reads one int32; false with the status set when it did not come whole (0 bytes: Empty).
template <typename TypeC>
bool CFileArray<TypeC>::ReadInt(LockedFile& file, std::int32_t& value, IoStatus& status)
{
    const auto got = file.Read(&value, sizeof value);
    if (!got)
        status = IoStatus::IoError;
    else if (*got == 0)
        status = IoStatus::Empty;
    else if (*got < sizeof value)
        status = IoStatus::BadFormat;
    else
        return true;
    return false;
}

template <typename TypeC>
IoStatus CFileArray<TypeC>::ReadHeader(LockedFile& file)
{
    std::int32_t length = 0;
    IoStatus status = IoStatus::Ok;
    if (!ReadInt(file, length, status))
        return status;  // Empty at the end of the file (an empty file, the end of an archive)
    if (length < 1 || length > kHeaderLength)
        return IoStatus::BadFormat;
    // A shorter (older) header replaces only its first bytes; the rest keeps what the object held.
    unsigned char bytes[kHeaderLength];
    const auto got = file.Read(bytes, static_cast<std::size_t>(length));
    if (!got)
        return IoStatus::IoError;
    if (*got < static_cast<std::size_t>(length))
        return IoStatus::BadFormat;
    if (CFileArrayHeader::LengthIsDamaged(file, length))
        return IoStatus::BadFormat;
    std::memcpy(&m_header, bytes, static_cast<std::size_t>(length));
    return IoStatus::Ok;
}

template <typename TypeC>
IoStatus CFileArray<TypeC>::ReadRecords(LockedFile& file)
{
    std::int32_t format = 0;  // not examined: any value loads
    std::int32_t size = 0;
    std::int32_t count = 0;
    IoStatus status = IoStatus::Ok;
    if (!ReadInt(file, format, status))
        return status;  // a header with no record block (0 bytes) is an empty image
    if (!ReadInt(file, size, status) || !ReadInt(file, count, status))
        return status == IoStatus::IoError ? status : IoStatus::BadFormat;  // a cut record block
    if (size <= 0)
        size = static_cast<std::int32_t>(sizeof(TypeC));
    if (size > kMaxRecordSize || count < 0 || count > kMaxCount)
        return IoStatus::BadFormat;
    if (count == 0) {
        m_records.clear();
        return IoStatus::Ok;
    }
    // The whole block must be in the file before anything is allocated for it.
    const std::int64_t stride = size;
    const std::int64_t blockBytes = stride * count;
    const auto fileSize = file.Size();
    const auto position = file.Position();
    if (!fileSize || !position)
        return IoStatus::IoError;
    if (blockBytes > *fileSize - *position)
        return IoStatus::BadFormat;
    if constexpr (std::is_trivially_copy_assignable_v<TypeC>) {
        // The record's assignment is a plain copy: records of the stored size go straight into the
        // array's own storage (reused from load to load). The block is known to be in the file, so
        // only a failing disk or a writer that ignores the lock can cut it; the array is then empty.
        if (size == static_cast<std::int32_t>(sizeof(TypeC))) {
            m_records.resize(static_cast<std::size_t>(count));
            const auto got = file.Read(static_cast<void*>(m_records.data()), static_cast<std::size_t>(blockBytes));
            if (!got || *got < static_cast<std::size_t>(blockBytes)) {
                m_records.clear();
                return got ? IoStatus::BadFormat : IoStatus::IoError;
            }
            return IoStatus::Ok;
        }
    }
    // Records are taken at the file's stride, one bounded read at a time: the block's claimed size
    // is never allocated.
    return StridedRecords<TypeC>::Read(file, stride, static_cast<std::size_t>(count), m_records);
}

template <typename TypeC>
bool CFileArray<TypeC>::WriteHeader(LockedFile& file) const
{
    const std::int32_t length = kHeaderLength;
    return file.Write(&length, sizeof length) && file.Write(&m_header, sizeof m_header);
}

template <typename TypeC>
bool CFileArray<TypeC>::WriteRecords(LockedFile& file) const
{
    const std::int32_t fields[3] = {kFormatWord, static_cast<std::int32_t>(sizeof(TypeC)),
                                    static_cast<std::int32_t>(m_records.size())};
    return file.Write(fields, sizeof fields)
        && file.Write(static_cast<const void*>(m_records.data()), m_records.size() * sizeof(TypeC));
}

template <typename TypeC>
BadFormatAnswer CFileArray<TypeC>::OnBadFormat(LockedFile& file) const
{
    const auto judged = file.Identity();
    file.Close();  // never hold the lock while a user thinks
    // The user kept this very file before: every window that reads it is not to ask again.
    if (Prompt::KeptUnchanged(m_path, judged))
        return BadFormatAnswer::Kept;
    const std::string question = PromptContext::FileQuestion("Неправильный формат файла " + m_name + ". Удалить файл?");
    if (!Prompt::AskFile(question, m_path, judged))
        return BadFormatAnswer::Kept;
    LockedFile again;
    switch (again.Open(m_path, LockedFile::Mode::Existing)) {
    case LockedFile::Status::Ok: break;
    case LockedFile::Status::Missing: return BadFormatAnswer::ChangedMeanwhile;
    default: return BadFormatAnswer::MoveFailed;
    }
    if (!judged || again.Identity() != judged)
        return BadFormatAnswer::ChangedMeanwhile;
    std::error_code ec;
    std::filesystem::rename(m_path, BadPath(), ec);  // replaces an older _bad file
    return ec ? BadFormatAnswer::MoveFailed : BadFormatAnswer::MovedAside;
}

template <typename TypeC>
IoStatus CFileArray<TypeC>::Load()
{
    m_records.clear();
    // A file judged bad and replaced before the answer is loaded again; a few rounds bound that.
    for (int round = 0; round < 3; ++round) {
        LockedFile file;
        IoStatus status = ConnectFile(file, LockedFile::Mode::Existing);
        if (status == IoStatus::Ok) {
            status = ReadHeader(file);
            if (status == IoStatus::Ok)
                status = ReadRecords(file);
        }
        if (status != IoStatus::BadFormat) {
            if (status == IoStatus::IoError && !m_lastError)
                m_lastError = file.Error() ? file.Error() : EIO;
            if (!IsLoaded(status))
                m_records.clear();
            m_saveBlocked = !IsLoaded(status);
            return status;
        }
        m_records.clear();
        const BadFormatAnswer answer = OnBadFormat(file);
        if (answer == BadFormatAnswer::ChangedMeanwhile)
            continue;
        // A file moved aside is out of harm's way: the next save makes a new one.
        m_saveBlocked = answer != BadFormatAnswer::MovedAside;
        return IoStatus::BadFormat;
    }
    m_saveBlocked = true;
    return IoStatus::BadFormat;
}

template <typename TypeC>
IoStatus CFileArray<TypeC>::Update(const std::function<bool(CFileArray&)>& change)
{
    m_records.clear();
    LockedFile file;
    IoStatus status = ConnectFile(file, LockedFile::Mode::Existing);
    if (status == IoStatus::Ok) {
        status = ReadHeader(file);
        if (status == IoStatus::Ok)
            status = ReadRecords(file);
    }
    if (status != IoStatus::Ok) {
        if (status == IoStatus::IoError && !m_lastError)
            m_lastError = file.Error() ? file.Error() : EIO;
        m_records.clear();
        return status;
    }
    m_saveBlocked = false;
    if (!change(*this))
        return status;
    if (GetSize() > kMaxCount)
        return IoStatus::BadFormat;
    return Kept(AtomicSave::RunHeld(m_path, TemporaryPath(),
                                    [this](LockedFile& out) { return WriteHeader(out) && WriteRecords(out); }));
}

template <typename TypeC>
IoStatus CFileArray<TypeC>::Save()
{
    m_lastError = 0;
    if (m_path.empty()) {
        m_lastError = EINVAL;
        return IoStatus::IoError;
    }
    if (GetSize() > kMaxCount)
        return IoStatus::BadFormat;  // every reader would refuse the image
    if (m_saveBlocked)
        return IoStatus::Busy;
    return Kept(AtomicSave::Run(m_path, TemporaryPath(),
                                [this](LockedFile& out) { return WriteHeader(out) && WriteRecords(out); }));
}
