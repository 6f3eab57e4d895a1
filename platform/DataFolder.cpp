/*
 * Finds the shared folder from the environment, builds file paths in it, and checks names.
 */
#include "platform/DataFolder.h"

#include <cstdlib>
#include <system_error>

std::filesystem::path DataFolder::Path()
{
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("TELLARIX_FILES"); env && *env)
        return std::filesystem::path(env);
    const char* home = std::getenv("HOME");
    // With no HOME, the folder is relative to the working directory.
    return std::filesystem::path(home && *home ? home : ".") / "TellarixFiles";
}

std::filesystem::path DataFolder::FileFor(std::string_view name)
{
    return Path() / (std::string(name) + ".sav");
}

bool DataFolder::IsValidName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find_first_of("/\\") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool DataFolder::Ensure()
{
    std::error_code ec;
    std::filesystem::create_directories(Path(), ec);
    // True also when the folder already existed, and false when a non-folder stands at the path.
    return std::filesystem::is_directory(Path(), ec);
}
