#pragma once

// Helpers of the fuzz targets that load shared files: the input becomes a file of the data folder
// ($TELLARIX_FILES, which the fuzz test sets), and a broken property stops the run.
#include "platform/DataFolder.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string_view>

inline bool WriteFuzzDataFile(std::string_view name, const std::uint8_t* data, std::size_t size)
{
    static const bool folder = DataFolder::Ensure();
    std::ofstream out(DataFolder::FileFor(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return folder && out.good();
}

inline void FuzzCheck(bool condition)
{
    if (!condition)
        __builtin_trap();
}
