#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// The fixed-width, zero-terminated CP1251 text fields of the shared records: a setter zeroes the whole
// field and keeps at most width - 1 bytes; a getter never reads past the field, terminated or not.
class FixedText {
public:
    template <std::size_t N>
    static void Set(char (&field)[N], std::string_view text)
    {
        static_assert(N > 0);
        std::memset(field, 0, N);
        std::memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
    }

    template <std::size_t N>
    static std::string Get(const char (&field)[N])
    {
        return std::string(View(field));
    }

    // The text in place, valid while the field lives.
    template <std::size_t N>
    static std::string_view View(const char (&field)[N])
    {
        const void* end = std::memchr(field, 0, N);
        return std::string_view(field, end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : N);
    }

    // Copies the text up to its terminator and zeroes the rest (the record assignments' string copy).
    template <std::size_t N>
    static void Copy(char (&to)[N], const char (&from)[N])
    {
        Set(to, Get(from));
    }
};
