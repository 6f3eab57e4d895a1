#pragma once

#include "exchange/IoStatus.h"
#include "platform/LockedFile.h"

#include <filesystem>
#include <functional>

// The one way a shared file is written: under the file's lock, the new image goes to a temporary in
// the same folder, is synced, and is renamed over the file. A reader sees the old image or the new
// one, never a torn one; a failed write removes the temporary and leaves the old file whole (and a
// failed first save leaves no file). Used by record arrays, matrices and archive rewrites.
// The temporary is always made fresh (a stale one or a link planted under its name is removed first):
// nothing outside the data folder is opened through it.
class AtomicSave {
public:
    // write: fills the open temporary from its start; false when a write failed.
    using Writer = std::function<bool(LockedFile&)>;

    static IoResult Run(const std::filesystem::path& path, const std::filesystem::path& temporary, const Writer& write);
    // As Run, for a caller that already holds the file's lock (a load, change and save under one lock).
    static IoResult RunHeld(const std::filesystem::path& path, const std::filesystem::path& temporary,
                            const Writer& write);
    // The two halves of RunHeld, for a change of several files that lands in all or none: write every
    // temporary first, then put them all in place (a rename needs no room on the disk).
    static IoResult WriteTemporary(const std::filesystem::path& path, const std::filesystem::path& temporary,
                                   const Writer& write);
    static IoResult PutInPlace(const std::filesystem::path& temporary, const std::filesystem::path& path);
};
