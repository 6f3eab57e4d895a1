#pragma once

#include "physics/ElementTables.h"

#include <cmath>

// Shared evaluation of the absorption fits: the per-region factor exp(A L^2 + B L + C) / D(j) and the
// exponent n(k) of the fit set. Kept in one place so that the jump factors and MassAbsorb agree.
namespace AbsorptionFit {

inline double Exponent(int nZ, int nFitSet) {
  const double z = nZ;
  if (nFitSet == 0)
    return 2.8601 - 0.00696196 * z + 5.67643e-05 * z * z;
  if (nZ < 42)
    return 2.73;
  return 2.72812 + 0.00182246 * z - 4.55921e-05 * z * z;
}

inline double RegionFactor(int nZ, int nRegion) {
  const int k = ElementTables::kRegionFitSet[nRegion];
  const double l = std::log(static_cast<double>(nZ));
  return std::exp(ElementTables::kFitA[k] * l * l + ElementTables::kFitB[k] * l + ElementTables::kFitC[k]) /
         ElementTables::kRegionDivisor[nRegion];
}

inline double RegionExponent(int nZ, int nRegion) {
  return Exponent(nZ, ElementTables::kRegionFitSet[nRegion]);
}

}  // namespace AbsorptionFit
