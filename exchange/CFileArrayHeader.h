#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
};

static_assert(sizeof(CFileArrayHeader) == 68);
static_assert(offsetof(CFileArrayHeader, m_title) == 0);
static_assert(offsetof(CFileArrayHeader, m_group) == 32);
static_assert(offsetof(CFileArrayHeader, m_time) == 64);
