#pragma once

#include "platform/MessageBus.h"

#include <cstdint>
#include <string>

// One row of a post office's process snapshot: a program of the system on this data folder.
// The thread count and base priority of the original rows were never used and have no bus equivalent.
struct CProcessEntry {
    std::uint32_t processId = 0;
    std::string exeFile;  // the program name in ProgramTable's canonical form ("TQMATH")
    BusPeer peer;         // how to reach it
};
