#pragma once
// Constant element data: the per-Z tables, the energy fits of lines and edges, fluorescence-yield and
// absorption fit coefficients. Numbers are kept exactly as the instrument's tables give them, so that they
// can be checked against their source line by line; only aluminium's atomic weight (a typing fault,
// 26.281) is corrected to 26.98, and the K fluorescence yields and beryllium's absorption, which lay far
// from the measured values, are replaced by published fits (each says why below).

#include <array>
#include <cstddef>
#include <string_view>

namespace ElementTables {

inline constexpr int kElementCount = 99;
inline constexpr int kLineCount = 18;
inline constexpr int kEdgeCount = 9;

struct SElementRow {
  std::string_view symbol;
  std::string_view nameEng;
  std::string_view nameRus;  // UTF-8; converted to CP1251 only where a shared file stores it
  double atomicWeight;       // g/mol
  double density;            // g/cm3, gases included
  double valence;
};

// Indexed by Z - 1.
inline constexpr std::array<SElementRow, kElementCount> kElements{{
    {"H", "Hydrogen", "Водород", 1.001, 8.99e-05, 1},  // 1
    {"He", "Helium", "Гелий", 4.003, 0.000179, 1},  // 2
    {"Li", "Lithium", "Литий", 6.941, 0.534, 1},  // 3
    {"Be", "Beryllium", "Берилий", 9.012, 1.848, 2},  // 4
    {"B", "Boron", "Бор", 10.811, 2.34, 3},  // 5
    {"C", "Carbon", "Углерод", 12.011, 2.1, 4},  // 6
    {"N", "Nitrogen", "Азот", 14.007, 0.00125, 3},  // 7
    {"O", "Oxygen", "Кислород", 15.999, 0.00143, 2},  // 8
    {"F", "Fluorine", "Фтор", 18.998, 0.00167, 1},  // 9
    {"Ne", "Neon", "Неон", 20.18, 0.0009, 1},  // 10
    {"Na", "Sodium", "Натрий", 22.99, 0.971, 1},  // 11
    {"Mg", "Magnesium", "Магний", 24.305, 1.738, 2},  // 12
    {"Al", "Aluminum", "Алюминий", 26.98, 2.69, 3},  // 13
    {"Si", "Silicon", "Кремний", 28.085, 2.33, 4},  // 14
    {"P", "Phosphorus", "Фосфор", 30.974, 2.2, 5},  // 15
    {"S", "Sulfur", "Сера", 32.066, 1.96, 6},  // 16
    {"Cl", "Chlorine", "Хлор", 35.453, 0.00321, 7},  // 17
    {"Ar", "Argon", "Аргон", 39.948, 0.00178, 1},  // 18
    {"K", "Potassium", "Калий", 39.098, 0.862, 1},  // 19
    {"Ca", "Calcium", "Кальций", 40.078, 1.55, 2},  // 20
    {"Sc", "Scandium", "Скандий", 44.956, 2.99, 3},  // 21
    {"Ti", "Titanium", "Титан", 47.88, 4.5, 4},  // 22
    {"V", "Vanadium", "Ванадий", 50.941, 5.96, 5},  // 23
    {"Cr", "Chromium", "Хром", 51.996, 7.18, 6},  // 24
    {"Mn", "Manganese", "Марганец", 54.938, 7.21, 7},  // 25
    {"Fe", "Iron", "Железо", 55.847, 7.87, 3},  // 26
    {"Co", "Cobalt", "Кобальт", 58.933, 8.9, 3},  // 27
    {"Ni", "Nickel", "Никель", 58.691, 8.91, 2},  // 28
    {"Cu", "Copper", "Медь", 63.546, 8.96, 2},  // 29
    {"Zn", "Zinc", "Цинк", 65.392, 7.13, 2},  // 30
    {"Ga", "Gallium", "Галий", 69.723, 5.9, 3},  // 31
    {"Ge", "Germanium", "Германий", 72.612, 5.32, 4},  // 32
    {"As", "Arsenic", "Мышьяк", 74.922, 5.73, 5},  // 33
    {"Se", "Selenium", "Селен", 78.963, 4.28, 6},  // 34
    {"Br", "Bromine", "Бром", 79.904, 3.12, 5},  // 35
    {"Kr", "Krypton", "Криптон", 83.801, 0.00373, 1},  // 36
    {"Rb", "Rubidium", "Рубидий", 85.468, 1.53, 1},  // 37
    {"Sr", "Strontium", "Стронций", 87.621, 2.63, 2},  // 38
    {"Y", "Yttrium", "Иттрий", 88.906, 4.47, 3},  // 39
    {"Zr", "Zirconium", "Цирконий", 91.224, 6.45, 4},  // 40
    {"Nb", "Niobium", "Ниобий", 92.906, 8.57, 5},  // 41
    {"Mo", "Molybdenum", "Молибден", 95.941, 10.22, 6},  // 42
    {"Tc", "Technetium", "Технеций", 97.907, 11.49, 6},  // 43
    {"Ru", "Ruthenium", "Рутений", 101.072, 12.41, 8},  // 44
    {"Rh", "Rhodium", "Родий", 102.905, 12.41, 4},  // 45
    {"Pd", "Palladium", "Палладий", 106.421, 12.02, 4},  // 46
    {"Ag", "Silver", "Серебро", 107.868, 10.5, 1},  // 47
    {"Cd", "Cadmium", "Кадмий", 112.411, 8.65, 2},  // 48
    {"In", "Indium", "Индий", 114.821, 7.31, 3},  // 49
    {"Sn", "Tin", "Олово", 118.711, 7.29, 4},  // 50
    {"Sb", "Antimony", "Сурьма", 121.753, 6.69, 5},  // 51
    {"Te", "Tellurium", "Теллур", 127.603, 6.24, 6},  // 52
    {"I", "Iodine", "Йод", 126.904, 4.93, 7},  // 53
    {"Xe", "Xenon", "Ксенон", 131.292, 0.0059, 1},  // 54
    {"Cs", "Cesium", "Цезий", 132.905, 1.87, 1},  // 55
    {"Ba", "Barium", "Барий", 137.328, 3.59, 2},  // 56
    {"La", "Lanthanum", "Лантан", 138.905, 6.15, 3},  // 57
    {"Ce", "Cerium", "Церий", 140.115, 6.77, 4},  // 58
    {"Pr", "Praseodymium", "Празеодим", 140.908, 6.44, 3},  // 59
    {"Nd", "Neodymium", "Неодим", 144.243, 6.8, 4},  // 60
    {"Pm", "Promethium", "Прометий", 144.913, 7.22, 3},  // 61
    {"Sm", "Samarium", "Самарий", 150.363, 7.4, 3},  // 62
    {"Eu", "Europium", "Европий", 151.966, 5.24, 3},  // 63
    {"Gd", "Gadolinium", "Гадолиний", 157.253, 7.9, 3},  // 64
    {"Tb", "Terbium", "Тербий", 158.925, 8.27, 4},  // 65
    {"Dy", "Dysprosium", "Диспрозий", 162.503, 8.55, 3},  // 66
    {"Ho", "Holmium", "Гольмий", 164.93, 8.8, 3},  // 67
    {"Er", "Erbium", "Эрбий", 167.263, 9.07, 3},  // 68
    {"Tm", "Thulium", "Тулий", 168.934, 9.32, 3},  // 69
    {"Yb", "Ytterbium", "Иттербий", 173.043, 6.97, 3},  // 70
    {"Lu", "Lutetium", "Лютеций", 174.967, 9.84, 3},  // 71
    {"Hf", "Hafnium", "Гафний", 178.492, 13.31, 4},  // 72
    {"Ta", "Tantalum", "Тантал", 180.948, 16.65, 5},  // 73
    {"W", "Tungsten", "Вольфрам", 183.853, 19.35, 6},  // 74
    {"Re", "Rhenium", "Рений", 186.207, 21.02, 7},  // 75
    {"Os", "Osmium", "Осмий", 190.21, 22.57, 8},  // 76
    {"Ir", "Iridium", "Ирридий", 192.223, 22.42, 6},  // 77
    {"Pt", "Platinum", "Платина", 195.083, 21.45, 6},  // 78
    {"Au", "Gold", "Золото", 196.966, 19.32, 3},  // 79
    {"Hg", "Mercury", "Ртуть", 200.593, 13.55, 2},  // 80
    {"Tl", "Thallium", "Таллий", 204.383, 11.85, 3},  // 81
    {"Pb", "Lead", "Свинец", 207.21, 11.34, 4},  // 82
    {"Bi", "Bismuth", "Висмут", 208.98, 9.78, 3},  // 83
    {"Po", "Polonium", "Полоний", 208.982, 9.32, 4},  // 84
    {"At", "Astatine", "Астат", 209.987, 0.0, 1},  // 85
    {"Rn", "Rodon", "Радон", 222.018, 0.00973, 1},  // 86
    {"Fr", "Francium", "Франций", 223.02, 0.0, 1},  // 87
    {"Ra", "Radium", "Радий", 226.025, 5.0, 2},  // 88
    {"Ac", "Actinium", "Актиний", 227.028, 10.07, 3},  // 89
    {"Th", "Thorium", "Торий", 232.038, 11.72, 4},  // 90
    {"Pa", "Protactinium", "Протактиний", 231.036, 15.37, 5},  // 91
    {"U", "Uranium", "Уран", 238.029, 19.04, 4},  // 92
    {"Np", "Neptunium", "Нептуний", 237.048, 20.25, 3},  // 93
    {"Pu", "Plutonium", "Плутоний", 244.064, 19.84, 3},  // 94
    {"Am", "Americium", "Америций", 243.061, 13.87, 3},  // 95
    {"Cm", "Curium", "Кюрий", 247.07, 13.51, 3},  // 96
    {"Bk", "Berkelium", "Берклий", 247.07, 14.78, 3},  // 97
    {"Cf", "Californium", "Калифорний", 242.059, 0.0, 3},  // 98
    {"Es", "Einsteinium", "Эйнштейний", 252.083, 0.0, 3},  // 99
}};

// E(keV) = c0 + c1 Z + c2 Z^2 + c3 Z^3 + c4 Z^4 + c5 Z^5, valid from minZ on (0 below it).
// Rows 0-17: lines in line order; rows 18-20: further fits kept with the table; rows 21-29: edges K..M5.
struct SEnergyFit {
  std::array<double, 6> c;
  int minZ;
};

inline constexpr int kEdgeFitRow = 21;

inline constexpr std::array<SEnergyFit, 30> kEnergyFits{{
    {{0.03148688, -0.01808771, 0.00987304, 9.765846e-06, -6.512301e-08, 2.057676e-09}, 6},  // 0
    {{-0.137601, 0.001235541, 0.009054276, 2.58471e-05, -2.30099e-07, 2.194941e-09}, 20},  // 1
    {{-0.1399095, -0.008785384, 0.01028758, 2.824634e-05, -9.823849e-08, 1.358636e-09}, 14},  // 2
    {{9.695049, -1.15356, 0.06239, -0.001134069, 1.282856e-05, -5.538106e-08}, 34},  // 3
    {{-1.372427, 0.1562154, 0.001630599, 0.0002504917, -2.890185e-06, 1.496488e-08}, 31},  // 4
    {{-0.1068516, -0.0008297638, 0.0008848479, 1.645521e-05, -1.294784e-07, 4.200417e-10}, 20},  // 5
    {{-1.84133, 0.1456602, -0.003923634, 9.334239e-05, -7.302407e-07, 2.232784e-09}, 37},  // 6
    {{-0.2800169, 0.02122423, -0.0001938217, 4.18068e-05, -3.968281e-07, 1.981353e-09}, 20},  // 7
    {{3.839469, -0.3239941, 0.01072464, -0.0001215595, 8.603049e-07, -2.329595e-09}, 40},  // 8
    {{-1.806444, 0.1611602, -0.004957083, 0.0001205541, -1.026203e-06, 3.949398e-09}, 33},  // 9
    {{-2.040568, 0.1744145, -0.005154818, 0.0001195479, -9.834283e-07, 3.574682e-09}, 37},  // 10
    {{3.120544, -0.2552137, 0.008083908, -7.07888e-05, 3.923834e-07, -1.342595e-10}, 40},  // 11
    {{-0.07992459, -0.004735351, 0.0007311986, 3.723517e-05, -3.840286e-07, 2.034708e-09}, 45},  // 12
    {{-9.202729, 0.5812008, -0.01411146, 0.000222012, -1.516948e-06, 4.80612e-09}, 55},  // 13
    {{-0.1603149, 0.01015415, 0.0001801046, 2.728966e-05, -2.105307e-07, 4.784643e-10}, 24},  // 14
    {{-1.519993, 0.1390857, -0.004613087, 0.0001149816, -9.837753e-07, 3.65824e-09}, 26},  // 15
    {{-23.52416, 1.52292, -0.0392689, 0.0005088724, -3.217463e-06, 8.07172e-09}, 57},  // 16
    {{-131.2531, 9.214725, -0.2572545, 0.003573493, -2.458768e-05, 6.722226e-08}, 57},  // 17
    {{24.68468, -1.892828, 0.05683695, -0.000829138, 6.00739e-06, -1.711003e-08}, 41},  // 18
    {{-19.89005, 1.323146, -0.03516256, 0.0004699163, -3.079866e-06, 8.043039e-09}, 56},  // 19
    {{157.788, -9.205211, 0.2140635, -0.002472087, 1.4261e-05, -3.262014e-08}, 57},  // 20
    {{0.1172787, -0.04465722, 0.01210529, -1.569554e-05, 5.861693e-07, -2.04971e-09}, 6},  // 21
    {{0.4098803, -0.04403688, 0.001657577, 3.23073e-05, -4.373702e-07, 2.662024e-09}, 20},  // 22
    {{0.4230414, -0.02910859, 0.0004681759, 5.696433e-05, -6.651198e-07, 3.417335e-09}, 20},  // 23
    {{0.5017762, -0.0445319, 0.001361644, 3.436659e-05, -4.109236e-07, 1.915817e-09}, 20},  // 24
    {{-1.780504, 0.1455348, -0.003909385, 5.920714e-05, -4.044693e-07, 1.520517e-09}, 57},  // 25
    {{1.641887, -0.09514456, 0.002489329, -2.611458e-05, 1.757777e-07, -1.539144e-10}, 57},  // 26
    {{-5.292596, 0.3459698, -0.008647601, 0.0001119862, -6.567881e-07, 1.641959e-09}, 57},  // 27
    {{20.27875, -1.759211, 0.05817274, -0.0009213963, 7.138845e-06, -2.139546e-08}, 57},  // 28
    {{-152.2902, 7.888253, -0.1551049, 0.00140477, -5.345793e-06, 4.859277e-09}, 69},  // 29
}};

inline constexpr std::array<std::string_view, kLineCount> kLineNames{
    "Ka1", "Ka2", "Kb1", "Kb2", "Kb3", "La1", "La2", "Lb1", "Lb2",
    "Lb3", "Lb4", "Lg1", "Lg2", "Lg3", "Ll",  "Ln",  "Ma",  "Mb"};

// Edge each line belongs to (0 K, 1-3 L1-L3, 4-8 M1-M5).
inline constexpr std::array<int, kLineCount> kLineEdge{0, 0, 0, 0, 0, 3, 3, 2, 3, 1, 1, 2, 1, 1, 3, 2, 4, 4};

// Shell of each edge: 0 K, 1 L, 2 M.
inline constexpr std::array<int, kEdgeCount> kEdgeShell{0, 1, 1, 1, 2, 2, 2, 2, 2};

// Fluorescence yield x = a + b Z + c Z^3 by shell K, L, M, with w = x^4 / (1 + x^4). K: Bambynek's fit
// of the measured yields (1972), 10 % below xraylib's (Krause's) at Na, 4 % at Ca, 1 % from Br up. The
// set it replaces (-0.03795, 0.03426, +1.163e-6) put the K yields 25-40 % low for Na-Si and 6-9 % high
// for Cu-Ag.
inline constexpr std::array<double, 3> kYieldA{0.015, -0.11107, -0.00036};
inline constexpr std::array<double, 3> kYieldB{0.0327, 0.01368, 0.00386};
inline constexpr std::array<double, 3> kYieldC{-0.64e-06, -2.177e-07, 2.01e-07};

// Absorption: ten energy regions bounded by the edges (0 above K ... 9 below M5), each with a fit set
// and a divisor; fit sets give mu = exp(A L^2 + B L + C) / D x lambda^n, L = ln Z, lambda in angstrom.
inline constexpr int kRegionCount = 10;
inline constexpr std::array<int, kRegionCount> kRegionFitSet{0, 1, 1, 1, 2, 2, 2, 2, 2, 3};
inline constexpr std::array<double, kRegionCount> kRegionDivisor{1.0, 1.0,   1.17,  1.63,  1.0,
                                                                 1.16, 1.4, 1.621, 1.783, 1.0};
inline constexpr std::array<double, 4> kFitA{-0.232229, -0.254471, 0.256216, 1.35917};
inline constexpr std::array<double, 4> kFitB{4.07005, 4.76925, 1.15119, -9.49212};
inline constexpr std::array<double, 4> kFitC{-6.22075, -10.3788, -5.68485, 18.6408};

// Light elements (Z 1-10): mu = coefficient x (12.38 / E)^exponent. Beryllium is the windows' element,
// so its pair goes through the total attenuation where a window absorbs, 604 and 21.3 cm²/g at 1 and
// 3 keV (xraylib's). The pair 0.35, 2.86 lay 16-22 % below it at 1.0-1.7 keV, which made a 10 um
// detector window pass 29 % too much at 1 keV and 13 % too much Mg Ka. Above 5 keV a Be window passes
// over 99 % either way.
inline constexpr std::array<double, 10> kLightCoefficient{0, 0, 0.135, 0.285, 0.74, 1.35, 2.21, 3.34, 4.9, 6.67};
inline constexpr std::array<double, 10> kLightExponent{0, 0, 2.28, 3.04, 2.85, 2.84, 2.83, 2.82, 2.81, 2.8};
inline constexpr int kFirstFittedZ = 11;

// keV x angstrom: the fitted region uses 12.398, the light-element fit 12.38.
inline constexpr double kHcFit = 12.398;
inline constexpr double kHcLight = 12.38;

// Z of a symbol compared without regard to ASCII case, or 0 when no element has it.
constexpr int FindSymbol(std::string_view text) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (int z = 1; z <= kElementCount; ++z) {
    const std::string_view symbol = kElements[static_cast<std::size_t>(z - 1)].symbol;
    if (symbol.size() != text.size())
      continue;
    bool equal = true;
    for (std::size_t i = 0; i < text.size() && equal; ++i)
      equal = upper(symbol[i]) == upper(text[i]);
    if (equal)
      return z;
  }
  return 0;
}

static_assert(FindSymbol("fe") == 26 && FindSymbol("Es") == 99 && FindSymbol("Xx") == 0);

}  // namespace ElementTables
