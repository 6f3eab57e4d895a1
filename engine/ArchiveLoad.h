#pragma once

#include "exchange/ArchiveStatus.h"
#include "exchange/CFileArchive.h"
#include "exchange/IoStatus.h"

#include <string>
#include <string_view>

// The image of a title in an archive, as a load status of the engine: a title that is not there is
// Missing, an archive another program holds is Busy.
template <typename TypeC>
IoStatus LoadFromArchive(std::string_view archiveName, const std::string& title, CFileArray<TypeC>& image)
{
    CFileArchive<TypeC> archive;
    archive.SetName(archiveName);
    switch (archive.Load(title, image)) {
    case ArchiveStatus::Ok: return IoStatus::Ok;
    case ArchiveStatus::NotFound: return IoStatus::Missing;
    case ArchiveStatus::Busy: return IoStatus::Busy;
    case ArchiveStatus::Declined:
    case ArchiveStatus::IoError: break;
    }
    return IoStatus::IoError;
}
