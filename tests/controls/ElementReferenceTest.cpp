#include "controls/CElementReference.h"
#include "physics/CElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(ElementReferenceTest, WeightsAndDensitiesAgreeWithThePhysicsTable)
{
    for (int z = 1; z <= 99; ++z) {
        CElement element;
        ASSERT_TRUE(element.Initialize(z));
        EXPECT_NEAR(CElementReference::AtomicWeight(z), element.AtomicWeight(), 0.01) << z;
        EXPECT_DOUBLE_EQ(CElementReference::Density(z), element.Density()) << z;
    }
    struct Row {
        int z;
        double a, p;
    };
    const Row rows[] = {{1, 1.001, 0.0000899}, {2, 4.003, 0.000179}, {6, 12.011, 2.1}, {8, 15.999, 0.00143},
                        {26, 55.847, 7.87},    {29, 63.546, 8.96},   {43, 97.907, 11.49}, {82, 207.21, 11.34},
                        {92, 238.029, 19.04},  {99, 252.083, 0.0}};
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(CElementReference::AtomicWeight(row.z), row.a) << row.z;
        EXPECT_DOUBLE_EQ(CElementReference::Density(row.z), row.p) << row.z;
    }
    EXPECT_EQ(CElementReference::AtomicWeight(0), 0.0);
    EXPECT_EQ(CElementReference::Density(100), 0.0);
    int below = 0;
    for (int z = 1; z <= 99; ++z)
        below += CElementReference::Density(z) < 1.0 ? 1 : 0;
    EXPECT_EQ(below, 18);
}

TEST(ElementReferenceTest, CategoryColoursAreCaseInsensitiveAndGreyWithoutCategory)
{
    struct Case {
        const char* symbol;
        int category;
        ColorRef colour;
    };
    const Case cases[] = {
        {"Fe", 5, MakeColorRef(100, 123, 225)}, {"fe", 5, MakeColorRef(100, 123, 225)},
        {"H", 1, MakeColorRef(51, 153, 255)},   {"At", 2, MakeColorRef(255, 166, 121)},
        {"Rn", 3, MakeColorRef(0, 176, 172)},   {"Es", 4, MakeColorRef(221, 117, 186)},
        {"Fm", 0, MakeColorRef(192, 192, 192)}, {"", 0, MakeColorRef(192, 192, 192)},
        {"Xx", 0, MakeColorRef(192, 192, 192)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CElementReference::Category(c.symbol), c.category) << c.symbol;
        EXPECT_EQ(CElementReference::CategoryColor(c.symbol), c.colour) << c.symbol;
    }
}

TEST(ElementReferenceTest, ConditionsPerSeries)
{
    EXPECT_EQ(CElementReference::Conditions(26, 0), "U: 25 кВ,  F: V,  A: Воздух");
    EXPECT_EQ(CElementReference::Conditions(26, 1), "U: 10 кВ,  F: без,  A: Вакуум");
    EXPECT_EQ(CElementReference::Conditions(26, 2), "");
    EXPECT_EQ(CElementReference::Conditions(82, 1), "U: 35 кВ,  F: Cu,  A: Воздух");
    EXPECT_EQ(CElementReference::Conditions(82, 2), "U: 12 кВ,  F: Al,  A: Вакуум");
    EXPECT_EQ(CElementReference::Conditions(6, 0), "U: 5 кВ,  F: без,  A: Вакуум");
    EXPECT_EQ(CElementReference::Conditions(99, 1), "U: 40 кВ,  F: Cu,  A: Воздух");
    EXPECT_EQ(CElementReference::Conditions(3, 0), "");
    EXPECT_EQ(CElementReference::Conditions(0, 0), "");
    EXPECT_EQ(CElementReference::Conditions(26, 3), "");
}
