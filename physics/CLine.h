#pragma once

#include "physics/CExcitationArray.h"

#include <string_view>

class CElement;

// An emission line of an element (Ka1 ... Mb): its energy, the energy of the edge it belongs to, its
// relative intensity and excitation factor, computed once by Initialize; plus the intensities and
// excitation arrays that the fundamental-parameters model keeps per line.
class CLine {
public:
  // Z from the element; a Z outside 1..99 or an index outside 0..17 gives Z 1, index 0 and false.
  // The element's edges must be initialised first.
  bool Initialize(CElement* pElement, int nLine);

  double Energy() const { return m_dEnergy; }          // keV, 0 when the line does not exist for Z
  double EdgeEnergy() const { return m_dEdgeEnergy; }  // keV
  double RelIntensity() const { return m_dRelIntensity; }  // fraction (table weight / 100)
  double ExcitationFactor() const { return m_dExcitationFactor; }
  // Share of the element's photoabsorption at an energy that ionises this line's subshell, relative to
  // ExcitationFactor: above a higher subshell of the same shell (L1, L2 over L3; M1-M4 over M5) that
  // subshell takes its part first, 1 - 1/jump of what is left.
  double SubshellShare(double dEnergy) const;
  double ExcitationAt(double dEnergy) const { return m_dExcitationFactor * SubshellShare(dEnergy); }
  int EdgeIndex() const;
  int Shell() const;
  int Index() const { return m_nIndex; }
  int Number() const { return m_nZ; }
  std::string_view Name() const;
  CElement* GetElement() const { return m_pElement; }
  bool operator==(const CLine& other) const { return m_nZ == other.m_nZ && m_nIndex == other.m_nIndex; }

  // Relative intensity within the line's shell and within its edge; 0 when no line of the shell or
  // edge exists for Z.
  double Weight() const;
  double EdgeWeight() const;

  // Table weight in percent of line nLine for Z (0 below the line's minimum Z).
  static double TableWeight(int nZ, int nLine);
  static double LineEnergy(int nZ, int nLine);  // keV, rounded to 1 eV

  // Excitation arrays over the tube continuum and the tube lines. With bSave the current array becomes
  // the saved one, else it is freed; then nSize zero values are allocated (none for a size below 1).
  void SetGammaTubeCont(int nSize, bool bSave);
  void SetGammaTubeLine(int nSize, bool bSave);
  double& GammaTubeCont(int nIndex) { return m_tubeCont.Gamma(nIndex); }
  double& L1TubeCont(int nIndex) { return m_tubeCont.Second(nIndex); }
  double& GammaTubeContSave(int nIndex) { return m_tubeContSave.Gamma(nIndex); }
  double& L1TubeContSave(int nIndex) { return m_tubeContSave.Second(nIndex); }
  double& GammaTubeLine(int nIndex) { return m_tubeLine.Gamma(nIndex); }
  double& L1TubeLine(int nIndex) { return m_tubeLine.Second(nIndex); }
  double& GammaTubeLineSave(int nIndex) { return m_tubeLineSave.Gamma(nIndex); }
  double& L1TubeLineSave(int nIndex) { return m_tubeLineSave.Second(nIndex); }
  int TubeContSize() const { return m_tubeCont.Size(); }
  int TubeLineSize() const { return m_tubeLine.Size(); }

  // Written by the sample model.
  double m_dIntensityShare = 0.0;
  double m_dIntensity = 0.0;
  double m_dAux = 0.0;

private:
  double m_dRelIntensity = 0.0;
  CElement* m_pElement = nullptr;
  double m_dEnergy = 0.0;
  double m_dEdgeEnergy = 0.0;
  double m_dExcitationFactor = 0.0;
  double m_dShellWeightSum = 0.0;
  double m_dEdgeWeightSum = 0.0;
  // Higher subshells of the line's shell: edge energy and the share of absorption they leave below.
  static constexpr int kMaxHigherEdges = 4;
  double m_aHigherEdgeEnergy[kMaxHigherEdges] = {};
  double m_aHigherEdgeKeep[kMaxHigherEdges] = {};
  int m_nHigherEdges = 0;
  int m_nZ = 1;
  int m_nIndex = 0;
  CExcitationArray m_tubeCont;
  CExcitationArray m_tubeContSave;
  CExcitationArray m_tubeLine;
  CExcitationArray m_tubeLineSave;
};
