#include "physics/CEdge.h"

#include "physics/AbsorptionFit.h"
#include "physics/CElement.h"
#include "physics/ElementTables.h"
#include "platform/Trace.h"

#include <cmath>

namespace {

bool TabulatedZ(int nZ) { return nZ >= 1 && nZ <= ElementTables::kElementCount; }

}  // namespace

double CEdge::EdgeEnergy(int nZ, int nEdge) {
  const auto& fit = ElementTables::kEnergyFits[ElementTables::kEdgeFitRow + nEdge];
  if (nZ < fit.minZ)
    return 0.0;
  const double z = nZ;
  double power = 1.0;
  double energy = 0.0;
  for (double c : fit.c) {
    energy += c * power;
    power *= z;
  }
  energy = std::floor(energy * 1000.0 + 0.5) / 1000.0;
  return energy < 0.1 ? 0.0 : energy;
}

double CEdge::FluorescenceYield(int nZ, int nEdge) {
  const int s = ElementTables::kEdgeShell[nEdge];
  const double z = nZ;
  const double x = ElementTables::kYieldA[s] + ElementTables::kYieldB[s] * z + ElementTables::kYieldC[s] * z * z * z;
  const double x4 = x * x * x * x;
  const double w = x4 / (1.0 + x4);
  return s == 2 ? 2.0 * w : w;
}

double CEdge::JumpFactor(int nZ, int nEdge, double dEnergy) {
  const auto& fit = ElementTables::kEnergyFits[ElementTables::kEdgeFitRow + nEdge];
  if (nZ < fit.minZ || dEnergy == 0.0 || nZ < 6)
    return 0.0;
  const double lambda = ElementTables::kHcFit / dEnergy;
  const double muAbove =
      AbsorptionFit::RegionFactor(nZ, nEdge) * std::pow(lambda, AbsorptionFit::RegionExponent(nZ, nEdge));
  const double muBelow =
      AbsorptionFit::RegionFactor(nZ, nEdge + 1) * std::pow(lambda, AbsorptionFit::RegionExponent(nZ, nEdge + 1));
  const double s = muAbove / muBelow;
  return (s - 1.0) / s;
}

bool CEdge::Initialize(const CElement* pElement, int nEdge) {
  m_pElement = pElement;
  m_nZ = pElement ? pElement->Number() : 0;
  if (!TabulatedZ(m_nZ) || nEdge < 0 || nEdge >= ElementTables::kEdgeCount) {
    Trace("CEdge::Initialize,  m_nElementNum =%d, m_nEdgeNum = %d", m_nZ, nEdge);
    m_nZ = 1;
    m_nIndex = 0;
    return false;
  }
  m_nIndex = nEdge;
  m_dEnergy = EdgeEnergy(m_nZ, nEdge);
  m_dJump = JumpFactor(m_nZ, nEdge, m_dEnergy);
  m_dYield = FluorescenceYield(m_nZ, nEdge);
  return true;
}

int CEdge::Shell() const { return ElementTables::kEdgeShell[m_nIndex]; }
