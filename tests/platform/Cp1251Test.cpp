#include "platform/Cp1251.h"

#include <gtest/gtest.h>

#include <utility>

TEST(Cp1251, RoundTripsEveryAssignedByte)
{
    for (int b = 1; b < 256; ++b) {
        if (b == 0x98)
            continue;
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Cp1251::FromUtf8(Cp1251::ToUtf8(one)), one) << b;
    }
}

TEST(Cp1251, KnownTextsBothWays)
{
    const std::string bytes = "\xCF\xF0\xEE\xE1\xE0 \xB8\xA8 \xB9";  // "Проба ёЁ №"
    EXPECT_EQ(Cp1251::ToUtf8(bytes), "Проба ёЁ №");
    EXPECT_EQ(Cp1251::FromUtf8("Проба ёЁ №"), bytes);
    EXPECT_EQ(Cp1251::ToUtf8("\x98"), "\xEF\xBF\xBD");
    EXPECT_EQ(Cp1251::FromUtf8("a\xE4\xB8\x80z\xC3"), "a?z?");  // no CJK in the code page; cut sequence
}

TEST(Cp1251, UpperFoldCoversLatinAndCyrillic)
{
    EXPECT_EQ(Cp1251::ToUtf8(Cp1251::ToUpper(Cp1251::FromUtf8("abz проба ёжя ўєїіґјѕђѓљњќћџ 1µ"))),
              "ABZ ПРОБА ЁЖЯ ЎЄЇІҐЈЅЂЃЉЊЌЋЏ 1µ");
    for (int b = 0xC0; b < 0xE0; ++b)  // capitals stay
        EXPECT_EQ(Cp1251::ToUpper(static_cast<char>(b)), static_cast<char>(b));
}

// What FromUtf8 would store as '?', named; a typed '?' is its own byte.
TEST(Cp1251, LackingNamesTheFirstCharacterWithoutAByte)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Проба 12Х18Н10Т № 5, µ?", ""},
        {"Сталь 中 β", "中"},
        {"α-латунь", "α"},           // Greek has no byte but µ
        {"проба 😀", "😀"},         // beyond the basic plane, written back whole
        {"a\xC3", "\xEF\xBF\xBD"},  // a cut sequence
    };
    for (const auto& [text, lacking] : cases)
        EXPECT_EQ(Cp1251::Lacking(text), lacking) << text;
}
