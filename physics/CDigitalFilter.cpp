#include "physics/CDigitalFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The truncated value of 2 pi that the filter has always used; changing it shifts every twiddle.
constexpr double kTwoPi = 6.2831852;
constexpr double kNuttall[4] = {0.3635819, 0.4891775, 0.1365995, 0.0106411};

std::vector<CDigitalFilter::Complex> ToComplex(std::span<const double> in) {
  return std::vector<CDigitalFilter::Complex>(in.begin(), in.end());
}

}  // namespace

int CDigitalFilter::MakeTwiddles(int n, bool bInverse, std::vector<Complex>& table) {
  int stages = 0;
  long long value = 1;
  while (value < n) {
    value *= 2;
    ++stages;
  }
  if (n < 1 || value != n)
    return -1;
  const double theta = kTwoPi / n;
  Complex w(std::cos(theta), -std::sin(theta));
  if (bInverse)
    w = std::conj(w);
  table.assign(static_cast<std::size_t>(n), Complex(1.0, 0.0));
  for (std::size_t k = 1; k < table.size(); ++k)
    table[k] = table[k - 1] * w;
  return stages;
}

void CDigitalFilter::FFT(bool bInverse, double dScale, int nStages, std::span<const Complex> table,
                         std::span<Complex> data) {
  const std::size_t n = data.size();
  std::size_t span = n, step = 1;
  for (int s = 0; s < nStages; ++s) {
    const std::size_t half = span / 2;
    for (std::size_t j = 0; j < n; j += span) {
      const std::size_t k = j + half;
      const Complex a = data[j], b = data[k];
      data[j] = a + b;
      data[k] = a - b;
    }
    for (std::size_t q = 1; q < half; ++q) {
      const Complex t = table[q * step];
      for (std::size_t j = q; j < n; j += span) {
        const std::size_t k = j + half;
        const Complex a = data[j], b = data[k];
        data[j] = a + b;
        data[k] = (a - b) * t;
      }
    }
    span = half;
    step *= 2;
  }
  std::size_t j = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (i < j)
      std::swap(data[i], data[j]);
    std::size_t m = n / 2;
    while (m >= 1 && m <= j) {
      j -= m;
      m /= 2;
    }
    j += m;
  }
  const double factor = bInverse ? 1.0 / (static_cast<double>(n) * dScale) : dScale;
  for (Complex& v : data)
    v *= factor;
}

double CDigitalFilter::Mean(std::span<const double> p, int first, int last) {
  double sum = 0.0;
  for (int i = first; i <= last; ++i)
    sum += p[static_cast<std::size_t>(i)];
  return last >= first ? sum / (last - first + 1) : 0.0;
}

void CDigitalFilter::FFTDirect(std::span<const double> in, std::span<double> out) const {
  const int n = static_cast<int>(in.size());
  std::vector<Complex> table;
  const int stages = MakeTwiddles(n, false, table);
  if (stages < 0 || out.size() < in.size())
    return;
  std::vector<Complex> data = ToComplex(in);
  FFT(false, 1.0, stages, table, data);
  for (std::size_t i = 0; i < data.size(); ++i)
    out[i] = std::abs(data[i]) / n;
}

void CDigitalFilter::FFTReverce(std::span<const double> in, std::span<double> out) const {
  const int n = static_cast<int>(in.size());
  std::vector<Complex> table;
  const int stages = MakeTwiddles(n, true, table);
  if (stages < 0 || out.size() < in.size())
    return;
  std::vector<Complex> data = ToComplex(in);
  FFT(true, 1.0, stages, table, data);
  for (std::size_t i = 0; i < data.size(); ++i)
    out[i] = data[i].real();
}

void CDigitalFilter::Convolve(std::span<double> a, std::span<const double> b) const {
  const int n = static_cast<int>(a.size());
  std::vector<Complex> forward, inverse;
  const int stages = MakeTwiddles(n, false, forward);
  if (stages < 0 || b.size() < a.size())
    return;
  MakeTwiddles(n, true, inverse);
  std::vector<Complex> x(a.begin(), a.end());
  std::vector<Complex> y(b.begin(), b.begin() + n);
  FFT(false, 1.0, stages, forward, x);
  FFT(false, 1.0, stages, forward, y);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] *= y[i];
  FFT(true, 1.0, stages, inverse, x);
  for (std::size_t i = 0; i < x.size(); ++i)
    a[i] = x[i].real();
}

namespace {

// One bin of the squared spectrum, folded for the inverse transform. Z[k] and Z[l - k] of the packed
// points z[j] = a[2j] + i a[2j+1] give the even and odd points' spectra E and O, so the spectrum of a
// is A[k] = E + w^k O and A[k + l] = E - w^k O. B = A squared folds back the same way into one
// l-point spectrum whose inverse holds the even results in its real and the odd ones in its
// imaginary part; conjugated, because the inverse runs as a forward transform of the conjugate.
CDigitalFilter::Complex FoldSquare(CDigitalFilter::Complex zk, CDigitalFilter::Complex zMirror,
                                   CDigitalFilter::Complex wk) {
  const CDigitalFilter::Complex i(0.0, 1.0), zr = std::conj(zMirror);
  const CDigitalFilter::Complex even = 0.5 * (zk + zr), odd = -0.5 * i * (zk - zr);
  const CDigitalFilter::Complex low = even + wk * odd, high = even - wk * odd;
  const CDigitalFilter::Complex b0 = low * low, b1 = high * high;
  return std::conj(0.5 * (b0 + b1) + i * (0.5 * (b0 - b1) * std::conj(wk)));
}

}  // namespace

