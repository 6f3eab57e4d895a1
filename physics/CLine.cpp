#include "physics/CLine.h"

#include "physics/CElement.h"
#include "physics/ElementTables.h"
#include "platform/Trace.h"

#include <cmath>
#include <utility>

namespace {

using ElementTables::kLineEdge;
using ElementTables::kEdgeShell;

enum ELine { Ka1, Ka2, Kb1, Kb2, Kb3, La1, La2, Lb1, Lb2, Lb3, Lb4, Lg1, Lg2, Lg3, Ll, Ln, Ma, Mb };

double WeightFormula(int nZ, int nLine) {
  const double z = nZ;
  switch (nLine) {
    case Ka1: case La1: case Ma: return 100.0;
    case Ka2: return 50.0;
    case Kb1:
      if (nZ < 21)
        return 2.40299 * z - 31.4702;
      if (nZ <= 30)
        return 20.0;
      return 0.265363 * z + 6.44933;
    case Kb2: return 0.203077 * z - 4.40154;
    case Kb3: return 0.0629447 * z + 5.84162;
    case La2: return 10.0;
    case Lb1: return 2.5812 * z - 31.2714 - 0.0189248 * z * z;
    case Lb2: return 20.0;
    case Lb3: return 0.391263 * z - 6.41762 - 0.00281208 * z * z;
    case Lb4: return 4.0;
    case Lg1: return 0.124466 * z - 0.368042;
    case Lg2: case Ln: return 1.0;
    case Lg3: return 0.0255 * z + 0.125;
    case Ll: return 3.0;
    case Mb: return 45.0;
    default: return 0.0;
  }
}

}  // namespace

double CLine::TableWeight(int nZ, int nLine) {
  if (nLine < 0 || nLine >= ElementTables::kLineCount || nZ < ElementTables::kEnergyFits[nLine].minZ)
    return 0.0;
  return WeightFormula(nZ, nLine);
}

double CLine::LineEnergy(int nZ, int nLine) {
  const auto& fit = ElementTables::kEnergyFits[nLine];
  if (nZ < fit.minZ)
    return 0.0;
  const double z = nZ;
  double power = 1.0;
  double energy = 0.0;
  for (double c : fit.c) {
    energy += c * power;
    power *= z;
  }
  return std::floor(energy * 1000.0 + 0.5) / 1000.0;
}

bool CLine::Initialize(CElement* pElement, int nLine) {
  m_pElement = pElement;
  m_nZ = pElement ? pElement->Number() : 0;
  if (m_nZ < 1 || m_nZ > ElementTables::kElementCount || nLine < 0 || nLine >= ElementTables::kLineCount) {
    Trace("CLine::Initialize,  m_nElementNum =%d, m_nLineNum = %d", m_nZ, nLine);
    m_nZ = 1;
    m_nIndex = 0;
    return false;
  }
  m_nIndex = nLine;
  const int edge = kLineEdge[nLine];
  const int shell = kEdgeShell[edge];
  m_dShellWeightSum = 0.0;
  m_dEdgeWeightSum = 0.0;
  for (int j = 0; j < ElementTables::kLineCount; ++j) {
    const double rel = TableWeight(m_nZ, j) / 100.0;
    if (kEdgeShell[kLineEdge[j]] == shell)
      m_dShellWeightSum += rel;
    if (kLineEdge[j] == edge)
      m_dEdgeWeightSum += rel;
  }
  m_dEnergy = LineEnergy(m_nZ, nLine);
  m_dRelIntensity = TableWeight(m_nZ, nLine) / 100.0;
  const CEdge* pEdge = pElement->Edge(edge);
  m_dEdgeEnergy = pEdge->GetEnergy();
  m_dExcitationFactor = pEdge->Jump() * pEdge->Yield() * EdgeWeight();
  // The jump ratio gives the subshell's part of the absorption just above its own edge; above the
  // higher subshells of its shell only what they leave remains (the K shell is left out: its
  // vacancies cascade into the L shell and give back about what it takes).
  m_nHigherEdges = 0;
  for (int m = 0; m < edge && m_nHigherEdges < kMaxHigherEdges; ++m) {
    if (kEdgeShell[m] != shell || shell == 0)
      continue;
    const CEdge* higher = pElement->Edge(m);
    if (!(higher->GetEnergy() > 0.0) || !(higher->Jump() > 0.0))
      continue;
    m_aHigherEdgeEnergy[m_nHigherEdges] = higher->GetEnergy();
    m_aHigherEdgeKeep[m_nHigherEdges] = 1.0 - higher->Jump();
    ++m_nHigherEdges;
  }
  return true;
}

double CLine::SubshellShare(double dEnergy) const {
  double share = 1.0;
  // An energy equal to an edge counts as above it, as in the absorption fit.
  for (int i = 0; i < m_nHigherEdges; ++i)
    if (dEnergy >= m_aHigherEdgeEnergy[i])
      share *= m_aHigherEdgeKeep[i];
  return share;
}

int CLine::EdgeIndex() const { return kLineEdge[m_nIndex]; }

int CLine::Shell() const { return kEdgeShell[kLineEdge[m_nIndex]]; }

std::string_view CLine::Name() const { return ElementTables::kLineNames[m_nIndex]; }

double CLine::Weight() const { return m_dShellWeightSum == 0.0 ? 0.0 : m_dRelIntensity / m_dShellWeightSum; }

double CLine::EdgeWeight() const { return m_dEdgeWeightSum == 0.0 ? 0.0 : m_dRelIntensity / m_dEdgeWeightSum; }

void CLine::SetGammaTubeCont(int nSize, bool bSave) {
  if (bSave)
    m_tubeContSave = std::move(m_tubeCont);
  m_tubeCont.Allocate(nSize);
}

void CLine::SetGammaTubeLine(int nSize, bool bSave) {
  if (bSave)
    m_tubeLineSave = std::move(m_tubeLine);
  m_tubeLine.Allocate(nSize);
}
