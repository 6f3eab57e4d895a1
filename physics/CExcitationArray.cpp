/*
 * Sizes the gamma and second-value arrays together, always starting from empty ones.
 */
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
