#include "physics/CMolecula.h"

#include "platform/Trace.h"

CMolecula::CMolecula() { m_fallback.Initialize(1); }

CMolecula::CMolecula(const CMolecula& other) : CMolecula() { *this = other; }

CMolecula& CMolecula::operator=(const CMolecula& other) {
  if (this == &other)
    return *this;
  SetElementCount(other.m_nElementCount);
  for (int i = 0; i < m_nElementCount; ++i)
    m_aElements[static_cast<std::size_t>(i)] = other.m_aElements[static_cast<std::size_t>(i)];
  m_dConcentration = other.m_dConcentration;
  m_dMolarMass = other.m_dMolarMass;
  return *this;
}

void CMolecula::SetElementCount(int n) {
  m_aElements.clear();
  m_nElementCount = n;
  if (n >= 1)
    m_aElements = std::vector<CElement>(static_cast<std::size_t>(n));
}

CElement* CMolecula::Element(int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_aElements.size())) {
    Trace("CMolecula::Element,  nIndex = %d", nIndex);
    return &m_fallback;
  }
  return &m_aElements[static_cast<std::size_t>(nIndex)];
}

const CElement* CMolecula::Element(int nIndex) const {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_aElements.size()))
    return &m_fallback;
  return &m_aElements[static_cast<std::size_t>(nIndex)];
}

double CMolecula::MolarMass() {
  m_dMolarMass = 0.0;
  for (const CElement& element : m_aElements)
    m_dMolarMass += element.m_nAtomCount * element.AtomicWeight();
  return m_dMolarMass;
}

void CMolecula::ConcMoleculaToElement() {
  MolarMass();
  // A molar mass of 0 (no atoms) has no shares to distribute.
  if (m_dMolarMass == 0.0)
    return;
  for (CElement& element : m_aElements)
    element.m_dConcentration = element.m_nAtomCount * element.AtomicWeight() * m_dConcentration / m_dMolarMass;
}

void CMolecula::ConcElementToMolecula(int nIndex) {
  if (nIndex < 0 || nIndex >= static_cast<int>(m_aElements.size())) {
    Trace("CMolecula::ConcElementToMolecula,  nIndex = %d", nIndex);
    return;
  }
  const CElement& element = m_aElements[static_cast<std::size_t>(nIndex)];
  if (element.m_nAtomCount < 1) {
    Trace("CMolecula::ConcElementToMolecula,  Element(nIndex).m_nAtomCount = %d", element.m_nAtomCount);
    return;
  }
  MolarMass();
  m_dConcentration = element.m_dConcentration * m_dMolarMass / (element.m_nAtomCount * element.AtomicWeight());
}
