#include "physics/CElement.h"

#include "physics/AbsorptionFit.h"
#include "physics/XrayPhysics.h"
#include "platform/Trace.h"

#include <cmath>
#include <utility>

namespace {

using ElementTables::kEdgeCount;
using ElementTables::kElementCount;
using ElementTables::kLineCount;
using ElementTables::kRegionCount;

bool ValidZ(int nZ) { return nZ >= 1 && nZ <= kElementCount; }

// Below the last edge the tables give, the absorbing electrons are those of the outer shells, whose
// absorption falls less steeply than the inner-shell power laws of the fits: about as E^-2.4 for the
// M shell (below L3) and E^-2 for the N and O shells (below the 3d pair M4/M5).
constexpr double kSlopeBelowL3 = 2.4;
constexpr double kSlopeBelow3d = 2.0;
constexpr int kL2 = 2, kL3 = 3, kM3 = 6, kM4 = 7;

using XrayPhysics::kElectronRestKeV;
using XrayPhysics::kFourPi;

}  // namespace

CElement::CElement() {
  m_fallbackLine.Initialize(this, 0);
  m_fallbackEdge.Initialize(this, 0);
}

CElement::CElement(const CElement& other) : CElement() { *this = other; }

CElement& CElement::operator=(const CElement& other) {
  if (this == &other)
    return *this;
  Initialize(other.m_nZ);
  CopyScalars(other);
  return *this;
}

CElement::CElement(CElement&& other) noexcept : CElement() { MoveFrom(other); }

CElement& CElement::operator=(CElement&& other) noexcept {
  if (this != &other)
    MoveFrom(other);
  return *this;
}

void CElement::MoveFrom(CElement& other) noexcept {
  // Lines keep their intensities and excitation arrays; Initialize recomputes the table values and
  // points lines and edges at this object.
  for (int i = 0; i < kLineCount; ++i)
    m_aLines[i] = std::move(other.m_aLines[i]);
  Initialize(other.m_nZ);
  CopyScalars(other);
  m_aLinked = std::move(other.m_aLinked);
  m_aOverlap = std::move(other.m_aOverlap);
  m_gridMuTubeCont = std::move(other.m_gridMuTubeCont);
  m_gridMuTubeLine = std::move(other.m_gridMuTubeLine);
  m_gridMuTubeLineNoCoh = std::move(other.m_gridMuTubeLineNoCoh);
  m_gridSigmaTubeLine = std::move(other.m_gridSigmaTubeLine);
  m_gridSigmaTubeLineNoCoh = std::move(other.m_gridSigmaTubeLineNoCoh);
  m_gridMuElemLine = std::move(other.m_gridMuElemLine);
  m_gridMuTubeContCoh = std::move(other.m_gridMuTubeContCoh);
  m_gridMuTubeContPreNoCoh = std::move(other.m_gridMuTubeContPreNoCoh);
  m_gridSigmaTubeContCoh = std::move(other.m_gridSigmaTubeContCoh);
  m_gridSigmaTubeContPreNoCoh = std::move(other.m_gridSigmaTubeContPreNoCoh);
}

void CElement::CopyScalars(const CElement& other) {
  m_nAtomCount = other.m_nAtomCount;
  // A representative line of the source itself becomes the same line of this element.
  m_pAnalyticalLine = other.m_pAnalyticalLine;
  for (int i = 0; i < kLineCount; ++i) {
    if (other.m_pAnalyticalLine == &other.m_aLines[i])
      m_pAnalyticalLine = &m_aLines[i];
  }
  m_dLineWidth = other.m_dLineWidth;
  m_dWindowLow = other.m_dWindowLow;
  m_dWindowHigh = other.m_dWindowHigh;
  m_dNet = other.m_dNet;
  m_dBackground = other.m_dBackground;
  m_dThreeSigma = other.m_dThreeSigma;
  m_dRelError = other.m_dRelError;
  m_dRelDetectionLimit = other.m_dRelDetectionLimit;
  m_nMode = other.m_nMode;
  m_dIntensityShare = other.m_dIntensityShare;
  m_dIntensity = other.m_dIntensity;
  m_dTargetRelError = other.m_dTargetRelError;
  m_dMinTimeFactor = other.m_dMinTimeFactor;
  m_dIntensity2 = other.m_dIntensity2;
  m_dIntensity3 = other.m_dIntensity3;
  m_dModelIntensity = other.m_dModelIntensity;
  m_dRangeLow = other.m_dRangeLow;
  m_dRangeHigh = other.m_dRangeHigh;
  m_dConcRef = other.m_dConcRef;
  m_bReference = other.m_bReference;
  m_bSubtract = other.m_bSubtract;
  m_bUnresolved = other.m_bUnresolved;
  m_strName = other.m_strName;
  m_nRegionKind = other.m_nRegionKind;
  m_nRegionSetting = other.m_nRegionSetting;
  m_dConcentration = other.m_dConcentration;
  m_dTotalShare = other.m_dTotalShare;
  m_dConcError = other.m_dConcError;
  m_dConcErrorCalc = other.m_dConcErrorCalc;
  m_dRelErrorPercent = other.m_dRelErrorPercent;
  m_dWindowIntensity = other.m_dWindowIntensity;
  m_dCorrectedIntensity = other.m_dCorrectedIntensity;
  m_dTotalWindowIntensity = other.m_dTotalWindowIntensity;
  m_dGrossArea = other.m_dGrossArea;
  m_dNetArea = other.m_dNetArea;
  m_dRequiredError = other.m_dRequiredError;
  m_dScatterAngle = other.m_dScatterAngle;
}

