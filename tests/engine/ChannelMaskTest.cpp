#include "engine/CChannelMask.h"

#include "engine/CMaterialSpectrum.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

CChannelMask MaskOf(std::initializer_list<std::pair<int, int>> runs)
{
    CChannelMask mask;
    mask.CreateMask();
    for (const auto& [from, to] : runs)
        for (int c = from; c <= to; ++c)
            mask.SetChannel(c, true);
    return mask;
}

} // namespace

TEST(ChannelMask, WithoutAMaskNothingWorks)
{
    CChannelMask mask;
    EXPECT_FALSE(mask.HasMask());
    EXPECT_EQ(mask.Count(), 0);
    EXPECT_FALSE(mask.BuildIntervals());
    EXPECT_FALSE(mask.SetChannel(3, true));
    std::vector<double> values(2048, 1.0), out(2048, -1.0);
    EXPECT_EQ(mask.Extract(values.data(), out.data(), false), 0);
    EXPECT_EQ(out[0], -1.0);
    CChannelMask other = MaskOf({{1, 2}});
    EXPECT_FALSE(mask.Merge(other));
    EXPECT_FALSE(other.Merge(mask));
    EXPECT_FALSE(other.SetChannel(2048, true));
    EXPECT_FALSE(other.SetChannel(-1, true));
}

TEST(ChannelMask, MergeOrsTheChannelsAndAppendsThePairs)
{
    CChannelMask a = MaskOf({{10, 12}});
    a.Add(0, 0);
    CChannelMask b = MaskOf({{12, 14}, {100, 100}});
    b.Add(1, 2);
    b.Add(3, 1);
    ASSERT_TRUE(a.Merge(b));
    EXPECT_EQ(a.Count(), 6);
    EXPECT_EQ(a.ListA(), (std::vector<std::int32_t>{0, 1, 3}));
    EXPECT_EQ(a.ListB(), (std::vector<std::int32_t>{0, 2, 1}));
}

TEST(ChannelMask, IntervalsOfRunsAndARunToTheLastChannel)
{
    CChannelMask mask = MaskOf({{5, 7}, {9, 9}, {2040, 2047}});
    ASSERT_TRUE(mask.BuildIntervals());
    const auto& intervals = mask.Intervals();
    ASSERT_EQ(intervals.size(), 3u);
    EXPECT_EQ(intervals[0].nStart, 5);
    EXPECT_EQ(intervals[0].nEnd, 8);
    EXPECT_EQ(intervals[0].values, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(intervals[1].nStart, 9);
    EXPECT_EQ(intervals[1].nEnd, 10);
    EXPECT_EQ(intervals[2].nStart, 2040);
    EXPECT_EQ(intervals[2].nEnd, 0);
    EXPECT_TRUE(intervals[2].values.empty());
}

TEST(ChannelMask, ExtractCompressedAndFull)
{
    CChannelMask mask = MaskOf({{3, 4}, {2047, 2047}});
    std::vector<double> values(2048);
    for (int i = 0; i < 2048; ++i)
        values[i] = i;
    std::vector<double> out(2048, -1.0);
    ASSERT_EQ(mask.Extract(values.data(), out.data(), true), 3);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[1], 4.0);
    EXPECT_EQ(out[2], 2047.0);
    ASSERT_EQ(mask.Extract(values.data(), out.data(), false), 2048);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_EQ(out[4], 4.0);
    EXPECT_EQ(out[2047], 2047.0);
}

TEST(ChannelMask, SeriesArraysOfTheModel)
{
    CMaterialSpectrum model;
    model.AddElementEntry(0);
    CChannelMask mask = MaskOf({{0, 1}});
    std::vector<double> out(2048, -1.0);
    // No model, an entry or series outside the model, the second array: nothing to extract.
    EXPECT_EQ(mask.ExtractSeries(0, 0, 0, out.data(), true), 0);
    mask.SetModel(&model);
    EXPECT_EQ(mask.ExtractSeries(5, 0, 0, out.data(), true), 0);
    EXPECT_EQ(mask.ExtractSeries(0, 3, 0, out.data(), true), 0);
    EXPECT_EQ(mask.ExtractSeries(0, 0, 1, out.data(), true), 0);
    // A series without a modelled spectrum yet has nothing either.
    EXPECT_EQ(mask.ExtractSeries(0, 0, 0, out.data(), true), 0);
    ASSERT_TRUE(model.Entry(0).Series(0).Allocate(2048, 2.5));
    EXPECT_EQ(mask.ExtractSeries(0, 0, 0, out.data(), true), 2);
    EXPECT_EQ(out[0], 2.5);
    EXPECT_EQ(out[1], 2.5);
}
