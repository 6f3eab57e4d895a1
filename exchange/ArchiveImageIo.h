#pragma once

#include "exchange/CFileArray.h"
#include "exchange/IoStatus.h"
#include "platform/LockedFile.h"

#include <cstdint>

// How an archive reads, skips and writes the part of an image that follows its header: the record
// block of an array image. Matrix images bring their own specialisation beside CFileMatrix.
template <typename ImageT>
struct ArchiveImageIo;

template <typename TypeC>
struct ArchiveImageIo<CFileArray<TypeC>> {
    using Image = CFileArray<TypeC>;

    static IoStatus ReadBody(Image& image, LockedFile& file) { return image.ReadRecords(file); }
    static bool WriteBody(const Image& image, LockedFile& file) { return image.WriteRecords(file); }

    // The int32 fields between the header and the records: format word, record size, count.
    static constexpr int kPrefixInts = 3;
    static constexpr int kMinHeaderLength = 1;

    // Length of the record block that follows the prefix, after the checks the reader makes;
    // false for a prefix the reader refuses.
    static bool BodyBytes(const std::int32_t* prefix, std::int64_t& bytes)
    {
        std::int32_t size = prefix[1];
        const std::int32_t count = prefix[2];
        if (size <= 0)
            size = static_cast<std::int32_t>(sizeof(TypeC));
        if (size > Image::kMaxRecordSize || count < 0 || count > Image::kMaxCount)
            return false;
        bytes = static_cast<std::int64_t>(size) * count;
        return true;
    }
};
