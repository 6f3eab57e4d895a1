#pragma once

class CElement;

// An absorption edge of an element (K, L1-L3 or M1-M5): its energy, the jump factor (S - 1) / S of the
// absorption jump S across it, and its fluorescence yield. Computed once by Initialize.
class CEdge {
public:
  // Z from the element; a Z outside 1..99 or an index outside 0..8 gives Z 1, index 0 and false.
  bool Initialize(const CElement* pElement, int nEdge);

  double GetEnergy() const { return m_dEnergy; }  // keV, 0 when the edge does not exist for Z
  double Jump() const { return m_dJump; }         // (S - 1) / S
  double Yield() const { return m_dYield; }
  int Shell() const;                              // 0 K, 1 L, 2 M
  int Index() const { return m_nIndex; }
  int Number() const { return m_nZ; }
  const CElement* GetElement() const { return m_pElement; }

  // The table formulas, also used by CElement and CLine.
  static double EdgeEnergy(int nZ, int nEdge);  // keV, rounded to 1 eV; below 0.1 keV gives 0
  static double FluorescenceYield(int nZ, int nEdge);
  static double JumpFactor(int nZ, int nEdge, double dEnergy);

private:
  const CElement* m_pElement = nullptr;
  double m_dEnergy = 0.0;
  double m_dJump = 0.0;
  double m_dYield = 0.0;
  int m_nZ = 1;
  int m_nIndex = 0;
};
