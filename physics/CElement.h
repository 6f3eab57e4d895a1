#pragma once

#include "physics/CCoefficientGrid.h"
#include "physics/CEdge.h"
#include "physics/CEnergyScale.h"
#include "physics/CLine.h"
#include "physics/ElementTables.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// A chemical element, Z 1 to 99, with its nine absorption edges and eighteen emission lines, all from
// the built-in tables and fits. An element also serves as an entry of a sample or compound: it carries
// an atom count, a concentration, intensities, a region and the entries of the same element elsewhere.
class CElement {
public:
  // One entry of the overlap list that the engine keeps per element.
  struct SOverlap {
    int nElement = 0;
    double dValue = 0.0;
  };

  CElement();
  // A copy is re-initialised for the source's Z and takes its scalar members; linked entries, the
  // overlap list and the coefficient grids are not copied.
  CElement(const CElement& other);
  CElement& operator=(const CElement& other);
  // A move keeps everything (grids, linked entries and overlaps included), as relocating in an array.
  CElement(CElement&& other) noexcept;
  CElement& operator=(CElement&& other) noexcept;
  ~CElement() = default;

  // Z outside 1..99 becomes 1 and the result is false.
  bool Initialize(int nElement);
  // Case-insensitive match against the table symbols; no match gives hydrogen and false.
  bool InitializeBySymbol(std::string_view symbol);

  int Number() const { return m_nZ; }
  int LineCount() const { return ElementTables::kLineCount; }
  int EdgeCount() const { return ElementTables::kEdgeCount; }
  // An index out of range gives the fallback line or edge (energy 0).
  CLine* Line(int nLineNum);
  const CLine* Line(int nLineNum) const;
  CEdge* Edge(int nEdgeNum);
  const CEdge* Edge(int nEdgeNum) const;

  // Table texts; empty for Z outside 1..99.
  std::string_view Symbol() const;
  std::string_view GetSymbol() const { return Symbol(); }
  std::string_view NameRus() const;  // UTF-8
  std::string_view NameEng() const;
  double AtomicWeight() const;  // g/mol
  double Density() const;       // g/cm3
  double Valence() const;

  bool operator==(const CElement& other) const { return m_nZ == other.m_nZ; }

  // Mass absorption coefficient in cm2/g at dEnergy keV; 0 for an energy not above 0. Between the
  // edges the tables' fits; below the last edge they give, an outer-shell power law (CElement.cpp).
  double MassAbsorb(double dEnergy) const;

  // Appends the edge energies (keV) with 0 < energy < dEnergy, in edge order.
  void EdgesBelow(double dEnergy, std::vector<double>& energies) const;
  // Appends the lines with 0 < energy < dEnergy, in line order.
  void LinesBelow(double dEnergy, std::vector<CLine*>& lines);

  // Total share = own concentration + the concentrations of the linked entries.
  void SumConc();
  double GetSumConc() const { return m_dTotalShare; }
  // Split the element's (or each line's) intensity among itself and its linked entries in proportion
  // to their concentrations; a total share of 0 gives shares of 0.
  void ShareIntensity();
  void ShareLineIntensity();
  // When both range limits are 0, take them from the first linked entry that has one above 0.
  void InheritRange();

  double& Concentration() { return m_dConcentration; }
  double Concentration() const { return m_dConcentration; }
  double& ConcRef() { return m_dConcRef; }
  double ConcRef() const { return m_dConcRef; }

