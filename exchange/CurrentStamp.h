#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What some current files of the data folder held when a calculation read them: per file, whether it
// was there, its size and a hash of its bytes. Taken under the archive lock in the hold that read the
// files, and looked at again under the exclusive hold that is to write the results: a file that holds
// other bytes by then was changed by another program in between, and results computed from what it
// held before must not be written over that change.
// The bytes, not the file's identity: every save renames a new file in (an identity that changes with
// each save, and whose inode and second may come back), and a save of the same bytes changes nothing
// a result depends on.
class CurrentStamp {
public:
    // Stamps the shared file <name>.sav as it is now; the archive lock must be held.
    void Add(std::string_view name);
    // The first stamped file that no longer holds what it held when stamped (read under the archive
    // lock, which must be held); empty when none changed.
    std::string Changed() const;
    bool Empty() const { return m_entries.empty(); }
    // The same files stamped as they are now (the archive lock must be held): what a writer that
    // checked the stamp and then wrote leaves for its next write to be checked against.
    CurrentStamp Again() const;
    // Takes the other's files as they were stamped there, after its own.
    void Append(const CurrentStamp& other);
    // Leaves the file out: a change of it by another program is no concern of the holder.
    void Remove(std::string_view name);

private:
    // A file that could not be read keeps the cause: the same cause again is no change.
    struct State {
        bool bPresent = false;
        int error = 0;
        std::int64_t size = 0;
        std::uint64_t hash = 0;
        bool operator==(const State&) const = default;
    };
    struct Entry {
        std::string name;
        State state;
    };
    static State Read(std::string_view name);

    std::vector<Entry> m_entries;
};
