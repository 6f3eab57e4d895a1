#include "physics/CDigitalFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Complex = CDigitalFilter::Complex;

std::vector<double> Peaks(int n) {
  std::vector<double> spectrum(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const double a = (i - 400.0) / 6.0, b = (i - 1100.0) / 8.0;
    spectrum[static_cast<std::size_t>(i)] = 20.0 + 1000.0 * std::exp(-a * a / 2) + 400.0 * std::exp(-b * b / 2) +
                                            ((i * 7919) % 13);
  }
  return spectrum;
}

TEST(CDigitalFilter, ForwardThenInverseRestoresInput) {
  for (int n : {1, 2, 8, 2048}) {
    const std::vector<double> in = Peaks(n);
    std::vector<Complex> table, inverse, data(in.begin(), in.end());
    const int stages = CDigitalFilter::MakeTwiddles(n, false, table);
    ASSERT_EQ(1 << stages, n);
    CDigitalFilter::MakeTwiddles(n, true, inverse);
    CDigitalFilter::FFT(false, 1.0 / n, stages, table, data);
    CDigitalFilter::FFT(true, 1.0 / n, stages, inverse, data);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(data[static_cast<std::size_t>(i)].real(), in[static_cast<std::size_t>(i)], 1e-6) << n << " " << i;
      EXPECT_NEAR(data[static_cast<std::size_t>(i)].imag(), 0.0, 1e-6);
    }
  }
}

TEST(CDigitalFilter, TransformMatchesDirectSum) {
  // The twiddles use 6.2831852 for 2 pi, so agreement with the exact transform is to about 1e-7.
  const int n = 16;
  std::vector<double> in(n);
  for (int i = 0; i < n; ++i)
    in[static_cast<std::size_t>(i)] = std::sin(i * 0.7) + (i % 3);
  std::vector<double> amplitude(n);
  CDigitalFilter filter;
  filter.FFTDirect(in, amplitude);
  for (int k = 0; k < n; ++k) {
    Complex sum = 0.0;
    for (int i = 0; i < n; ++i)
      sum += in[static_cast<std::size_t>(i)] * std::polar(1.0, -2.0 * M_PI * k * i / n);
    EXPECT_NEAR(amplitude[static_cast<std::size_t>(k)], std::abs(sum) / n, 1e-5) << k;
  }
}

TEST(CDigitalFilter, ConvolveAndReverse) {
  CDigitalFilter filter;
  std::vector<double> a{1, 2, 0, 0, 0, 0, 0, 3};
  const std::vector<double> b{0, 1, 0, 0, 0, 0, 0, 0};  // shift by one channel
  filter.Convolve(a, b);
  const std::vector<double> shifted{3, 1, 2, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < a.size(); ++i)
    EXPECT_NEAR(a[i], shifted[i], 1e-6) << i;
  std::vector<double> out(4);
  filter.FFTReverce(std::vector<double>{4, 0, 0, 0}, out);
  for (double v : out)
    EXPECT_NEAR(v, 1.0, 1e-9);
}

TEST(CDigitalFilter, SelfConvolutionIsTheLinearPairSum) {
  // Odd and even lengths exercise the packing of two real points into one complex one; an output
  // longer than 2n - 1 must read 0 past the end, a shorter one holds the leading terms.
  for (int n : {1, 2, 3, 5, 8, 33, 1000}) {
    std::vector<double> in = Peaks(n);
    in[0] = -3.0;  // signs survive the scaling to the largest value
    double energy = 0.0;  // bounds every term; the transform's rounding scales with it
    for (double v : in)
      energy += v * v;
    for (std::size_t size : {static_cast<std::size_t>(2 * n + 3), static_cast<std::size_t>(n)}) {
      std::vector<double> out(size, 99.0);
      CDigitalFilter::SelfConvolution(in, out);
      for (std::size_t k = 0; k < size; ++k) {
        double direct = 0.0;
        for (int i = 0; i < n; ++i)
          if (k >= static_cast<std::size_t>(i) && k - i < static_cast<std::size_t>(n))
            direct += in[static_cast<std::size_t>(i)] * in[k - i];
        EXPECT_NEAR(out[k], direct, 1e-13 * energy) << n << " " << k;
      }
    }
  }
  std::vector<double> out(4, 1.0);
  CDigitalFilter::SelfConvolution(std::vector<double>(3, 0.0), out);
  EXPECT_EQ(out, std::vector<double>(4, 0.0));
}

