#pragma once

#include "exchange/IoStatus.h"
#include "platform/LockedFile.h"

#include <filesystem>
#include <functional>

// The one way a shared file is written: under the file's lock, the new image goes to a temporary in
// the same folder, is synced, and is renamed over the file. A reader sees the old image or the new
// one, never a torn one; a failed write removes the temporary and leaves the old file whole (and a
// failed first save leaves no file). Used by record arrays, matrices and archive rewrites.
class AtomicSave {
public:
    // write: fills the open temporary from its start; false when a write failed.
    static IoStatus Run(const std::filesystem::path& path, const std::filesystem::path& temporary,
                        const std::function<bool(LockedFile&)>& write);
    // As Run, for a caller that already holds the file's lock (a load, change and save under one lock).
    static IoStatus RunHeld(const std::filesystem::path& path, const std::filesystem::path& temporary,
                            const std::function<bool(LockedFile&)>& write);
};
