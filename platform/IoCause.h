#pragma once

#include <cstdint>
#include <string>

// The cause of a failed read or write as the operator reads it: the system's error code in the
// program's own language (strerror would speak the locale's, and say nothing useful for a link).
class IoCause {
public:
    static std::string Text(int error);
    // "2.8 МБ": how much room a rewrite needs, in the unit a person reads at a glance.
    static std::string Size(std::int64_t bytes);
};
