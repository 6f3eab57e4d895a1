#include "engine/CLineIntensity.h"
#include "engine/CMeasureCondition.h"
#include "engine/CSpectrumRanges.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(MeasureCondition, DefaultsAndTheShortConstructor)
{
    const CMeasureCondition d;
    EXPECT_EQ(d.m_nNumber, 1);
    EXPECT_EQ(d.m_nSourceKind, 1);
    EXPECT_EQ(d.m_nFilter, 1);
    EXPECT_EQ(d.m_dFurther, 4.0);
    EXPECT_EQ(d.m_nChannelCount, 2048);
    EXPECT_EQ(d.m_dGain, 0.01);
    const CMeasureCondition c(2, 35.0, 150.0, 3, 60.0);
    EXPECT_EQ(c.m_nSourceKind, 2);
    EXPECT_EQ(c.m_dVoltage, 35.0);
    EXPECT_EQ(c.m_dCurrent, 150.0);
    EXPECT_EQ(c.m_nFilter, 3);
    EXPECT_EQ(c.m_dTime, 60.0);
    EXPECT_EQ(c.m_nChannelCount, 2048);
}

TEST(LineIntensity, StatisticsScaleWithTime)
{
    CLineIntensity line;
    line.m_dNet = 100.0;
    line.m_dBackground = 25.0;
    EXPECT_NEAR(line.Statistics(4.0), 3.0 * std::sqrt(500.0) / 400.0, 1e-12);
    EXPECT_NEAR(line.m_dThreeSigma, 3.0 * std::sqrt(500.0), 1e-12);
    EXPECT_NEAR(line.m_dRelDetectionLimit, 3.0 * 10.0 / 400.0, 1e-12);
    CLineIntensity empty;
    empty.m_dBackground = -4.0;  // never a NaN sigma
    EXPECT_EQ(empty.Statistics(1.0), 0.0);
    EXPECT_EQ(empty.m_dThreeSigma, 0.0);
}

TEST(SpectrumRanges, RangeOfAnEnergyAndClampedIndexes)
{
    CSpectrumRanges ranges;
    EXPECT_EQ(ranges.GetCount(), 1);
    EXPECT_EQ(ranges.ChannelCount(0), 2048);
    ranges.SetRanges({{1024, 0.01}, {2048, 0.02}});
    EXPECT_EQ(ranges.RangeOf(5.0), 0);
    EXPECT_EQ(ranges.RangeOf(10.24), 1);   // not below 1024 × 0.01
    EXPECT_EQ(ranges.RangeOf(100.0), 1);   // beyond every range: the last
    EXPECT_EQ(ranges.Gain(-3), 0.01);
    EXPECT_EQ(ranges.Gain(9), 0.02);
}
