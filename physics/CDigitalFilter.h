#pragma once

#include <complex>
#include <span>
#include <vector>

// FFT filter of a spectrum: passes the harmonics that stand above twice the noise level of the upper
// half of the amplitude spectrum, weighted by a half Blackman-Nuttall window times the square of the
// harmonic number (a smoothed second-derivative filter), and keeps the positive part of the result.
// Lengths must be powers of two; any other length leaves every output untouched.
class CDigitalFilter {
public:
  using Complex = std::complex<double>;

  // out = filtered spectrum; stores the cut-off used and the filter. in and out have the same length.
  void Filter(std::span<const double> in, std::span<double> out);
  // out[i] = |X[i]| / n, the amplitude spectrum.
  void FFTDirect(std::span<const double> in, std::span<double> out) const;
  // out = real part of the inverse transform (factor 1/n).
  void FFTReverce(std::span<const double> in, std::span<double> out) const;
  // a := circular convolution of a and b.
  void Convolve(std::span<double> a, std::span<const double> b) const;
  // Linear self-convolution, out[k] = sum of in[i] in[j] over i + j = k for every k below out.size()
  // (0 from 2n - 1 on), in N log N through a zero-padded real transform with exact roots of unity
  // (the filter's truncated 2 pi would leave a relative error of 1e-7, visible in float counts).
  static void SelfConvolution(std::span<const double> in, std::span<double> out);

  // stages = log2 n and the twiddle table, or -1 when n is not a power of two.
  static int MakeTwiddles(int n, bool bInverse, std::vector<Complex>& table);
  // In place, decimation in frequency; forward scales by dScale, inverse by 1 / (n dScale).
  // The table needs only its first n / 2 entries.
  static void FFT(bool bInverse, double dScale, int nStages, std::span<const Complex> table,
                  std::span<Complex> data);
  // Mean of p[first..last], both ends included.
  static double Mean(std::span<const double> p, int first, int last);

  double m_dNoiseFactor = 2.0;
  bool m_bFixedCutOff = false;
  int m_nCutOff = 1;  // harmonics that pass; each Filter stores the one it used
  double m_dDerivativeGain = 0.0002;
  const std::vector<double>& FilterArray() const { return m_aFilter; }

private:
  std::vector<double> m_aFilter;
};
