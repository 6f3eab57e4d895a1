/*
 * Checks the element-information object directly: it starts on hydrogen, accepts a lower-case
 * symbol, gives 0 for out-of-range line indexes, and falls back to hydrogen after a refused
 * symbol.
 */
#include "server/CElementInfoControl.h"

#include <gtest/gtest.h>

TEST(ElementInfoControl, SymbolsAndLineEnergies)
{
    CElementInfoControl info;
    EXPECT_EQ(info.GetElement(), "H");
    EXPECT_EQ(info.GetLineEnergy(0), 0.0);

    EXPECT_TRUE(info.SetElement("fe"));
    EXPECT_EQ(info.GetElement(), "Fe");
    EXPECT_NEAR(info.GetLineEnergy(0), 6.40, 0.01);  // Ka1, keV
    EXPECT_EQ(info.GetLineEnergy(18), 0.0);
    EXPECT_EQ(info.GetLineEnergy(-1), 0.0);

    for (const char* bad : {"Xx", "", "中"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(info.SetElement(QString::fromUtf8(bad)));
        EXPECT_EQ(info.GetElement(), "H");
    }
}