void CDigitalFilter::SelfConvolution(std::span<const double> in, std::span<double> out) {
  std::fill(out.begin(), out.end(), 0.0);
  if (in.empty() || out.empty())
    return;
  // m real points (a power of two, at least 2) travel as l = m / 2 complex ones.
  const std::size_t length = 2 * in.size() - 1;
  std::size_t m = 2;
  int stages = 0;
  for (; m < length; m *= 2)
    ++stages;
  const std::size_t l = m / 2;
  // Scaled to the largest value so that squares of huge rates cannot overflow inside the transform.
  double peak = 0.0;
  for (double v : in)
    peak = std::max(peak, std::fabs(v));
  if (!(peak > 0.0) || !std::isfinite(peak))
    return;

  // One allocation, kept small (a spectrum's self-convolution runs for every identification): the
  // packed points, the m-point roots w^k for k <= l / 2 and the l-point roots w^2q for q < l / 2.
  const std::size_t quarter = l / 2 + 1, halfSize = std::max<std::size_t>(l / 2, 1);
  std::vector<Complex> buffer(l + quarter + halfSize);
  const std::span<Complex> z(buffer.data(), l), w(buffer.data() + l, quarter),
      roots(buffer.data() + l + quarter, halfSize);
  for (std::size_t k = 0; k < quarter; ++k)
    w[k] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(m));
  for (std::size_t q = 0; q < halfSize; ++q)
    roots[q] = 2 * q < quarter ? w[2 * q] : -std::conj(w[l - 2 * q]);  // w^(l - k) = -conj(w^k)
  for (std::size_t j = 0; 2 * j < in.size(); ++j)
    z[j] = Complex(in[2 * j] / peak, 2 * j + 1 < in.size() ? in[2 * j + 1] / peak : 0.0);
  FFT(false, 1.0, stages, roots, z);

  for (std::size_t k = 0; 2 * k <= l; ++k) {
    const std::size_t mirror = (l - k) % l;
    const Complex zk = z[k], zm = z[mirror];
    z[k] = FoldSquare(zk, zm, w[k]);
    if (mirror != k)
      z[mirror] = FoldSquare(zm, zk, -std::conj(w[k]));
  }
  FFT(false, 1.0, stages, roots, z);
  const double scale = peak * peak / static_cast<double>(l);
  const std::size_t count = std::min(out.size(), length);
  for (std::size_t k = 0; k < count; ++k)
    out[k] = (k % 2 ? -z[k / 2].imag() : z[k / 2].real()) * scale;
}

void CDigitalFilter::Filter(std::span<const double> in, std::span<double> out) {
  const int n = static_cast<int>(in.size());
  std::vector<Complex> forward;
  const int stages = MakeTwiddles(n, false, forward);
  if (stages < 0 || out.size() < in.size())
    return;
  std::vector<Complex> inverse;
  MakeTwiddles(n, true, inverse);
  const double scale = 1.0 / n;
  std::vector<Complex> x = ToComplex(in);
  FFT(false, scale, stages, forward, x);

  std::vector<double> amplitude(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    amplitude[i] = std::abs(x[i]);
  const double threshold = Mean(amplitude, n / 4, n / 2) * m_dNoiseFactor;

  // The cut-off is where five harmonics in a row, walking down from n/2, stand above the threshold.
  int count = 0;
  int cut = -1;
  for (int i = n / 2; i >= 0; --i) {
    count = amplitude[static_cast<std::size_t>(i)] >= threshold ? count + 1 : 0;
    if (count > 4) {
      cut = i + 4;
      break;
    }
  }
  if (cut < 0)
    cut = count;
  if (m_bFixedCutOff && m_nCutOff <= n)
    cut = m_nCutOff;
  m_nCutOff = cut;

  // Window terms beyond the array (a cut-off above n for tiny n) have nowhere to go.
  std::vector<double> filter(static_cast<std::size_t>(n), 0.0);
  const int last = std::min(cut, n);
  for (int i = 0; i < last; ++i) {
    double f = 0.0;
    for (int j = 0; j < 4; ++j)
      f += kNuttall[j] * std::cos(i * kTwoPi * j / (2.0 * cut));
    filter[static_cast<std::size_t>(i)] = i * m_dDerivativeGain * i * f;
  }
  for (int i = 0; i < n / 2; ++i)
    filter[static_cast<std::size_t>(n - 1 - i)] = filter[static_cast<std::size_t>(i)];

  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] *= filter[i];
  FFT(true, scale, stages, inverse, x);
  for (std::size_t i = 0; i < x.size(); ++i)
    out[i] = std::max(x[i].real(), 0.0);
  m_aFilter = std::move(filter);
}
