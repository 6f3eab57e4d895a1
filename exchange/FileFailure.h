#pragma once

#include "exchange/ArchiveStatus.h"
#include "exchange/IoStatus.h"

#include <cstdint>
#include <string>
#include <string_view>

// What the operator is told about a shared file that could not be read or written: the file by its
// name in the data folder and the cause, e.g. "CResultArchive.sav: нет места на диске". Callers put
// what failed in front ("Не удалось сохранить результат в ...").
class FileFailure {
public:
    static std::string Describe(std::string_view name, IoStatus status, int error);
    // A file of the data folder that is no shared file (the archives' lock), by its whole name.
    static std::string DescribeFile(std::string_view fileName, IoStatus status, int error);
    // roomNeeded: the room a rewrite refused for lack of it needed (0: not known or not the cause).
    static std::string Describe(std::string_view name, ArchiveStatus status, int error, std::int64_t roomNeeded = 0);

    template <typename FileT>
    static std::string Of(const FileT& file, IoStatus status)
    {
        return Describe(file.GetName(), status, file.LastError());
    }
    // An archive whose read stopped at damage says so: what was not found may lie beyond it.
    template <typename ArchiveT>
    static std::string Of(const ArchiveT& archive, ArchiveStatus status)
    {
        if (archive.Damaged() && (status == ArchiveStatus::NotFound || status == ArchiveStatus::Ok))
            return Damaged(archive.GetName());
        return Describe(archive.GetName(), status, archive.LastError(), archive.RoomNeeded());
    }
    // An archive that ends in bytes that are no whole record.
    static std::string Damaged(std::string_view name);
};
