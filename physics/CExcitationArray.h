#pragma once

#include <cstddef>
#include <vector>

// One excitation array of a line: the gamma values and a second value per energy of a grid, which the
// sample model writes and reads. An index outside the array reaches this object's own spare value
// (one per array), so concurrent jobs never share a fallback.
class CExcitationArray {
public:
  // A size below 1 leaves the array empty; new values are 0.
  void Allocate(int nSize);
  void Clear();
  int Size() const { return static_cast<int>(m_aGamma.size()); }

  // Inline: the model reads and writes them in its innermost loops.
  double& Gamma(int nIndex) {
    return nIndex < 0 || nIndex >= Size() ? m_dGammaSpare : m_aGamma[static_cast<std::size_t>(nIndex)];
  }
  double& Second(int nIndex) {
    return nIndex < 0 || nIndex >= Size() ? m_dSecondSpare : m_aSecond[static_cast<std::size_t>(nIndex)];
  }

private:
  std::vector<double> m_aGamma;
  std::vector<double> m_aSecond;
  double m_dGammaSpare = 0.0;
  double m_dSecondSpare = 0.0;
};
