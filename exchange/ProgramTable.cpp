#include "exchange/ProgramTable.h"

std::string ProgramTable::Canonical(std::string_view name)
{
    std::string upper(name);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (upper.size() > 4 && upper.ends_with(".EXE"))
        upper.resize(upper.size() - 4);
    return upper;
}

bool ProgramTable::Matches(std::size_t row, std::string_view programName)
{
    return row < Names.size() && Canonical(Names[row]) == Canonical(programName);
}
