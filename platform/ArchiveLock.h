#pragma once

#include "platform/LockedFile.h"

#include <filesystem>

// The data folder's one lock over all its archives. Whoever changes an archive holds it from the
// first read to the last rename, and so does whoever reads or changes several archives that belong
// together (a method and its data archives): such a change lands whole before anyone else's starts,
// and such a read sees one save, never parts of two. Taken before any archive's own lock.
// It is the kernel's flock on <data folder>/Archives.lock: a holder that dies (killed, crashed) drops
// it with its descriptors, so the lock is never left stale; a live holder that keeps it past the wait
// makes Take report Busy. The file stays in the folder: removing it would let two holders lock two
// different files.
// A reader of several archives may hold it shared: readers do not wait for each other, and any of
// them keeps a change out (and waits for one under way). Only an exclusive holder may change archives.
class ArchiveLock {
public:
    using Access = LockedFile::Access;

    // Held over whole changes of several archives, so waited for long enough for another program's
    // rewrite of every archive of a method, each synced to disk (about 7 s); tried often, since every
    // change of every archive passes here and a waiter should follow its holder closely.
    static constexpr int kTries = 3000;
    static constexpr int kMinWaitMs = 1;
    static constexpr int kMaxWaitMs = 4;

    explicit ArchiveLock(int tries = kTries, Access access = Access::Exclusive) : m_tries(tries), m_access(access) {}

    static std::filesystem::path Path();
    // Ok, Busy (another holder kept it), IoError (no data folder, a link under the lock's name).
    LockedFile::Status Take();
    void Release() { m_file.Close(); }
    bool IsHeld() const { return m_file.IsOpen(); }
    bool AllowsChanges() const { return IsHeld() && m_access == Access::Exclusive; }
    int Error() const { return m_file.Error(); }

private:
    int m_tries;
    Access m_access;
    LockedFile m_file;
};
