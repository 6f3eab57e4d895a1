// Hot paths of the element physics: mass absorption (the fundamental-parameters inner loop), formula
// parsing, the Gauss-Jordan inverse behind every least-squares fit, and FFT filtering of a spectrum.
#include "physics/CDigitalFilter.h"
#include "physics/CElement.h"
#include "physics/CFormulaParser.h"
#include "physics/CMatrix.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

static void BM_MassAbsorb(benchmark::State& state) {
  CElement fe;
  fe.Initialize(26);
  double energy = 6.4;
  for (auto _ : state) {
    // Passing energy through DoNotOptimize keeps the compiler from treating it as a constant and
    // hoisting or folding the absorption call out of the loop.
    benchmark::DoNotOptimize(energy);
    benchmark::DoNotOptimize(fe.MassAbsorb(energy));
  }
}
BENCHMARK(BM_MassAbsorb);

static void BM_MassAbsorbHeavy(benchmark::State& state) {
  CElement pb;
  pb.Initialize(82);
  double energy = 2.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(energy);
    benchmark::DoNotOptimize(pb.MassAbsorb(energy));
  }
}
BENCHMARK(BM_MassAbsorbHeavy);

static void BM_ParseFormula(benchmark::State& state) {
  CFormulaParser parser;
  CMolecula compound;
  for (auto _ : state) {
    // The text is rebuilt on every iteration, so each call parses the same input whatever Parse
    // does to its argument.
    std::string text = "Ca(CO3)2";
    benchmark::DoNotOptimize(parser.Parse(text, compound));
  }
}
BENCHMARK(BM_ParseFormula);

static void BM_ParseLongLetterRun(benchmark::State& state) {
  CFormulaParser parser;
  CMolecula compound;
  std::string run;
  // This builds a 60-letter run of thirty repeated "Co" pairs, which stresses how the parser
  // splits a long uninterrupted letter sequence.
  for (int i = 0; i < 30; ++i)
    run += "Co";
  for (auto _ : state) {
    std::string text = run;
    benchmark::DoNotOptimize(parser.Parse(text, compound));
  }
}
BENCHMARK(BM_ParseLongLetterRun);

static void BM_Inverse20(benchmark::State& state) {
  CMatrix m(20, 20, 0.0);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 20; ++c)
      m(r, c) = 1.0 / (1 + r + c) + (r == c ? 2.0 : 0.0);
  for (auto _ : state)
    benchmark::DoNotOptimize(m.Inverse());
}
BENCHMARK(BM_Inverse20);

static void BM_Filter2048(benchmark::State& state) {
  std::vector<double> in(2048), out(2048);
  for (int i = 0; i < 2048; ++i) {
    const double a = (i - 640.0) / 7.0;
    // Each channel holds a baseline of 30, plus a Gaussian peak of height 900 at channel 640 with
    // a width of 7 channels, plus a repeatable 0..10 ripple from (i*7919)%11.
    in[static_cast<std::size_t>(i)] = 30.0 + 900.0 * std::exp(-a * a / 2) + (i * 7919) % 11;
  }
  CDigitalFilter filter;
  for (auto _ : state) {
    filter.Filter(in, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Filter2048);
