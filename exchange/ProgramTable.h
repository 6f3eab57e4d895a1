#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The programs a post office can select: row i is bit i of its mask. The names are the executables'
// (without extension on this platform) and are compared upper-cased, with a trailing ".EXE" dropped,
// so a row written "TELLARIX.EXE" and a program joined as "tellarix" still meet.
class ProgramTable {
public:
    static constexpr std::array<std::string_view, 4> Names = {"Tellarix", "tqMath", "tqDevice", "tqMCA"};
    static constexpr int AllPrograms = 15;

    // The form in which names are compared: upper-cased (ASCII), without a trailing ".EXE".
    static std::string Canonical(std::string_view name);
    // Whether a program of that name is row `row` of the table.
    static bool Matches(std::size_t row, std::string_view programName);
};
