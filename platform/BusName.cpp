/*
 * Builds and reads the bus names that link programs sharing one data folder. For joins
 * FolderPrefix, the program and ".P" with the pid. FolderPrefix hashes the folder's canonical
 * text, so any spelling of one folder gives one prefix. Parse takes a name apart again and keeps
 * the same rules, so a name from For parses back to its program and pid.
 */
#include "platform/BusName.h"

#include <charconv>
#include <cstdio>
#include <system_error>

namespace {

bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// FNV-1a, 32 bits: stable across builds and programs, which std::hash is not.
std::uint32_t Fnv1a(std::string_view text)
{
    std::uint32_t h = 2166136261u;
    // Each byte is mixed in by xor and then a multiply that wraps modulo 2^32, which unsigned
    // arithmetic defines.
    for (const char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

std::string CanonicalText(const std::filesystem::path& folder)
{
    std::error_code ec;
    // Resolves links and dot elements for the part of the path that exists. If that fails, a
    // lexically normalized absolute path is used instead.
    std::filesystem::path p = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        p = std::filesystem::absolute(folder, ec).lexically_normal();
    std::string text = p.string();
    // The size check keeps the root "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();  // "dir/" and "dir" are one folder
    return text;
}

}  // namespace

std::string BusName::FolderPrefix(const std::filesystem::path& folder)
{
    char hex[9];
    // Nine bytes hold eight upper-case hex digits and the terminator, zero-padded: a hash of
    // 0x1A2B prints as "00001A2B".
    std::snprintf(hex, sizeof hex, "%08X", Fnv1a(CanonicalText(folder)));
    return std::string("org.tellarix.F") + hex + ".";
}

std::optional<std::string> BusName::For(const std::filesystem::path& folder, std::string_view program,
                                        std::uint32_t pid)
{
    if (!IsValidProgram(program))
        return std::nullopt;
    return FolderPrefix(folder) + std::string(program) + ".P" + std::to_string(pid);
}

std::optional<BusName::Parts> BusName::Parse(std::string_view busName, std::string_view prefix)
{
    if (prefix.empty() || !busName.starts_with(prefix))
        return std::nullopt;
    const std::string_view rest = busName.substr(prefix.size());
    // IsValidProgram rejects '.', so only the first ".P" can end a valid program name.
    const std::size_t dot = rest.find(".P");
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::string_view program = rest.substr(0, dot);
    const std::string_view digits = rest.substr(dot + 2);
    // One spelling per pid: no sign, no leading zeros.
    if (!IsValidProgram(program) || digits.empty() || digits.size() > 10 || (digits[0] == '0' && digits.size() > 1))
        return std::nullopt;
    Parts parts{std::string(program), 0};
    // A larger 10-digit value such as "4294967296" fails as out of range, and the end check
    // rejects trailing text such as "12a".
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), parts.pid);
    if (ec != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return parts;
}

bool BusName::IsValidProgram(std::string_view program)
{
    if (program.empty() || program.size() > 64 || (program[0] >= '0' && program[0] <= '9'))
        return false;
    for (const char c : program)
        if (!IsNameChar(c))
            return false;
    return true;
}
