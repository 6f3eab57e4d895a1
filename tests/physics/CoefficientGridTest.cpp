#include "physics/CElement.h"
#include "physics/XrayPhysics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

CElement Make(int z) {
  CElement element;
  element.Initialize(z);
  return element;
}

TEST(CoefficientGrid, MuGridHoldsMassAbsorbAndZeroAtNonPositiveEnergy) {
  CElement fe = Make(26);
  const double energies[] = {-1.0, 0.0, 5.0, 8.0};
  fe.SetMuTubeCont(4, energies);
  EXPECT_EQ(fe.MuTubeCont(0, false), 0.0);
  EXPECT_EQ(fe.MuTubeCont(1, false), 0.0);
  EXPECT_EQ(fe.MuTubeCont(2, false), fe.MassAbsorb(5.0));
  EXPECT_EQ(fe.MuTubeCont(3, false), fe.MassAbsorb(8.0));
  EXPECT_EQ(fe.MuTubeCont(4, false), 0.0);
  EXPECT_EQ(fe.MuTubeCont(-1, false), 0.0);
  fe.m_dTotalShare = 0.25;
  EXPECT_DOUBLE_EQ(fe.MuTubeCont(3, true), 0.25 * fe.MassAbsorb(8.0));
  // A size below 1 leaves the grid as it was.
  fe.SetMuTubeCont(0, energies);
  EXPECT_EQ(fe.MuTubeCont(3, false), fe.MassAbsorb(8.0));
}

TEST(CoefficientGrid, ZeroTotalShareGivesZeroEvenUnweighted) {
  CElement cu = Make(29);
  const double energies[] = {10.0};
  cu.SetMuTubeLine(1, energies);
  cu.SetSigmaTubeLine(1, energies);
  cu.m_dTotalShare = 0.0;
  EXPECT_EQ(cu.MuTubeLine(0, false), 0.0);
  EXPECT_EQ(cu.SigmaTubeLine(0, false), 0.0);
  EXPECT_EQ(cu.MuTubeLine(0, true), 0.0);
}

TEST(CoefficientGrid, RefreshKeepsValuesAlignedFromTheEnd) {
  CElement fe = Make(26);
  const double first[] = {5.0, 8.0, 20.0};
  fe.SetMuElemLine(3, first);
  // Grid grew at its low end: the old three values are kept at the new positions 1..3.
  const double grown[] = {2.0, 5.0, 8.0, 20.0};
  fe.SetMuElemLine(4, grown);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(fe.MuElemLine(i, false), fe.MassAbsorb(grown[i])) << i;
  const double same[] = {2.0, 5.0, 8.0, 20.0};
  fe.SetMuElemLine(4, same);
  EXPECT_EQ(fe.MuElemLine(2, false), fe.MassAbsorb(8.0));
}

TEST(CoefficientGrid, ScatteringAtZeroAngle) {
  CElement fe = Make(26);
  fe.SetAux(0.0);
  const double energies[] = {0.0, 10.0, 20.0};
  fe.SetSigmaTubeLine(3, energies);
  fe.SetSigmaTubeLineNoCoh(3, energies);
  const double n = 0.6022 / 55.847;
  EXPECT_EQ(fe.SigmaTubeLine(0, false), 0.0);
  // Coherent: 1 + cos^2 0 = 2 and the exponential is 1.
  EXPECT_NEAR(fe.SigmaTubeLine(1, false), 0.0395 * 2.0 * 26 * 26 * n * XrayPhysics::kFourPi, 1e-12);
  EXPECT_NEAR(fe.SigmaTubeLine(2, false), fe.SigmaTubeLine(1, false), 1e-12);
  // Incoherent: the sine term vanishes, so the cross-section is 0.
  EXPECT_EQ(fe.SigmaTubeLineNoCoh(1, false), 0.0);
  EXPECT_EQ(fe.SigmaTubeLineNoCoh(2, false), 0.0);
}

TEST(CoefficientGrid, ScatteringAtNinetyDegrees) {
  CElement fe = Make(26);
  fe.SetAux(90.0);
  const double energies[] = {17.44};
  fe.SetSigmaTubeContCoh(1, energies);
  fe.SetSigmaTubeContPreNoCoh(1, energies);
  const double theta = XrayPhysics::kPi / 2.0, e = 17.44, z = 26, n = 0.6022 / 55.847;
  const double coh = 0.0395 * (1 + std::cos(theta) * std::cos(theta)) * z * z *
                     std::exp(-0.65 * std::sin(theta / 2) * e / std::cbrt(z)) * n * XrayPhysics::kFourPi;
  const double k = e / XrayPhysics::kElectronRestKeV, c = 1 - std::cos(theta), p = 1 / (1 + k * c);
  const double inc = 0.0395 * p * p * (k * k * c * c * p + 1 + std::cos(theta) * std::cos(theta)) * z *
                     (1 - std::exp(-0.95 * std::sin(theta / 2) * e / std::pow(z, 2.0 / 3.0))) * n * XrayPhysics::kFourPi;
  EXPECT_NEAR(fe.SigmaTubeContCoh(0, false), coh, 1e-12 * coh);
  EXPECT_NEAR(fe.SigmaTubeContPreNoCoh(0, false), inc, 1e-12 * inc);
}

TEST(ExcitationArrays, SizesSavesAndOwnSpareValues) {
  CElement a = Make(26), b = Make(26);
  CLine* line = a.Line(0);
  line->SetGammaTubeCont(3, false);
  EXPECT_EQ(line->TubeContSize(), 3);
  EXPECT_EQ(line->GammaTubeCont(2), 0.0);  // new arrays are zero-filled
  line->GammaTubeCont(1) = 4.0;
  line->L1TubeCont(1) = 5.0;
  line->SetGammaTubeCont(2, true);
  EXPECT_EQ(line->GammaTubeContSave(1), 4.0);
  EXPECT_EQ(line->L1TubeContSave(1), 5.0);
  EXPECT_EQ(line->GammaTubeCont(1), 0.0);
  line->SetGammaTubeCont(0, false);
  EXPECT_EQ(line->TubeContSize(), 0);
  line->SetGammaTubeLine(-4, false);
  EXPECT_EQ(line->TubeLineSize(), 0);
  // Out of range: each line's own spare value, never one shared by all.
  line->GammaTubeLine(7) = 1.0;
  EXPECT_EQ(b.Line(0)->GammaTubeLine(7), 0.0);
  EXPECT_EQ(&line->GammaTubeLine(7), &line->GammaTubeLine(-1));
  EXPECT_NE(&line->GammaTubeLine(7), &line->L1TubeLine(7));
}

}  // namespace
