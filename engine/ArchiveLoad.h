#pragma once

#include "exchange/ArchiveStatus.h"
#include "exchange/CFileArchive.h"
#include "exchange/IoStatus.h"

#include <string>
#include <string_view>

// The image of a title in an archive, as a load status of the engine: a title that is not there is
// Missing, an archive another program holds is Busy, one damaged before the title was found BadFormat.
template <typename TypeC>
IoStatus LoadFromArchive(std::string_view archiveName, const std::string& title, CFileArray<TypeC>& image)
{
    CFileArchive<TypeC> archive;
    archive.SetName(archiveName);
    switch (archive.Load(title, image)) {
    case ArchiveStatus::Ok: return IoStatus::Ok;
    // Not in what could be read of a damaged archive: it may be in the rest.
    case ArchiveStatus::NotFound: return archive.Damaged() ? IoStatus::BadFormat : IoStatus::Missing;
    case ArchiveStatus::Busy: return IoStatus::Busy;
    case ArchiveStatus::Declined:
    case ArchiveStatus::IoError: break;
    }
    return IoStatus::IoError;
}