  // Coefficient grids over energies in keV. The six absorption grids hold MassAbsorb; the scattering
  // grids hold the coherent or incoherent cross-section at the angle given by SetAux. A size below 1
  // leaves a grid as it was. Getters give 0 for an index out of range or a total share of 0, and
  // multiply by the total share when bWeighted.
  void SetMuTubeCont(int nSize, const double* energies) { SetMu(m_gridMuTubeCont, nSize, energies); }
  void SetMuTubeLine(int nSize, const double* energies) { SetMu(m_gridMuTubeLine, nSize, energies); }
  void SetMuTubeLineNoCoh(int nSize, const double* energies) { SetMu(m_gridMuTubeLineNoCoh, nSize, energies); }
  void SetSigmaTubeLine(int nSize, const double* energies) { SetSigma(m_gridSigmaTubeLine, nSize, energies, true); }
  void SetSigmaTubeLineNoCoh(int nSize, const double* energies) {
    SetSigma(m_gridSigmaTubeLineNoCoh, nSize, energies, false);
  }
  void SetMuElemLine(int nSize, const double* energies) { SetMu(m_gridMuElemLine, nSize, energies); }
  void SetMuTubeContCoh(int nSize, const double* energies) { SetMu(m_gridMuTubeContCoh, nSize, energies); }
  void SetMuTubeContPreNoCoh(int nSize, const double* energies) { SetMu(m_gridMuTubeContPreNoCoh, nSize, energies); }
  void SetSigmaTubeContCoh(int nSize, const double* energies) {
    SetSigma(m_gridSigmaTubeContCoh, nSize, energies, true);
  }
  void SetSigmaTubeContPreNoCoh(int nSize, const double* energies) {
    SetSigma(m_gridSigmaTubeContPreNoCoh, nSize, energies, false);
  }
  double MuTubeCont(int nIndex, bool bWeighted) const { return GridValue(m_gridMuTubeCont, nIndex, bWeighted); }
  double MuTubeLine(int nIndex, bool bWeighted) const { return GridValue(m_gridMuTubeLine, nIndex, bWeighted); }
  double MuTubeLineNoCoh(int nIndex, bool bWeighted) const {
    return GridValue(m_gridMuTubeLineNoCoh, nIndex, bWeighted);
  }
  double SigmaTubeLine(int nIndex, bool bWeighted) const { return GridValue(m_gridSigmaTubeLine, nIndex, bWeighted); }
  double SigmaTubeLineNoCoh(int nIndex, bool bWeighted) const {
    return GridValue(m_gridSigmaTubeLineNoCoh, nIndex, bWeighted);
  }
  double MuElemLine(int nIndex, bool bWeighted) const { return GridValue(m_gridMuElemLine, nIndex, bWeighted); }
  double MuTubeContCoh(int nIndex, bool bWeighted) const { return GridValue(m_gridMuTubeContCoh, nIndex, bWeighted); }
  double MuTubeContPreNoCoh(int nIndex, bool bWeighted) const {
    return GridValue(m_gridMuTubeContPreNoCoh, nIndex, bWeighted);
  }
  double SigmaTubeContCoh(int nIndex, bool bWeighted) const {
    return GridValue(m_gridSigmaTubeContCoh, nIndex, bWeighted);
  }
  double SigmaTubeContPreNoCoh(int nIndex, bool bWeighted) const {
    return GridValue(m_gridSigmaTubeContPreNoCoh, nIndex, bWeighted);
  }
  // Scattering angle in degrees (incidence + emergence) used by the scattering grids.
  void SetAux(double dAngleDeg) { m_dScatterAngle = dAngleDeg; }
  double Aux() const { return m_dScatterAngle; }
  // Scattering cross-sections in cm2/g at dEnergy keV and the angle of SetAux; 0 for an energy not above 0.
  double SigmaCoherent(double dEnergy) const;
  double SigmaIncoherent(double dEnergy) const;

  // Peak windows. Energies in keV; R is the detector FWHM at 5.9 keV in keV; a spectrum is an array
  // of nChannels counts on the given energy scale.
  // Window of the strongest reference line (Ka1, La1, Ma) in a measured spectrum; smooths the counts
  // in place. No usable line gives left = right = 0; counts without structure (no spectrum yet) give
  // the line's own window, one FWHM either side.
  void FindPeakBounds(double& dLeft, double& dRight, double dLimit, int nChannels, double* pCounts,
                      const CEnergyScale& scale, double dR) const;
  // Energy in Elow..Ehigh where the summed line profiles peak; 0 when there is none.
  double ProfileMaximum(double dLow, double dHigh, double dR) const;
  double ProfileValue(double dEnergy, double dFwhm) const;
  void ProfileBounds(double dE0, double dStep, double dFwhm, double& dLeft, double& dRight) const;
  static void Smooth(int n, double* pCounts, int nWidth);

