#pragma once

#include "exchange/IoStatus.h"
#include "platform/LockedFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Reads a block of stored records whose stored size (the stride) differs from the record type's. A
// smaller stored record keeps the type's later fields at their defaults; a larger one gives its leading
// sizeof(TypeC) bytes and the rest is skipped, never read into memory. What is held at any time is the
// records themselves plus one bounded buffer, whatever size the file claims, so a file that is mostly
// holes (a sparse file of a large apparent size) costs no more than its records.
template <typename TypeC>
class StridedRecords {
public:
    // Stored records up to this size are read several at a time into one buffer of at most this size;
    // larger ones are read one by one, their excess skipped.
    static constexpr std::int64_t kBufferBytes = 64 * 1024;

    // Reads `count` records of `stride` bytes from the file's position into `records`, each through the
    // record's assignment (a type that copies only part of itself takes only that part). BadFormat when
    // the file ends early (the records are then cleared), IoError when a read fails.
    static IoStatus Read(LockedFile& file, std::int64_t stride, std::size_t count, std::vector<TypeC>& records)
    {
        records.clear();
        records.resize(count);
        const std::size_t copied = static_cast<std::size_t>(std::min<std::int64_t>(stride, sizeof(TypeC)));
        const std::size_t perRead = static_cast<std::size_t>(std::max<std::int64_t>(1, kBufferBytes / stride));
        const std::size_t wanted = stride <= kBufferBytes ? static_cast<std::size_t>(stride) : copied;
        std::vector<unsigned char> buffer(std::min(perRead, count) * wanted);
        for (std::size_t first = 0; first < count; first += perRead) {
            const std::size_t n = std::min(perRead, count - first);
            const IoStatus status = ReadChunk(file, stride, buffer.data(), n * wanted);
            if (status != IoStatus::Ok) {
                records.clear();
                return status;
            }
            for (std::size_t i = 0; i < n; ++i) {
                TypeC record{};
                std::memcpy(static_cast<void*>(&record), buffer.data() + i * wanted, copied);
                records[first + i] = record;
            }
        }
        return IoStatus::Ok;
    }

private:
    // Reads `bytes` at the position; a stored record larger than the buffer is then skipped to its end.
    static IoStatus ReadChunk(LockedFile& file, std::int64_t stride, unsigned char* data, std::size_t bytes)
    {
        const auto start = file.Position();
        const auto got = file.Read(data, bytes);
        if (!start || !got)
            return IoStatus::IoError;
        if (*got < bytes)
            return IoStatus::BadFormat;
        if (stride > kBufferBytes && !file.Seek(*start + stride))
            return IoStatus::IoError;
        return IoStatus::Ok;
    }
};
