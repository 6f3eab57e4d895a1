#include "physics/CElement.h"
#include "PublishedFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

CElement MakeElement(int z) {
  CElement element;
  element.Initialize(z);
  return element;
}

TEST(CElement, GoldenTableValues) {
  const CElement fe = MakeElement(26);
  EXPECT_EQ(fe.Symbol(), "Fe");
  EXPECT_EQ(fe.NameEng(), "Iron");
  EXPECT_EQ(fe.NameRus(), "Железо");
  EXPECT_EQ(fe.m_strName, "Fe");
  EXPECT_DOUBLE_EQ(fe.AtomicWeight(), 55.847);
  EXPECT_DOUBLE_EQ(fe.Density(), 7.87);
  EXPECT_DOUBLE_EQ(fe.Valence(), 3.0);
  EXPECT_DOUBLE_EQ(fe.Line(0)->Energy(), 6.402);
  EXPECT_DOUBLE_EQ(fe.Line(2)->Energy(), 7.054);
  EXPECT_DOUBLE_EQ(fe.Edge(0)->GetEnergy(), 7.107);
  EXPECT_NEAR(fe.Edge(0)->Yield(), 0.3472, 5e-5);  // Bambynek's fit; measured 0.34-0.35
  EXPECT_DOUBLE_EQ(fe.Line(0)->EdgeEnergy(), 7.107);
  EXPECT_DOUBLE_EQ(MakeElement(29).Line(0)->Energy(), 8.044);
  const CElement pb = MakeElement(82);
  EXPECT_DOUBLE_EQ(pb.Line(5)->Energy(), 10.551);
  EXPECT_DOUBLE_EQ(pb.Edge(3)->GetEnergy(), 13.478);
  EXPECT_EQ(pb.Line(5)->Name(), "La1");
  EXPECT_EQ(pb.Line(5)->EdgeIndex(), 3);
  EXPECT_EQ(pb.Line(16)->Shell(), 2);
}

TEST(CElement, AluminiumWeightIsCorrected) { EXPECT_DOUBLE_EQ(MakeElement(13).AtomicWeight(), 26.98); }

TEST(CElement, OutOfRangeZAndSymbols) {
  for (int z : {0, 100, -5}) {
    CElement element;
    EXPECT_FALSE(element.Initialize(z)) << z;
    EXPECT_EQ(element.Number(), 1);
    EXPECT_EQ(element.Symbol(), "H");
  }
  CElement element;
  EXPECT_TRUE(element.InitializeBySymbol("fe"));
  EXPECT_EQ(element.Number(), 26);
  EXPECT_TRUE(element.InitializeBySymbol("ES"));
  EXPECT_EQ(element.Number(), 99);
  EXPECT_FALSE(element.InitializeBySymbol("Xx"));
  EXPECT_EQ(element.Number(), 1);
  EXPECT_FALSE(element.InitializeBySymbol(""));
}

TEST(CElement, BadIndexGivesFallbackWithEnergyZero) {
  CElement fe = MakeElement(26);
  for (int i : {-1, 18, 1000}) {
    EXPECT_EQ(fe.Line(i), fe.Line(-1));
    EXPECT_EQ(fe.Line(i)->Energy(), 0.0);
  }
  EXPECT_EQ(fe.Edge(9), fe.Edge(-1));
  EXPECT_EQ(fe.Edge(9)->GetEnergy(), 0.0);
  EXPECT_NE(fe.Line(0), fe.Line(18));
}

TEST(CElement, CarbonHasKEdgeButNoLEdges) {
  const CElement c = MakeElement(6);
  EXPECT_GT(c.Edge(0)->GetEnergy(), 0.0);
  for (int e = 1; e <= 3; ++e) {
    EXPECT_EQ(c.Edge(e)->GetEnergy(), 0.0);
    EXPECT_EQ(c.Edge(e)->Jump(), 0.0);
  }
}

TEST(CElement, MYieldIsTwiceTheFormula) {
  const CElement u = MakeElement(92);
  const double x = -0.00036 + 0.00386 * 92 + 2.01e-07 * 92.0 * 92 * 92;
  const double x4 = x * x * x * x;
  for (int e = 4; e <= 8; ++e)
    EXPECT_DOUBLE_EQ(u.Edge(e)->Yield(), 2.0 * x4 / (1.0 + x4));
}

