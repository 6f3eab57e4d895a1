#pragma once

#include "exchange/AtomicSave.h"
#include "exchange/CFileArray.h"
#include "exchange/CFileMatrix.h"

#include <filesystem>
#include <string>
#include <vector>

// A change of several current files of the data folder that belong together (the current method's
// file, element list, standards and matrices) made as one: under the archive lock held exclusive,
// every new image is written to its temporary, and only when all are written are they put in place.
// A reader of the set under the lock held shared (CMethodStore::TakeCurrent) sees the set before the
// change or after it, never parts of both. Each file is written as its own Save would write it.
class CurrentFiles {
public:
    // Adds the file's image as it is now. False, and left out, when the file refuses to be saved over
    // (its load failed: the change would write over data never seen) or holds more than a reader takes.
    template <typename TypeC>
    bool Add(const CFileArray<TypeC>& file)
    {
        if (!file.SaveAllowed() || file.GetSize() > CFileArray<TypeC>::kMaxCount)
            return false;
        CFileArray<TypeC> image = file;
        m_entries.push_back({file.GetName(), file.GetPath(), file.TemporaryPath(), [image](LockedFile& out) {
                                 return image.WriteHeader(out) && image.WriteRecords(out);
                             }});
        return true;
    }
    template <typename TypeC>
    bool Add(const CFileMatrix<TypeC>& file)
    {
        if (!file.SaveAllowed())
            return false;
        CFileMatrix<TypeC> image = file;
        m_entries.push_back({file.GetName(), file.GetPath(), file.TemporaryPath(), [image](LockedFile& out) {
                                 return image.WriteHeader(out) && image.WriteCells(out);
                             }});
        return true;
    }
    bool Empty() const { return m_entries.empty(); }

    // Writes every added file or none. The file that could not be written with the cause (or the lock
    // that could not be taken), empty when all were written. Nothing is asked while the lock is held.
    std::string Write() const;

private:
    struct Entry {
        std::string name;
        std::filesystem::path path;
        std::filesystem::path temporary;
        AtomicSave::Writer write;
    };

    std::vector<Entry> m_entries;
};
