#include "engine/CDefineConditions.h"
#include "physics/CElement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>

namespace {

// Net counts that give a line the relative error r without background: 3 / sqrt(net) = r.
double NetFor(double dRelError) { return 9.0 / (dRelError * dRelError); }

struct Lines {
    std::deque<CElement> elements;   // stable addresses: the lines point back at them
    const CLine* Add(int nZ, int nLine = 0)
    {
        elements.emplace_back();
        elements.back().Initialize(nZ);
        return elements.back().Line(nLine);
    }
};

CDefineConditions Candidates(int n)
{
    CDefineConditions d{CSpectrumRanges{}};
    d.SetConditionsCount(n);
    for (int c = 0; c < n; ++c) {
        d.Conditions(c) = CMeasureCondition(1, 10.0 + c, 84.9, c, 100.0);
    }
    return d;
}

}  // namespace

TEST(DefineConditions, UnknownLineWithoutNetIsNotAdded)
{
    Lines l;
    CDefineConditions d = Candidates(2);
    const CLine* fe = l.Add(26);
    d.SetLineInfo(1, fe, 0.1, 6.3, 6.5, 0.0, 5.0);
    EXPECT_EQ(d.GetLineCount(), 0);
    d.SetLineInfo(1, fe, 0.1, 6.3, 6.5, 100.0, 5.0);
    ASSERT_EQ(d.GetLineCount(), 1);
    EXPECT_EQ(d.GetLineInfo(0, 0).m_pLine, fe);   // slot 0 knows the line, without its counts
    EXPECT_EQ(d.GetLineInfo(0, 0).m_dNet, 0.0);
    EXPECT_EQ(d.GetLineInfo(1, 0).m_dNet, 100.0);
    d.SetLineInfo(0, fe, 0.1, 6.3, 6.5, 0.0, 1.0);  // a known line takes any record
    EXPECT_EQ(d.GetLineInfo(0, 0).m_dBackground, 1.0);
    d.SetLineInfo(2, fe, 0.1, 6.3, 6.5, 100.0, 5.0);
    EXPECT_EQ(&d.GetLineInfo(2, 0), &d.GetLineInfo(-1, 0));   // the default slot
}

TEST(DefineConditions, SingleLineGivesOneResultFillingTheTotalTime)
{
    Lines l;
    CDefineConditions d = Candidates(3);
    const CLine* fe = l.Add(26);
    for (int c = 0; c < 3; ++c)
        d.SetLineInfo(c, fe, 0.1, 6.3, 6.5, NetFor(0.01 * (c + 1)), 0.0);
    d.Calculate(50.0, true);
    EXPECT_EQ(d.GetTotalTime(), 100.0);
    ASSERT_EQ(d.GetOptimalConditionsCount(), 1);
    const CMeasureCondition& r = d.GetOptimalConditions(0);
    EXPECT_EQ(r.m_dVoltage, 10.0);   // the candidate with the shortest time
    EXPECT_NEAR(r.m_dTime, 100.0, 1e-9);
    EXPECT_EQ(r.m_nOptimal, 1);
    EXPECT_EQ(r.m_dCurrent, 80.0);   // 84.9 rounds down to tens
    const CElement& e = l.elements[0];
    EXPECT_EQ(e.m_pAnalyticalLine, e.Line(0));
    EXPECT_EQ(e.m_nMode, 0);
    EXPECT_NEAR(e.m_dNet, NetFor(0.01) * 100.0, 1e-6);
    EXPECT_NEAR(e.m_dRelError, 0.01 / 10.0, 1e-12);
}

TEST(DefineConditions, LinesExpensiveToMeasureTogetherGoToSeparateGroups)
{
    Lines l;
    CDefineConditions d = Candidates(2);
    const CLine* fe = l.Add(26);
    const CLine* pb = l.Add(82, 5);
    // Each line is cheap at one candidate and 100 times dearer at the other.
    d.SetLineInfo(0, fe, 0.1, 6.3, 6.5, NetFor(0.03), 0.0);
    d.SetLineInfo(1, fe, 0.1, 6.3, 6.5, NetFor(0.3), 0.0);
    d.SetLineInfo(0, pb, 0.1, 10.4, 10.6, NetFor(0.3), 0.0);
    d.SetLineInfo(1, pb, 0.1, 10.4, 10.6, NetFor(0.03), 0.0);
    d.Calculate(200.0, true);
    ASSERT_EQ(d.GetOptimalConditionsCount(), 2);
    EXPECT_EQ(d.GetOptimalConditions(0).m_dVoltage, 10.0);
    EXPECT_EQ(d.GetOptimalConditions(1).m_dVoltage, 11.0);
    EXPECT_NEAR(d.GetOptimalConditions(0).m_dTime + d.GetOptimalConditions(1).m_dTime, 200.0, 1e-9);
    EXPECT_EQ(l.elements[0].m_nMode, 0);
    EXPECT_EQ(l.elements[1].m_nMode, 1);
}

