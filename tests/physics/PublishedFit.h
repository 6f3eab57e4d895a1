#pragma once

#include <cmath>

// The published absorption fit exactly as written, for region j between the edges:
// exp(A L^2 + B L + C) / D(j) x (12.398 / E)^n(k), k the fit set of the region, L = ln Z.
inline double FitMu(int z, int region, double energy) {
  static constexpr int k[] = {0, 1, 1, 1, 2, 2, 2, 2, 2, 3};
  static constexpr double d[] = {1.0, 1.0, 1.17, 1.63, 1.0, 1.16, 1.4, 1.621, 1.783, 1.0};
  static constexpr double a[] = {-0.232229, -0.254471, 0.256216, 1.35917};
  static constexpr double b[] = {4.07005, 4.76925, 1.15119, -9.49212};
  static constexpr double c[] = {-6.22075, -10.3788, -5.68485, 18.6408};
  const double zz = z;
  const double n = k[region] == 0 ? 2.8601 - 0.00696196 * zz + 5.67643e-05 * zz * zz
                   : z < 42       ? 2.73
                                  : 2.72812 + 0.00182246 * zz - 4.55921e-05 * zz * zz;
  const double l = std::log(zz);
  const int s = k[region];
  return std::exp(a[s] * l * l + b[s] * l + c[s]) / d[region] * std::pow(12.398 / energy, n);
}
