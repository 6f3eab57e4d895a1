#pragma once

#include "exchange/IoStatus.h"

// The outcome of an archive operation. Busy is never damage: a scan that could not take the lock
// reports Busy and moves nothing aside.
enum class ArchiveStatus {
    Ok,         // stored, found, changed
    NotFound,   // no image matched (or no archive file): nothing was changed
    Declined,   // the user declined to replace: nothing was written
    Busy,       // another program held the archive past the retries
    IoError     // a read, write, copy or rename failed; the archive is as it was
};

constexpr const char* ToString(ArchiveStatus status)
{
    switch (status) {
    case ArchiveStatus::Ok: return "ok";
    case ArchiveStatus::NotFound: return "not found";
    case ArchiveStatus::Declined: return "declined";
    case ArchiveStatus::Busy: return "busy";
    case ArchiveStatus::IoError: return "I/O error";
    }
    return "?";
}