TEST(CElement, MassAbsorbZeroCases) {
  for (int z : {1, 2})
    for (double e : {0.5, 5.0, 50.0, 1e-9})
      EXPECT_EQ(MakeElement(z).MassAbsorb(e), 0.0);
  for (int z = 1; z <= 99; ++z) {
    EXPECT_EQ(MakeElement(z).MassAbsorb(0.0), 0.0);
    EXPECT_EQ(MakeElement(z).MassAbsorb(-1.0), 0.0);
  }
  EXPECT_NEAR(MakeElement(6).MassAbsorb(8.0), 1.35 * std::pow(12.38 / 8.0, 2.84), 1e-12);
}

TEST(CElement, MassAbsorbMatchesFitAboveAndBetweenEdges) {
  // Fe, Cu, Pb at 5-30 keV: the fit itself, bit for bit.
  struct Case { int z; int region; double energy; };
  for (const Case& c : {Case{26, 0, 8.0}, Case{26, 0, 30.0}, Case{26, 1, 5.0}, Case{29, 0, 10.0},
                        Case{29, 1, 5.0}, Case{82, 0, 90.0}, Case{82, 4, 5.0}, Case{82, 3, 14.0},
                        Case{82, 1, 16.0}, Case{82, 4, 12.0}}) {
    EXPECT_EQ(MakeElement(c.z).MassAbsorb(c.energy), FitMu(c.z, c.region, c.energy)) << c.z << " " << c.energy;
  }
  // An edge equal to the energy counts as above it.
  const CElement fe = MakeElement(26);
  EXPECT_EQ(fe.MassAbsorb(7.107), FitMu(26, 1, 7.107));
}

TEST(CElement, MassAbsorbBelowLastRealEdgeIsNearPublished) {
  // Tabulated mass attenuation coefficients (cm2/g) just below the K edge.
  struct Case { int z; double energy; double published; };
  for (const Case& c : {Case{11, 1.0, 654.2}, Case{12, 1.0, 922.5}, Case{13, 1.0, 1185.0},
                        Case{14, 1.5, 438.0}, Case{16, 2.0, 331.0}}) {
    const double mu = MakeElement(c.z).MassAbsorb(c.energy);
    EXPECT_LT(mu / c.published, 1.5) << c.z;
    EXPECT_GT(mu / c.published, 1.0 / 1.5) << c.z;
  }
}

TEST(CElement, JumpAtLastRealEdgeMatchesJumpFactor) {
  for (int z = 11; z <= 56; ++z) {
    const CElement element = MakeElement(z);
    const int last = z < 20 ? 0 : 3;
    const double edge = element.Edge(last)->GetEnergy();
    ASSERT_GT(edge, 0.0);
    ASSERT_EQ(element.Edge(last + 1)->GetEnergy(), 0.0) << z;
    const double ratio = element.MassAbsorb(edge * (1.0 + 1e-12)) / element.MassAbsorb(edge * (1.0 - 1e-12));
    EXPECT_NEAR(ratio, 1.0 / (1.0 - element.Edge(last)->Jump()), 1e-6) << z;
    EXPECT_GT(ratio, 1.0) << z;
  }
}

TEST(CElement, LineWeightsAndExcitation) {
  const CElement fe = MakeElement(26);
  const CLine* ka1 = fe.Line(0);
  EXPECT_DOUBLE_EQ(ka1->RelIntensity(), 1.0);
  EXPECT_DOUBLE_EQ(fe.Line(2)->RelIntensity(), 0.2);  // Kb1 is 20 % for Z 21-30
  // K shell of Fe: Ka1 1, Ka2 0.5, Kb1 0.2 (Kb2 from 34, Kb3 from 31 do not exist).
  EXPECT_DOUBLE_EQ(ka1->Weight(), 1.0 / 1.7);
  EXPECT_DOUBLE_EQ(ka1->EdgeWeight(), 1.0 / 1.7);
  EXPECT_DOUBLE_EQ(ka1->ExcitationFactor(), fe.Edge(0)->Jump() * fe.Edge(0)->Yield() / 1.7);
  EXPECT_EQ(ka1->GetElement(), &fe);
  // No M line exists for Fe: weight sums are 0 and the weights 0, never NaN.
  EXPECT_EQ(fe.Line(16)->Weight(), 0.0);
  EXPECT_EQ(fe.Line(16)->EdgeWeight(), 0.0);
  EXPECT_EQ(fe.Line(16)->ExcitationFactor(), 0.0);
}