bool CElement::Initialize(int nElement) {
  const bool valid = ValidZ(nElement);
  m_nZ = valid ? nElement : 1;
  for (int i = 0; i < kEdgeCount; ++i) {
    m_aEdges[i].Initialize(this, i);
    m_aEdgeEnergy[i] = m_aEdges[i].GetEnergy();
  }
  for (int i = 0; i < kLineCount; ++i)
    m_aLines[i].Initialize(this, i);
  for (int j = 0; j < kRegionCount; ++j) {
    m_aRegionFactor[j] = m_nZ >= ElementTables::kFirstFittedZ ? AbsorptionFit::RegionFactor(m_nZ, j) : 0.0;
    m_aRegionExponent[j] = AbsorptionFit::RegionExponent(m_nZ, j);
  }
  InitializeBelowLastEdge();
  m_strName = std::string(Symbol());
  return valid;
}

bool CElement::InitializeBySymbol(std::string_view symbol) {
  const int z = ElementTables::FindSymbol(symbol);
  Initialize(z == 0 ? 1 : z);
  return z != 0;
}

CLine* CElement::Line(int nLineNum) {
  if (nLineNum >= 0 && nLineNum < kLineCount)
    return &m_aLines[nLineNum];
  Trace("CElement::Line,  nLineNum = %d", nLineNum);
  return &m_fallbackLine;
}

const CLine* CElement::Line(int nLineNum) const {
  return nLineNum >= 0 && nLineNum < kLineCount ? &m_aLines[nLineNum] : &m_fallbackLine;
}

CEdge* CElement::Edge(int nEdgeNum) {
  if (nEdgeNum >= 0 && nEdgeNum < kEdgeCount)
    return &m_aEdges[nEdgeNum];
  Trace("CElement::Edge,  nEdgeNum = %d", nEdgeNum);
  return &m_fallbackEdge;
}

const CEdge* CElement::Edge(int nEdgeNum) const {
  return nEdgeNum >= 0 && nEdgeNum < kEdgeCount ? &m_aEdges[nEdgeNum] : &m_fallbackEdge;
}

std::string_view CElement::Symbol() const { return ValidZ(m_nZ) ? ElementTables::kElements[m_nZ - 1].symbol : ""; }
std::string_view CElement::NameRus() const { return ValidZ(m_nZ) ? ElementTables::kElements[m_nZ - 1].nameRus : ""; }
std::string_view CElement::NameEng() const { return ValidZ(m_nZ) ? ElementTables::kElements[m_nZ - 1].nameEng : ""; }
double CElement::AtomicWeight() const { return ValidZ(m_nZ) ? ElementTables::kElements[m_nZ - 1].atomicWeight : 0.0; }
double CElement::Density() const { return ValidZ(m_nZ) ? ElementTables::kElements[m_nZ - 1].density : 0.0; }
double CElement::Valence() const { return ValidZ(m_nZ) ? ElementTables::kElements[m_nZ - 1].valence : 0.0; }

