#pragma once

#include <array>
#include <string>

// One element's KLM line markers on the spectrum display; kept only in memory.
// Lines 0..17 are the element's emission lines, 18..23 the escape and sum peaks derived from them.
class CKlmMarker {
public:
    static constexpr int kLines = 24;

    CKlmMarker() = default;
    CKlmMarker(const CKlmMarker&) = default;
    CKlmMarker& operator=(const CKlmMarker&) = default;
    virtual ~CKlmMarker() = default;

    int m_nZ = 0;  // 1..99 once set
    std::string m_strSymbol;
    std::array<double, kLines> m_dEnergy{};     // keV
    std::array<double, kLines> m_dIntensity{};  // % of the strongest line
    std::array<int, kLines> m_nLineX{};         // kept for the display
    std::array<int, kLines> m_nLineTop{};       // kept for the display
};