  // Entry data, read and written by the engine, the element list and the shell.
  int m_nAtomCount = 1;  // atoms of this element in its compound
  // Analytical line block (measurement-condition model).
  CLine* m_pAnalyticalLine = nullptr;
  double m_dLineWidth = 0.0;
  double m_dWindowLow = 0.0;
  double m_dWindowHigh = 0.0;
  double m_dNet = 0.0;
  double m_dBackground = 0.0;
  double m_dThreeSigma = 0.0;
  double m_dRelError = 0.0;
  double m_dRelDetectionLimit = 0.0;
  int m_nMode = 0;  // measurement condition (mode index from 0)
  double m_dIntensityShare = 0.0;
  double m_dIntensity = 0.0;
  double m_dTargetRelError = 0.0;
  double m_dMinTimeFactor = 0.0;
  double m_dIntensity2 = 0.0;  // the two further intensity values of the element list
  double m_dIntensity3 = 0.0;
  double m_dModelIntensity = 0.0;
  double m_dRangeLow = 0.0;   // region (window) energies, keV
  double m_dRangeHigh = 0.0;
  double m_dConcRef = 0.0;
  bool m_bReference = false;
  bool m_bSubtract = false;
  bool m_bUnresolved = false;  // the concentration could not be resolved from the overlapping lines
  std::string m_strName;  // the symbol after Initialize, or a formula text
  int m_nRegionKind = 0;  // the element list's area kind (CElementItem::kNetArea and the like)
  int m_nRegionSetting = 0;
  double m_dConcentration = 1.0;
  double m_dTotalShare = 1.0;
  double m_dConcError = 0.0;      // stored with the element list
  double m_dConcErrorCalc = 0.0;  // written by the intensity calculation
  double m_dRelErrorPercent = 0.0;
  double m_dWindowIntensity = 0.0;
  double m_dCorrectedIntensity = 0.0;
  double m_dTotalWindowIntensity = 0.0;
  double m_dGrossArea = 0.0;
  double m_dNetArea = 0.0;
  double m_dRequiredError = 0.0;
  std::vector<CElement*> m_aLinked;     // entries of the same element elsewhere; not owned
  std::vector<SOverlap> m_aOverlap;     // engine-owned

private:
  void CopyScalars(const CElement& other);
  void MoveFrom(CElement& other) noexcept;
  void SetMu(CCoefficientGrid& grid, int nSize, const double* energies) const;
  void SetSigma(CCoefficientGrid& grid, int nSize, const double* energies, bool bCoherent) const;
  // Inline: the model reads these values in its innermost loops.
  double GridValue(const CCoefficientGrid& grid, int nIndex, bool bWeighted) const {
    if (!grid.Contains(nIndex) || m_dTotalShare == 0.0)
      return 0.0;
    return bWeighted ? grid.Value(nIndex) * m_dTotalShare : grid.Value(nIndex);
  }
  void InitializeBelowLastEdge();

  int m_nZ = 1;
  std::array<CLine, ElementTables::kLineCount> m_aLines;
  std::array<CEdge, ElementTables::kEdgeCount> m_aEdges;
  CLine m_fallbackLine;
  CEdge m_fallbackEdge;
  // MassAbsorb per energy region, computed by Initialize: exp(A L^2 + B L + C) / D and the exponent.
  std::array<double, ElementTables::kRegionCount> m_aRegionFactor{};
  std::array<double, ElementTables::kRegionCount> m_aRegionExponent{};
  std::array<double, ElementTables::kEdgeCount> m_aEdgeEnergy{};
  // Below the last edge of the tables (0: none handled so): mu = factor x (anchor / E)^exponent.
  double m_dLastEdge = 0.0;
  double m_dBelowAnchor = 0.0;
  double m_dBelowFactor = 0.0;
  double m_dBelowExponent = 0.0;
  double m_dScatterAngle = 0.0;
  CCoefficientGrid m_gridMuTubeCont;
  CCoefficientGrid m_gridMuTubeLine;
  CCoefficientGrid m_gridMuTubeLineNoCoh;
  CCoefficientGrid m_gridSigmaTubeLine;
  CCoefficientGrid m_gridSigmaTubeLineNoCoh;
  CCoefficientGrid m_gridMuElemLine;
  CCoefficientGrid m_gridMuTubeContCoh;
  CCoefficientGrid m_gridMuTubeContPreNoCoh;
  CCoefficientGrid m_gridSigmaTubeContCoh;
  CCoefficientGrid m_gridSigmaTubeContPreNoCoh;
};
