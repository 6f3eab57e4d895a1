#pragma once

#include <cstdint>
#include <string>

// The key of one archive image: its title, group and save time (seconds since 1970) as stored in
// the image's header. An in-memory value; never written to a file.
struct CArchiveKey {
    std::string m_strTitle;
    std::string m_strGroup;
    std::int32_t m_nTime = 0;

    bool operator==(const CArchiveKey&) const = default;
};
