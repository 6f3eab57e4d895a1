#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The session-bus names of the system's programs: org.tellarix.F<8 hex>.<Program>.P<pid>. The hex part
// is a hash of the canonical data folder, so that only programs sharing one folder see each other; the
// letters before the hash and the pid keep every element from starting with a digit, which D-Bus forbids.
class BusName {
public:
    struct Parts {
        std::string program;
        std::uint32_t pid = 0;
    };

    // "org.tellarix.F<hash>.": the start of every name on this data folder.
    static std::string FolderPrefix(const std::filesystem::path& folder);
    // The program's name; none when the program name cannot be a name element.
    static std::optional<std::string> For(const std::filesystem::path& folder, std::string_view program,
                                          std::uint32_t pid);
    // The program and pid of a name that starts with `prefix`; none for any other name.
    static std::optional<Parts> Parse(std::string_view busName, std::string_view prefix);
    // Letters, digits and '_', not starting with a digit, at most 64 characters.
    static bool IsValidProgram(std::string_view program);
};
