#include "physics/CMolecula.h"

#include <gtest/gtest.h>

namespace {

CMolecula Fe2O3() {
  CMolecula m;
  m.SetElementCount(2);
  m.Element(0)->Initialize(26);
  m.Element(0)->m_nAtomCount = 2;
  m.Element(1)->Initialize(8);
  m.Element(1)->m_nAtomCount = 3;
  return m;
}

TEST(CMolecula, ConvertsBetweenCompoundAndElements) {
  CMolecula m = Fe2O3();
  const double mass = 2 * 55.847 + 3 * 15.999;
  EXPECT_DOUBLE_EQ(m.MolarMass(), mass);
  m.m_dConcentration = 1.0;
  m.ConcMoleculaToElement();
  EXPECT_DOUBLE_EQ(m.Element(0)->Concentration(), 2 * 55.847 / mass);
  EXPECT_DOUBLE_EQ(m.Element(1)->Concentration(), 3 * 15.999 / mass);
  m.m_dConcentration = 0.0;
  m.Element(0)->Concentration() = 0.35;
  m.ConcElementToMolecula(0);
  EXPECT_DOUBLE_EQ(m.m_dConcentration, 0.35 * mass / (2 * 55.847));
}

TEST(CMolecula, AluminaUsesTheCorrectedWeight) {
  CMolecula m;
  m.SetElementCount(2);
  m.Element(0)->Initialize(13);
  m.Element(0)->m_nAtomCount = 2;
  m.Element(1)->Initialize(8);
  m.Element(1)->m_nAtomCount = 3;
  m.m_dConcentration = 100.0;
  m.ConcMoleculaToElement();
  EXPECT_NEAR(m.Element(0)->Concentration(), 52.92, 0.01);  // Al in Al2O3 is 52.9 %
}

TEST(CMolecula, NothingChangesWithoutAShare) {
  CMolecula m = Fe2O3();
  m.m_dConcentration = 5.0;
  m.Element(1)->m_nAtomCount = 0;
  m.Element(1)->Concentration() = 0.2;
  m.ConcElementToMolecula(1);
  EXPECT_EQ(m.m_dConcentration, 5.0);
  m.ConcElementToMolecula(2);
  m.ConcElementToMolecula(-1);
  EXPECT_EQ(m.m_dConcentration, 5.0);
  // Molar mass 0: concentrations stay as they were instead of becoming NaN.
  m.Element(0)->m_nAtomCount = 0;
  m.Element(0)->Concentration() = 0.7;
  m.ConcMoleculaToElement();
  EXPECT_EQ(m.m_dMolarMass, 0.0);
  EXPECT_EQ(m.Element(0)->Concentration(), 0.7);
  CMolecula empty;
  EXPECT_EQ(empty.MolarMass(), 0.0);
  empty.ConcMoleculaToElement();
}

TEST(CMolecula, BadIndexGivesTheSameFallbackHydrogen) {
  CMolecula m = Fe2O3();
  EXPECT_EQ(m.Element(-1), m.Element(2));
  EXPECT_EQ(m.Element(2)->Number(), 1);
  EXPECT_EQ(m.Element(2)->Symbol(), "H");
  m.SetElementCount(0);
  EXPECT_EQ(m.GetElementCount(), 0);
  EXPECT_EQ(m.Element(0), m.Element(-1));
}

TEST(CMolecula, CopyInitialisesElements) {
  CMolecula source = Fe2O3();
  source.m_dConcentration = 3.0;
  source.MolarMass();
  CMolecula copy;
  copy = source;
  ASSERT_EQ(copy.GetElementCount(), 2);
  EXPECT_EQ(copy.Element(0)->Number(), 26);
  EXPECT_EQ(copy.Element(0)->m_nAtomCount, 2);
  EXPECT_DOUBLE_EQ(copy.Element(0)->Line(0)->Energy(), 6.402);
  EXPECT_EQ(copy.Element(0)->Line(0)->GetElement(), copy.Element(0));
  EXPECT_EQ(copy.m_dConcentration, 3.0);
  EXPECT_EQ(copy.m_dMolarMass, source.m_dMolarMass);
  const CMolecula constructed(source);
  EXPECT_EQ(constructed.Element(1)->Number(), 8);
}

}  // namespace
