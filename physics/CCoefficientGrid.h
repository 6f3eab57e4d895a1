#pragma once

#include <utility>
#include <cstddef>
#include <vector>

// Coefficients of one element cached on an energy grid (keV): mass absorption or scattering values that
// the fundamental-parameters model reads many times per iteration.
class CCoefficientGrid {
public:
  int Size() const { return static_cast<int>(m_aEnergy.size()); }
  double Energy(int nIndex) const { return m_aEnergy[static_cast<std::size_t>(nIndex)]; }
  double Value(int nIndex) const { return m_aValue[static_cast<std::size_t>(nIndex)]; }
  bool Contains(int nIndex) const { return nIndex >= 0 && nIndex < Size(); }

  // Replaces the grid; both vectors have the same length.
  void Assign(std::vector<double> energies, std::vector<double> values) {
    m_aEnergy = std::move(energies);
    m_aValue = std::move(values);
  }

private:
  std::vector<double> m_aEnergy;
  std::vector<double> m_aValue;
};
