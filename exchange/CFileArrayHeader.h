#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class LockedFile;

// The 68-byte header of every shared file image: the image's title and group inside an archive and
// its save time. A file format: field offsets are fixed.
struct CFileArrayHeader {
    char m_title[32] = {};
    char m_group[32] = {};
    std::int32_t m_time = 0;  // seconds since 1 January 1970

    void SetTitle(std::string_view title);  // at most 31 bytes, rest of the field zero
    void SetGroup(std::string_view group);
    std::string GetTitle() const;
    std::string GetGroup() const;
    // The same texts in place, valid while the header lives.
    std::string_view TitleView() const;
    std::string_view GroupView() const;
    std::int32_t GetTime() const { return m_time; }
    void StampTime();  // the current time

    // The word every image of today carries right after its header.
    static constexpr std::int32_t kFormatWord = 1004003;
    // A length field below 68 announces an older writer's shorter header, its format word right after
    // it. When that word is missing there but stands where the whole header would end, the field was
    // damaged in an image of today's: read short, the title's bytes would pass for its record block.
    static bool LengthIsDamaged(std::int32_t length, std::int32_t wordAfterLength, std::int32_t wordAfterWhole)
    {
        return length < static_cast<std::int32_t>(sizeof(CFileArrayHeader)) && wordAfterLength != kFormatWord
            && wordAfterWhole == kFormatWord;
    }
    // The same judgement on an open file whose position is right after a header of this length; the
    // position does not move.
    static bool LengthIsDamaged(LockedFile& file, std::int32_t length);
};

static_assert(sizeof(CFileArrayHeader) == 68);
static_assert(offsetof(CFileArrayHeader, m_title) == 0);
static_assert(offsetof(CFileArrayHeader, m_group) == 32);
static_assert(offsetof(CFileArrayHeader, m_time) == 64);
