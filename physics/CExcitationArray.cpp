#include "physics/CExcitationArray.h"

void CExcitationArray::Allocate(int nSize) {
  Clear();
  if (nSize < 1)
    return;
  m_aGamma.assign(static_cast<std::size_t>(nSize), 0.0);
  m_aSecond.assign(static_cast<std::size_t>(nSize), 0.0);
}

void CExcitationArray::Clear() {
  m_aGamma.clear();
  m_aSecond.clear();
}

double& CExcitationArray::Gamma(int nIndex) {
  if (nIndex < 0 || nIndex >= Size())
    return m_dGammaSpare;
  return m_aGamma[static_cast<std::size_t>(nIndex)];
}

double& CExcitationArray::Second(int nIndex) {
  if (nIndex < 0 || nIndex >= Size())
    return m_dSecondSpare;
  return m_aSecond[static_cast<std::size_t>(nIndex)];
}
