#pragma once

#include <array>
#include <string>
#include <vector>

// The texts of the element information pop-up of the periodic table; kept only in memory.
// The display control that fills them gives them their meaning.
class CElementInfoRecord {
public:
    CElementInfoRecord() = default;
    CElementInfoRecord(const CElementInfoRecord&) = default;
    CElementInfoRecord& operator=(const CElementInfoRecord&) = default;
    virtual ~CElementInfoRecord() = default;

    std::vector<std::string> m_aTextsA;
    std::vector<std::string> m_aTextsB;
    std::array<std::string, 6> m_strTexts;
};
