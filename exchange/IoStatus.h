#pragma once

// The outcome of every load, save, scan and rewrite of a shared file. A busy file is never bad format,
// and no caller saves data that it failed to load.
enum class IoStatus {
    Ok,         // read or written whole
    Missing,    // no such file (reported at once; nothing is created)
    Empty,      // a 0-byte file, or a header with no record block: an empty array
    Busy,       // another holder kept the lock past the retries; or a save refused after a failed load
    BadFormat,  // a length, size or count out of range, or a cut image
    IoError     // the system refused a read or write, or the name is not a shared-file name
};
using LoadStatus = IoStatus;

// A status with the system's cause of its failure (an errno value; 0 when there is none to tell).
struct IoResult {
    IoStatus status = IoStatus::Ok;
    int error = 0;
};

constexpr const char* ToString(IoStatus status)
{
    switch (status) {
    case IoStatus::Ok: return "ok";
    case IoStatus::Missing: return "missing";
    case IoStatus::Empty: return "empty";
    case IoStatus::Busy: return "busy";
    case IoStatus::BadFormat: return "bad format";
    case IoStatus::IoError: return "I/O error";
    }
    return "?";
}

// True when the data the caller now holds is what the file holds (or the file has none).
constexpr bool IsLoaded(IoStatus status)
{
    return status == IoStatus::Ok || status == IoStatus::Empty || status == IoStatus::Missing;
}
