#include "exchange/CurrentStamp.h"

#include "platform/DataFolder.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

// FNV-1a, 64 bits: two images of one current file that differ anywhere differ here too, but for a
// chance of 2^-64.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

}  // namespace

void CurrentStamp::Add(std::string_view name)
{
    m_entries.push_back({std::string(name), Read(name)});
}

std::string CurrentStamp::Changed() const
{
    for (const Entry& entry : m_entries)
        if (Read(entry.name) != entry.state)
            return entry.name;
    return {};
}

CurrentStamp CurrentStamp::Again() const
{
    CurrentStamp now;
    for (const Entry& entry : m_entries)
        now.Add(entry.name);
    return now;
}

void CurrentStamp::Append(const CurrentStamp& other)
{
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
}

void CurrentStamp::Remove(std::string_view name)
{
    std::erase_if(m_entries, [name](const Entry& entry) { return entry.name == name; });
}

CurrentStamp::State CurrentStamp::Read(std::string_view name)
{
    State state;
    if (!DataFolder::IsValidName(name)) {
        state.error = EINVAL;
        return state;
    }
    // Without the file's own lock: every save renames a whole new image in, so a read by the path sees
    // one image or the other, and a file held busy by another program does not hold up the stamp.
    const int fd = ::open(DataFolder::FileFor(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            state.error = errno;
        return state;
    }
    state.bPresent = true;
    state.hash = kFnvOffset;
    std::array<unsigned char, 1 << 16> block;
    for (;;) {
        const ssize_t got = ::read(fd, block.data(), block.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            state.error = errno;
        if (got <= 0)
            break;
        for (ssize_t i = 0; i < got; ++i)
            state.hash = (state.hash ^ block[static_cast<std::size_t>(i)]) * kFnvPrime;
        state.size += got;
    }
    ::close(fd);
    return state;
}
