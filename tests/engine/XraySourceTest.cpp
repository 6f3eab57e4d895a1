#include "EngineFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(XraySource, WithoutItsObjectASourceAnswersNothing)
{
    CXraySource source;
    source.m_nSelectSource = 1;
    EXPECT_EQ(source.GetLineCount(), 0);
    EXPECT_EQ(source.GetSourceElement().Number(), 1);
    EXPECT_EQ(source.GetAnodeVoltage(), 0.0);
    std::vector<double> out(3, -1.0);
    EXPECT_EQ(source.GetContIntens(out), 0);
    EXPECT_EQ(out[0], -1.0);
}

TEST(XraySource, CopyFollowsTheOtherSourcesObjects)
{
    CXrayTube tube;
    tube.SetAnode(42);
    tube.SetVoltage(30.0);
    CSample target;
    target.SetTube(tube);
    target.SetSelectSource(1);
    CXraySource withTarget;
    withTarget.SetTarget(target);
    withTarget.m_nSelectSource = 2;
    // The voltage of a target-selected source is the voltage of the tube behind the target.
    EXPECT_EQ(withTarget.GetAnodeVoltage(), 30.0);
    withTarget.SelectFilter(3);  // a target has no filter: nothing happens
    CXraySource copy;
    copy = withTarget;
    ASSERT_NE(copy.Target(), nullptr);
    EXPECT_NE(copy.Target(), withTarget.Target());  // its own copy
    CXraySource tubeOnly;
    tubeOnly.SetTube(tube);
    copy = tubeOnly;
    EXPECT_EQ(copy.Target(), nullptr);
    copy.m_nSelectSource = 2;
    EXPECT_EQ(copy.GetAnodeVoltage(), 0.0);
}

TEST(XraySource, SecondaryTargetExcitesTheSample)
{
    // Tube 2 (Rh) excites a Zr target whose Zr K lines (15.8 keV) excite Cu and Zn in the sample.
    CDeviceParams params;
    params.targets = {{"Zr", 1.0f}};
    CDevice device{params};
    CSample& sample = device.m_sample;
    sample.SetMoleculaCount(2);
    SetCompound(sample.Molecula(0), {{29, 1}}, 7.9, 8.2);
    SetCompound(sample.Molecula(1), {{30, 1}}, 8.49, 8.79);
    sample.Molecula(0).m_dConcentration = 0.6;
    sample.Molecula(1).m_dConcentration = 0.4;
    sample.BuildElementList();
    sample.SetSelectSource(2);
    sample.SetAtmosphere(0);
    sample.SetAnodeVoltage(40.0);
    sample.SetAnodeCurrent(500.0);
    sample.SelectTarget(0);
    EXPECT_EQ(sample.GetSourceElement().Number(), 40);
    EXPECT_EQ(sample.GetAnodeVoltage(), 40.0);
    ASSERT_GT(sample.CalcLines(true), 0);
    sample.CalcIntensities();
    sample.CalcOverlaps(device.m_detector);
    EXPECT_GT(ModelIntensity(sample, 0), 0.0);
    EXPECT_GT(ModelIntensity(sample, 1), 0.0);
    EXPECT_TRUE(std::isfinite(ModelIntensity(sample, 0)));
}
