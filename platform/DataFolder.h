#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The one folder in which all programs of the system keep their shared files:
// $TELLARIX_FILES if set and not empty, else $HOME/TellarixFiles.
class DataFolder {
public:
    static std::filesystem::path Path();
    // <folder>/<name>.sav; the name is not checked here (see IsValidName).
    static std::filesystem::path FileFor(std::string_view name);
    // A shared-file name must stay inside the folder: not empty, no '/' or '\\', not "." or "..".
    static bool IsValidName(std::string_view name);
    // Creates the folder (and its parents) when missing; false when it cannot be made.
    static bool Ensure();
};
