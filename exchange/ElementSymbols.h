#pragma once

#include <array>
#include <string_view>

// The chemical symbols of Z 1 to 99, for records that name an element by its symbol
// (filter and target materials). Entry i is the symbol of Z = i + 1.
inline constexpr std::array<std::string_view, 99> kElementSymbols = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",
    "S",  "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn",
    "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh",
    "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd",
    "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re",
    "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At", "Rn", "Fr", "Ra", "Ac", "Th",
    "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es"};

// Z of a symbol compared without regard to case; a text that names no element gives hydrogen (1),
// as the element class does.
constexpr int AtomicNumberOfSymbol(std::string_view symbol)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < kElementSymbols.size(); ++i) {
        const std::string_view s = kElementSymbols[i];
        if (s.size() != symbol.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < s.size() && same; ++k)
            same = upper(s[k]) == upper(symbol[k]);
        if (same)
            return static_cast<int>(i) + 1;
    }
    return 1;
}
