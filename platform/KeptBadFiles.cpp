#include "platform/KeptBadFiles.h"

void KeptBadFiles::Answered(const std::filesystem::path& path, const std::optional<FileIdentity>& judged, bool yes)
{
    const std::lock_guard lock(m_mutex);
    if (yes || !judged)
        m_kept.erase(path);
    else
        m_kept.insert_or_assign(path, *judged);
}

bool KeptBadFiles::Holds(const std::filesystem::path& path, const std::optional<FileIdentity>& judged) const
{
    if (!judged)
        return false;
    const std::lock_guard lock(m_mutex);
    const auto kept = m_kept.find(path);
    return kept != m_kept.end() && kept->second == *judged;
}
