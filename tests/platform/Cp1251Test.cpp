#include "platform/Cp1251.h"

#include <gtest/gtest.h>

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
