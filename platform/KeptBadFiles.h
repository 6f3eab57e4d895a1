#pragma once

#include "platform/LockedFile.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

// The damaged files a user chose to keep, each as it was when judged: the same file unchanged is not
// asked about again, a file changed since (size, time, inode) is judged anew. Safe from any thread.
class KeptBadFiles {
public:
    // The answer to the file's question: No keeps it as judged, Yes (or an unknown identity) forgets it.
    void Answered(const std::filesystem::path& path, const std::optional<FileIdentity>& judged, bool yes);
    bool Holds(const std::filesystem::path& path, const std::optional<FileIdentity>& judged) const;

private:
    mutable std::mutex m_mutex;
    std::map<std::filesystem::path, FileIdentity> m_kept;
};