TEST(CElement, EdgesAndLinesBelow) {
  CElement fe = MakeElement(26);
  std::vector<double> edges{42.0};
  fe.EdgesBelow(7.107, edges);
  EXPECT_EQ(edges, (std::vector<double>{42.0, 0.785, 0.721, 0.703}));
  std::vector<CLine*> lines;
  fe.LinesBelow(7.0, lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), fe.Line(0));
  for (const CLine* line : lines)
    EXPECT_LT(line->Energy(), 7.0);
}

TEST(CElement, CopyReinitialisesAndKeepsScalarsOnly) {
  CElement source = MakeElement(29);
  source.m_dConcentration = 0.25;
  source.m_nAtomCount = 3;
  source.m_strName = "CuO";
  source.m_pAnalyticalLine = source.Line(5);
  CElement other = MakeElement(8);
  source.m_aLinked.push_back(&other);
  double energies[] = {5.0, 10.0};
  source.SetMuTubeCont(2, energies);

  const CElement copy(source);
  EXPECT_EQ(copy.Number(), 29);
  EXPECT_DOUBLE_EQ(copy.Line(0)->Energy(), 8.044);
  EXPECT_EQ(copy.Line(0)->GetElement(), &copy);
  EXPECT_EQ(copy.m_pAnalyticalLine, copy.Line(5));
  EXPECT_EQ(copy.m_nAtomCount, 3);
  EXPECT_EQ(copy.m_strName, "CuO");
  EXPECT_DOUBLE_EQ(copy.Concentration(), 0.25);
  EXPECT_TRUE(copy.m_aLinked.empty());
  EXPECT_EQ(copy.MuTubeCont(0, false), 0.0);

  CElement moved(std::move(source));
  EXPECT_EQ(moved.Line(0)->GetElement(), &moved);
  EXPECT_EQ(moved.Edge(0)->GetElement(), &moved);
  EXPECT_EQ(moved.m_pAnalyticalLine, moved.Line(5));
  EXPECT_EQ(moved.m_aLinked.size(), 1u);
  EXPECT_DOUBLE_EQ(moved.MuTubeCont(1, false), moved.MassAbsorb(10.0));

  std::vector<CElement> elements(3);
  for (int i = 0; i < 3; ++i)
    elements[static_cast<size_t>(i)].Initialize(20 + i);
  elements.reserve(100);  // relocation keeps every line pointing at its own element
  for (const CElement& e : elements)
    EXPECT_EQ(e.Line(0)->GetElement(), &e);
}

TEST(CElement, SharesAndRange) {
  CElement a = MakeElement(26), b = MakeElement(26), c = MakeElement(26);
  a.m_dConcentration = 2.0;
  b.m_dConcentration = 1.0;
  c.m_dConcentration = 1.0;
  a.m_aLinked = {&b, &c};
  a.m_dIntensity = 100.0;
  a.Line(0)->m_dIntensity = 40.0;
  a.ShareIntensity();
  EXPECT_DOUBLE_EQ(a.GetSumConc(), 4.0);
  EXPECT_DOUBLE_EQ(a.m_dIntensityShare, 50.0);
  EXPECT_DOUBLE_EQ(b.m_dIntensityShare, 25.0);
  a.ShareLineIntensity();
  EXPECT_DOUBLE_EQ(a.Line(0)->m_dIntensityShare, 20.0);
  EXPECT_DOUBLE_EQ(c.Line(0)->m_dIntensityShare, 10.0);

  // Total share 0: every share is 0, not NaN.
  a.m_dConcentration = b.m_dConcentration = c.m_dConcentration = 0.0;
  a.ShareIntensity();
  a.ShareLineIntensity();
  EXPECT_EQ(a.m_dIntensityShare, 0.0);
  EXPECT_EQ(b.m_dIntensityShare, 0.0);
  EXPECT_EQ(c.Line(0)->m_dIntensityShare, 0.0);

  b.m_dRangeLow = 6.0;
  b.m_dRangeHigh = 7.0;
  c.m_dRangeLow = 1.0;
  a.InheritRange();
  EXPECT_DOUBLE_EQ(a.m_dRangeLow, 6.0);
  EXPECT_DOUBLE_EQ(a.m_dRangeHigh, 7.0);
  c.m_aLinked = {&b};
  c.InheritRange();  // c already has a lower limit: keeps it, upper raised to it
  EXPECT_DOUBLE_EQ(c.m_dRangeLow, 1.0);
  EXPECT_DOUBLE_EQ(c.m_dRangeHigh, 1.0);
}

}  // namespace