TEST(CDigitalFilter, NotAPowerOfTwoLeavesOutputs) {
  CDigitalFilter filter;
  std::vector<Complex> table;
  EXPECT_EQ(CDigitalFilter::MakeTwiddles(1000, false, table), -1);
  EXPECT_EQ(CDigitalFilter::MakeTwiddles(0, false, table), -1);
  const std::vector<double> in(1000, 5.0);
  std::vector<double> out(1000, -7.0);
  filter.m_nCutOff = 33;
  filter.Filter(in, out);
  filter.FFTDirect(in, out);
  filter.FFTReverce(in, out);
  for (double v : out)
    ASSERT_EQ(v, -7.0);
  EXPECT_EQ(filter.m_nCutOff, 33);
  EXPECT_TRUE(filter.FilterArray().empty());
}

TEST(CDigitalFilter, NoiseOnlySpectrumGetsASmallCutOff) {
  // Alternating signs: all amplitude sits at harmonic n/2, every other harmonic is below twice the
  // noise mean, so no run of five harmonics stands above the threshold.
  const int n = 256;
  std::vector<double> in(n), out(n);
  for (int i = 0; i < n; ++i)
    in[static_cast<std::size_t>(i)] = (i % 2) ? 1.0 : -1.0;
  CDigitalFilter filter;
  filter.Filter(in, out);
  EXPECT_LE(filter.m_nCutOff, 4);
  const std::vector<double>& f = filter.FilterArray();
  EXPECT_EQ(f[0], 0.0);
  for (int i = 1; i < 4; ++i)
    EXPECT_LE(f[static_cast<std::size_t>(i)], 9 * 0.0002);
  for (int i = 4; i < n - 4; ++i)
    EXPECT_EQ(f[static_cast<std::size_t>(i)], 0.0) << i;
}

TEST(CDigitalFilter, CutOffFromSignalAndFixedCutOff) {
  const std::vector<double> in = Peaks(2048);
  std::vector<double> out(2048, -1.0);
  CDigitalFilter filter;
  filter.Filter(in, out);
  EXPECT_GT(filter.m_nCutOff, 4);
  EXPECT_LT(filter.m_nCutOff, 1024);
  for (double v : out)
    ASSERT_GE(v, 0.0);
  // The second-derivative filter turns a peak into a positive lobe at its centre.
  EXPECT_GT(out[400], out[300]);

  filter.m_bFixedCutOff = true;
  filter.m_nCutOff = 100;
  filter.Filter(in, out);
  EXPECT_EQ(filter.m_nCutOff, 100);
  const std::vector<double>& f = filter.FilterArray();
  EXPECT_NEAR(f[50], 50 * 0.0002 * 50 * (0.3635819 + 0.4891775 * std::cos(50 * 6.2831852 / 200) +
                                          0.1365995 * std::cos(50 * 6.2831852 * 2 / 200) +
                                          0.0106411 * std::cos(50 * 6.2831852 * 3 / 200)),
              1e-12);
  EXPECT_EQ(f[100], 0.0);
  EXPECT_EQ(f[2047 - 50], f[50]);
}

TEST(CDigitalFilter, TinyLengthsStayInsideTheirArrays) {
  for (int n : {1, 2, 4, 8}) {
    const std::vector<double> in(static_cast<std::size_t>(n), 3.0);
    std::vector<double> out(static_cast<std::size_t>(n), -1.0);
    CDigitalFilter filter;
    filter.Filter(in, out);
    EXPECT_EQ(filter.FilterArray().size(), static_cast<std::size_t>(n));
    for (double v : out)
      EXPECT_GE(v, 0.0) << n;
  }
}

TEST(CDigitalFilter, Mean) {
  const std::vector<double> p{1, 2, 3, 4};
  EXPECT_DOUBLE_EQ(CDigitalFilter::Mean(p, 1, 3), 3.0);
  EXPECT_DOUBLE_EQ(CDigitalFilter::Mean(p, 2, 2), 3.0);
}

}  // namespace
