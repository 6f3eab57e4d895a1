#pragma once

#include <string>
#include <string_view>

// A pattern for archive titles and groups: "?" matches any one character, "*" accepts the rest of the
// name (whatever follows it in the mask is not looked at); every other character stands for itself
// without regard to case (CP1251 fold, Cyrillic included). The empty mask matches only the empty name.
class CNameMask {
public:
    explicit CNameMask(std::string_view mask);
    bool Match(std::string_view name) const;

private:
    std::string m_mask;  // upper-cased
};
