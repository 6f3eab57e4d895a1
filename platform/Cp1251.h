#pragma once

#include <string>
#include <string_view>

// Code page 1251, the 8-bit encoding of every text in the shared files. Conversion happens only at
// the edges (UI, console); stored texts stay CP1251 bytes.
class Cp1251 {
public:
    // CP1251 bytes to UTF-8; the one unassigned byte 0x98 becomes U+FFFD.
    static std::string ToUtf8(std::string_view cp1251);
    // UTF-8 to CP1251 bytes; a character the code page lacks, or a broken UTF-8 sequence, becomes '?'.
    static std::string FromUtf8(std::string_view utf8);
    // The first character of the UTF-8 text that FromUtf8 would turn into '?' (a character the code page
    // lacks, or a broken sequence as U+FFFD), in UTF-8; empty when every character has its byte.
    static std::string Lacking(std::string_view utf8);
    // The code page's upper-case fold: Latin and Cyrillic letters (Ё, Ў, Є, Ї, І, Ґ, Ј, Ѕ, Ђ, Ѓ, Љ,
    // Њ, Ќ, Ћ, Џ included); every other byte stays.
    static char ToUpper(char c);
    static std::string ToUpper(std::string_view cp1251);
    static char32_t ToUnicode(unsigned char c);
};
