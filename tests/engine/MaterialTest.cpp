/*
 * Checks CMaterial's composition rules, voltage bounds, what Reset restores, index checks, the
 * excitation threshold of a line, and how adding elements fills a linked CMaterialSpectrum with
 * entries.
 */
#include "engine/CMaterial.h"
#include "engine/CMaterialSpectrum.h"

#include <gtest/gtest.h>

TEST(Material, AddElementKeepsTheCompositionWithinOneWholeExceptForHydrogen)
{
    CMaterial m;
    m.AddElement(26, 0.6);
    m.AddElement(29, 0.4);
    EXPECT_EQ(m.GetElementCount(), 2);
    m.AddElement(30, 0.01);   // sum would pass 1.0
    m.AddElement(1, 0.5);     // hydrogen whatever the sum
    m.AddElement(93, 0.0);    // beyond the trial range
    EXPECT_EQ(m.GetElementCount(), 3);
    EXPECT_EQ(m.Element(2).Number(), 1);
    // Hydrogen is let past the limit but still counts in the sum: 0.6 + 0.4 + 0.5.
    EXPECT_DOUBLE_EQ(m.GetSumConcentration(), 1.5);

    CMaterial n;
    n.AddElement(26, -1.5);   // below -1
    n.AddElement(26, -1.0);
    // -1.0 itself is accepted, so only values below it are refused.
    EXPECT_EQ(n.GetElementCount(), 1);
}

TEST(Material, VoltageLimitsAndResetKeepsTheVoltage)
{
    CMaterial m;
    EXPECT_FALSE(m.SetVoltage(51.0));
    EXPECT_FALSE(m.SetVoltage(0.0));
    // Each refused voltage leaves the default in place.
    EXPECT_DOUBLE_EQ(m.GetVoltage(), 20.0);
    EXPECT_TRUE(m.SetVoltage(50.99));
    m.SetSearchParameters(0.1, 0.2, 0.3, 0.4, 1.0, 1.0);
    // The third argument is the candidate limit and the second the series correlation limit.
    EXPECT_DOUBLE_EQ(m.GetCandidateLimit(), 0.3);
    EXPECT_DOUBLE_EQ(m.GetSeriesCorrelationLimit(), 0.2);
    m.AddElement(26, 1.0);
    // Reset empties the composition and restores the search defaults, but keeps the voltage set
    // before it.
    m.Reset();
    EXPECT_EQ(m.GetElementCount(), 0);
    EXPECT_DOUBLE_EQ(m.GetCopyCorrelationLimit(), 0.8);
    EXPECT_DOUBLE_EQ(m.GetCandidateLimit(), 0.8);
    EXPECT_DOUBLE_EQ(m.GetSeriesWeight(), 4.0);
    EXPECT_DOUBLE_EQ(m.GetSeriesCorrelationLimit(), 0.5);
    EXPECT_DOUBLE_EQ(m.GetVoltage(), 50.99);
}

TEST(Material, IndexesOutsideTheCompositionAreRefused)
{
    CMaterial m;
    EXPECT_FALSE(m.SetLineIndex(3));   // empty composition: never stored
    EXPECT_EQ(m.GetLineIndex(), 0);
    m.AddElement(26, 1.0);
    EXPECT_TRUE(m.SetLineIndex(5));
    EXPECT_FALSE(m.SetLineIndex(18));
    EXPECT_FALSE(m.SetElementIndex(1));
    // Refused indexes leave the stored ones unchanged.
    EXPECT_EQ(m.GetLineIndex(), 5);
    EXPECT_EQ(m.GetElementIndex(), 0);
}

TEST(Material, LineIsExcitedOnlyMoreThanOneElectronvoltAboveItsEdge)
{
    CMaterial m;
    m.AddElement(26, 1.0);
    m.SetLineIndex(0);
    const double edge = m.Element(0).Line(0)->EdgeEnergy();
    ASSERT_GT(edge, 7.0);
    // 0.001 keV above the edge is exactly 1 eV, which is not enough; 0.002 keV is.
    m.SetVoltage(edge + 0.001);
    EXPECT_EQ(m.IsLineExcited(), 0.0);
    m.SetVoltage(edge + 0.002);
    EXPECT_EQ(m.IsLineExcited(), 1.0);
}

TEST(Material, AddElementGivesTheLinkedModelAnEntry)
{
    CMaterial m;
    CMaterialSpectrum model;
    m.SetModel(&model);
    model.AttachMaterial(&m);
    m.AddElement(26, 0.5);
    m.AddElement(28, 0.5);
    ASSERT_EQ(model.GetEntryCount(), 2);
    EXPECT_EQ(model.Entry(1).GetElementIndex(), 1);
    // Series 2 of an entry is of kind 2 and carries its entry's element index.
    EXPECT_EQ(model.Entry(1).Series(2).GetSeriesKind(), 2);
    EXPECT_EQ(model.Entry(1).Series(2).GetElementIndex(), 1);
    // Resetting the material also clears the linked model's entries.
    m.Reset();
    EXPECT_EQ(model.GetEntryCount(), 0);
}