void CElement::InitializeBelowLastEdge() {
  m_dLastEdge = 0.0;
  m_dBelowAnchor = 0.0;
  m_dBelowFactor = 0.0;
  m_dBelowExponent = 0.0;
  if (m_nZ < ElementTables::kFirstFittedZ)
    return;
  int last = -1;
  while (last + 1 < kEdgeCount && m_aEdgeEnergy[last + 1] > 0.0)
    ++last;
  const auto fit = [this](int region, double energy) {
    return m_aRegionFactor[region] * std::pow(ElementTables::kHcFit / energy, m_aRegionExponent[region]);
  };
  if (last == kL3) {
    // Z 20-56: the fit below L3 is the value above it divided by the L3 jump, so the edge keeps the
    // jump factor the excitation uses; below it the M shell absorbs.
    m_dLastEdge = m_aEdgeEnergy[kL3];
    m_dBelowAnchor = m_dLastEdge;
    m_dBelowFactor = fit(kL3 + 1, m_dBelowAnchor);
    m_dBelowExponent = kSlopeBelowL3;
  } else if (last >= kM4) {
    // Z 57 up: the 3d electrons absorb little just above their edges (the d->f continuum opens late),
    // so the fits overstate the absorption beside M4/M5; M3 is the nearest edge where they hold. The
    // 3d pair then removes its share: the tables' M4/M5 jumps are too small (and M5 is missing for
    // Z 57-68), so the pair takes the jump of the 2p pair (L2 x L3), the spin-orbit pair of highest l
    // in its own shell. The whole pair lies within 3 % below M4; from M3 down the slope is that of the
    // N and O shells, which absorb below it.
    m_dLastEdge = m_aEdgeEnergy[last];
    m_dBelowAnchor = m_aEdgeEnergy[kM3];
    m_dBelowFactor = fit(kM3 + 1, m_dBelowAnchor) * (1.0 - m_aEdges[kL2].Jump()) * (1.0 - m_aEdges[kL3].Jump());
    m_dBelowExponent = kSlopeBelow3d;
  }
}

double CElement::MassAbsorb(double dEnergy) const {
  if (!(dEnergy > 0.0))
    return 0.0;
  if (m_nZ < ElementTables::kFirstFittedZ) {
    const double coefficient = ElementTables::kLightCoefficient[m_nZ - 1];
    if (coefficient == 0.0)
      return 0.0;
    return coefficient * std::pow(ElementTables::kHcLight / dEnergy, ElementTables::kLightExponent[m_nZ - 1]);
  }
  // An edge equal to the energy counts as above it.
  if (dEnergy <= m_dLastEdge)
    return m_dBelowFactor * std::pow(m_dBelowAnchor / dEnergy, m_dBelowExponent);
  // Region: the first edge below the energy. Z 11-19 have only the K edge: below it lies region 1,
  // between K and L1, whose fit holds there (their L edges lie under 0.4 keV).
  int region = kRegionCount - 1;
  for (int e = 0; e < kEdgeCount; ++e) {
    const double edge = m_aEdgeEnergy[e];
    if (edge == 0.0 || edge < dEnergy) {
      region = e;
      break;
    }
  }
  return m_aRegionFactor[region] * std::pow(ElementTables::kHcFit / dEnergy, m_aRegionExponent[region]);
}

void CElement::EdgesBelow(double dEnergy, std::vector<double>& energies) const {
  for (const CEdge& edge : m_aEdges) {
    if (edge.GetEnergy() > 0.0 && edge.GetEnergy() < dEnergy)
      energies.push_back(edge.GetEnergy());
  }
}

void CElement::LinesBelow(double dEnergy, std::vector<CLine*>& lines) {
  for (CLine& line : m_aLines) {
    if (line.Energy() > 0.0 && line.Energy() < dEnergy)
      lines.push_back(&line);
  }
}

void CElement::SumConc() {
  m_dTotalShare = m_dConcentration;
  for (const CElement* pLinked : m_aLinked)
    m_dTotalShare += pLinked->m_dConcentration;
}

void CElement::ShareIntensity() {
  SumConc();
  const double total = m_dTotalShare;
  auto share = [total](double intensity, double conc) { return total == 0.0 ? 0.0 : intensity * conc / total; };
  m_dIntensityShare = share(m_dIntensity, m_dConcentration);
  for (CElement* pLinked : m_aLinked)
    pLinked->m_dIntensityShare = share(m_dIntensity, pLinked->m_dConcentration);
}