TEST(DefineConditions, WithoutTheFixedFlagEachTimeIsRoundedToTens)
{
    Lines l;
    CDefineConditions d = Candidates(1);
    d.Conditions(0).m_dCurrent = 85.0;
    d.SetLineInfo(0, l.Add(26), 0.1, 6.3, 6.5, NetFor(std::sqrt(123.4)), 0.0);
    d.Calculate(100.0, false);
    ASSERT_EQ(d.GetOptimalConditionsCount(), 1);
    EXPECT_EQ(d.GetOptimalConditions(0).m_dTime, 120.0);
    EXPECT_EQ(d.GetOptimalConditions(0).m_dCurrent, 90.0);
}

TEST(DefineConditions, GroupWithoutACommonCandidateKeepsADefaultResultAndFiniteStatistics)
{
    Lines l;
    CDefineConditions d = Candidates(2);
    // Two weak lines, each seen at one candidate only: cheap to group, never measurable together.
    d.SetLineInfo(0, l.Add(26), 0.1, 6.3, 6.5, 1e-5, 0.0);
    d.SetLineInfo(1, l.Add(29), 0.1, 7.9, 8.1, 1e-5, 0.0);
    d.Calculate(100.0, true);
    ASSERT_EQ(d.GetOptimalConditionsCount(), 1);
    EXPECT_EQ(d.GetOptimalConditions(0).m_nOptimal, 0);
    EXPECT_EQ(d.GetOptimalConditions(0).m_dTime, 0.0);
    for (const CElement& e : l.elements) {
        EXPECT_TRUE(std::isfinite(e.m_dNet));
        EXPECT_TRUE(std::isfinite(e.m_dRelError));
    }
}

TEST(DefineConditions, OverlappingLineOfAnElementWithAnotherLineIsDropped)
{
    Lines l;
    CDefineConditions d = Candidates(1);
    const CLine* fe = l.Add(26);            // Fe Ka, the element's only line
    CElement& mn = l.elements.emplace_back();
    mn.Initialize(25);
    const CLine* mnKb = mn.Line(2);
    const CLine* mnKa = mn.Line(0);
    d.SetLineInfo(0, fe, 0.1, 6.3, 6.5, NetFor(0.01), 0.0);
    d.SetLineInfo(0, mnKb, 0.1, 6.4, 6.6, NetFor(0.01), 0.0);   // inside Fe's window, cheap
    d.SetLineInfo(0, mnKa, 0.1, 5.8, 6.0, NetFor(0.05), 0.0);
    d.Calculate(100.0, true);
    EXPECT_EQ(d.GetLineCount(), 2);
    EXPECT_EQ(l.elements[0].m_pAnalyticalLine, l.elements[0].Line(0));
    EXPECT_EQ(mn.m_pAnalyticalLine, mn.Line(0));   // Kb went with the overlap, Ka stays
}

TEST(DefineConditions, EveryDroppableLineOfAnOverlapSetGoes)
{
    // Mn Kb and Cu Kb both lie in the Fe Ka window; each element has its Ka elsewhere. Dropping the
    // worse of the two leaves the set with the other, which goes too, although it is cheaper than its
    // element's Ka (with it left, the merge of the same element's lines would keep it).
    Lines l;
    CDefineConditions d = Candidates(1);
    const CLine* fe = l.Add(26);
    CElement& mn = l.elements.emplace_back();
    mn.Initialize(25);
    CElement& cu = l.elements.emplace_back();
    cu.Initialize(29);
    d.SetLineInfo(0, fe, 0.1, 6.3, 6.5, NetFor(0.01), 0.0);
    d.SetLineInfo(0, mn.Line(2), 0.1, 6.4, 6.6, NetFor(0.01), 0.0);
    d.SetLineInfo(0, cu.Line(2), 0.1, 6.35, 6.45, NetFor(0.01), 0.0);
    d.SetLineInfo(0, mn.Line(0), 0.1, 5.8, 6.0, NetFor(0.05), 0.0);
    d.SetLineInfo(0, cu.Line(0), 0.1, 7.9, 8.1, NetFor(0.02), 0.0);
    d.Calculate(100.0, true);
    EXPECT_EQ(d.GetLineCount(), 3);
    EXPECT_EQ(l.elements[0].m_pAnalyticalLine, l.elements[0].Line(0));
    EXPECT_EQ(mn.m_pAnalyticalLine, mn.Line(0));
    EXPECT_EQ(cu.m_pAnalyticalLine, cu.Line(0));
}
