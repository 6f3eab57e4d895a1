#pragma once

#include "physics/CElement.h"

#include <vector>

// A chemical compound: elements with their atom counts (CElement::m_nAtomCount), the compound's
// concentration and its molar mass. Concentrations are mass fractions: element i's share of the
// compound is n_i A_i / M.
class CMolecula {
public:
  CMolecula();
  CMolecula(const CMolecula& other);
  CMolecula& operator=(const CMolecula& other);
  virtual ~CMolecula() = default;

  // Replaces the elements by n default elements (hydrogen, not initialised); none for n below 1.
  // Element pointers stay valid until the next call.
  void SetElementCount(int n);
  int GetElementCount() const { return m_nElementCount; }
  // An index out of range gives the fallback hydrogen element.
  CElement* Element(int nIndex);
  const CElement* Element(int nIndex) const;

  // M = sum of atom count x atomic weight (g/mol); stored and returned.
  double MolarMass();
  // c_i = n_i A_i C / M for every element; nothing changes while M is 0.
  void ConcMoleculaToElement();
  // C = c_i M / (n_i A_i) from element nIndex; nothing for a bad index or an atom count below 1.
  void ConcElementToMolecula(int nIndex);

  double m_dConcentration = 0.0;  // C, in the unit of the element concentrations
  double m_dMolarMass = 0.0;      // M, g/mol, set by MolarMass

private:
  std::vector<CElement> m_aElements;
  int m_nElementCount = 0;
  CElement m_fallback;
};