void CElement::ShareLineIntensity() {
  SumConc();
  const double total = m_dTotalShare;
  auto share = [total](double intensity, double conc) { return total == 0.0 ? 0.0 : intensity * conc / total; };
  for (int l = 0; l < kLineCount; ++l) {
    const double intensity = m_aLines[l].m_dIntensity;
    m_aLines[l].m_dIntensityShare = share(intensity, m_dConcentration);
    for (CElement* pLinked : m_aLinked)
      pLinked->m_aLines[l].m_dIntensityShare = share(intensity, pLinked->m_dConcentration);
  }
}

void CElement::InheritRange() {
  if (m_dRangeLow == 0.0 && m_dRangeHigh == 0.0) {
    for (const CElement* pLinked : m_aLinked) {
      if (pLinked->m_dRangeLow > 0.0 || pLinked->m_dRangeHigh > 0.0) {
        m_dRangeLow = pLinked->m_dRangeLow;
        m_dRangeHigh = pLinked->m_dRangeHigh;
        break;
      }
    }
  }
  if (m_dRangeHigh < m_dRangeLow)
    m_dRangeHigh = m_dRangeLow;
}

namespace {
// The energy-independent factors of an element's scattering cross sections at its scatter angle, so
// that a grid of energies evaluates only the energy terms.
struct ScatterFactors {
  ScatterFactors(double dAngleDeg, int nZ, double dAtomicWeight)
      : theta(XrayPhysics::Radians(dAngleDeg)), z(nZ), n(0.6022 / dAtomicWeight), cosTheta(std::cos(theta)),
        halfSin(std::sin(theta / 2.0)), cbrtZ(std::cbrt(z)) {}

  double Coherent(double dEnergy) const {
    if (!(dEnergy > 0.0))
      return 0.0;
    return 0.0395 * (1.0 + cosTheta * cosTheta) * z * z * std::exp(-0.65 * halfSin * dEnergy / cbrtZ) * n * kFourPi;
  }

  double Incoherent(double dEnergy) const {
    if (!(dEnergy > 0.0))
      return 0.0;
    const double k = dEnergy / kElectronRestKeV;
    const double c = 1.0 - cosTheta;
    const double p = 1.0 / (1.0 + k * c);
    const double z23 = cbrtZ * cbrtZ;
    return 0.0395 * p * p * (k * k * c * c * p + 1.0 + cosTheta * cosTheta) * z *
           (1.0 - std::exp(-0.95 * halfSin * dEnergy / z23)) * n * kFourPi;
  }

  double theta, z, n, cosTheta, halfSin, cbrtZ;
};
}  // namespace

double CElement::SigmaCoherent(double dEnergy) const {
  return ScatterFactors(m_dScatterAngle, m_nZ, AtomicWeight()).Coherent(dEnergy);
}

double CElement::SigmaIncoherent(double dEnergy) const {
  return ScatterFactors(m_dScatterAngle, m_nZ, AtomicWeight()).Incoherent(dEnergy);
}

void CElement::SetMu(CCoefficientGrid& grid, int nSize, const double* energies) const {
  if (nSize < 1 || energies == nullptr) {
    Trace("CElement::SetMu,  nSize = %d", nSize);
    return;
  }
  const std::size_t size = static_cast<std::size_t>(nSize);
  std::vector<double> newEnergies(energies, energies + size);
  std::vector<double> values(size);
  // Values whose energy is unchanged at the same place counted from the end are kept: the grids grow
  // or shrink at their low end, and MassAbsorb is the expensive step.
  int old = grid.Size() - 1;
  for (int i = nSize - 1; i >= 0; --i, --old) {
    const double energy = newEnergies[static_cast<std::size_t>(i)];
    if (old >= 0 && grid.Energy(old) == energy)
      values[static_cast<std::size_t>(i)] = grid.Value(old);
    else
      values[static_cast<std::size_t>(i)] = energy > 0.0 ? MassAbsorb(energy) : 0.0;
  }
  grid.Assign(std::move(newEnergies), std::move(values));
}

void CElement::SetSigma(CCoefficientGrid& grid, int nSize, const double* energies, bool bCoherent) const {
  if (nSize < 1 || energies == nullptr)
    return;
  const std::size_t size = static_cast<std::size_t>(nSize);
  std::vector<double> newEnergies(energies, energies + size);
  std::vector<double> values(size);
  const ScatterFactors factors(m_dScatterAngle, m_nZ, AtomicWeight());
  for (std::size_t i = 0; i < size; ++i)
    values[i] = bCoherent ? factors.Coherent(newEnergies[i]) : factors.Incoherent(newEnergies[i]);
  grid.Assign(std::move(newEnergies), std::move(values));
}

