#include "physics/CDigitalFilter.h"

#include <algorithm>
#include <cmath>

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

void CDigitalFilter::FFT(bool bInverse, double dScale, int nStages, const std::vector<Complex>& table,
                         std::vector<Complex>& data) {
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
