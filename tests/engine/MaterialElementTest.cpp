#include "engine/CMaterial.h"
#include "engine/CMaterialElement.h"
#include "engine/CMaterialSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// What the trial search reads of an element: its principal series, that series' strongest peak and
// the match of each local maximum.
struct Principal {
    int nSeries = -1, nStrongest = -1;
    std::vector<CSeriesMatch> matches;
};

Principal ReadPrincipal(CMaterialSpectrum& model, int nMaxima)
{
    const CMaterialElement& entry = model.Entry(0);
    Principal p;
    p.nSeries = entry.PrincipalSeries();
    if (p.nSeries >= 0)
        p.nStrongest = entry.Series(p.nSeries).GetStrongestPeak();
    for (int j = 0; j < nMaxima; ++j)
        p.matches.push_back(entry.FindLocalMax(j));
    return p;
}

}  // namespace

// The trial search builds only the series the principal one is chosen from and matched in (the M series
// where neither K nor L has a peak in reach): it reads of them what the full build gives. Fe has only K
// lines on the scale, Ba at 40 kV shows its L series as principal beside its K series, Pb at 40 kV its L
// series beside its M series, and Pb at 12 kV (below its L3 edge) only its M series.
TEST(MaterialElement, TrialMatchingReadsThePrincipalSeriesAsTheFullBuild)
{
    struct Case {
        int nZ;
        double dVoltage;
        int nPrincipal;
    };
    const Case cases[] = {{26, 40.0, 0}, {56, 40.0, 1}, {82, 40.0, 1}, {82, 12.0, 2}};
    for (const Case& c : cases) {
        CMaterial material;
        CMaterialSpectrum model;
        material.SetModel(&model);
        model.AttachMaterial(&material);
        material.SetVoltage(c.dVoltage);
        model.SetGain(0.02);
        model.SetZero(0.0);
        material.AddElement(c.nZ, 1.0);
        // A spectrum of the element's excited lines on a flat floor, each as wide as the detector makes it.
        std::vector<double> s(2048, 10.0);
        const CElement& element = material.Element(0);
        for (int i = 0; i < element.LineCount(); ++i) {
            const CLine* line = element.Line(i);
            const double fwhm = model.Resolution(line->Energy());
            if (!(line->Energy() > 1.0) || !(line->EdgeEnergy() < c.dVoltage) || !(fwhm > 0.0))
                continue;
            const double x = line->Energy() / 0.02, sigma = fwhm / 0.02 / 2.3548;
            for (int ch = 0; ch < 2048; ++ch)
                s[ch] += 1e5 * line->RelIntensity() * std::exp(-0.5 * (ch - x) * (ch - x) / (sigma * sigma)) / sigma;
        }
        model.SetMeasured(s.data(), 2048);
        model.SetCorrected(s.data(), 2048);
        ASSERT_TRUE(model.FindLocalMaxima(s.data(), 2048));
        const int maxima = model.LocalMaxima().GetSize();
        ASSERT_GT(maxima, 0) << "Z " << c.nZ;

        model.BuildModel();
        const Principal full = ReadPrincipal(model, maxima);
        model.MatchModel();
        const Principal trial = ReadPrincipal(model, maxima);
        EXPECT_EQ(full.nSeries, c.nPrincipal) << "Z " << c.nZ << " at " << c.dVoltage << " kV";
        EXPECT_EQ(trial.nSeries, full.nSeries) << "Z " << c.nZ << " at " << c.dVoltage << " kV";
        EXPECT_EQ(trial.nStrongest, full.nStrongest) << "Z " << c.nZ;
        int principalMatches = 0;
        for (int j = 0; j < maxima; ++j) {
            const CSeriesMatch &f = full.matches[j], &t = trial.matches[j];
            // A match of another series than the principal one brings no candidate: only those are read.
            if (f.nSeries != full.nSeries && t.nSeries != full.nSeries)
                continue;
            ++principalMatches;
            EXPECT_EQ(t.nSeries, f.nSeries) << "Z " << c.nZ << " maximum " << j;
            EXPECT_EQ(t.nPeak, f.nPeak) << "Z " << c.nZ << " maximum " << j;
            EXPECT_EQ(t.dCorrelation, f.dCorrelation) << "Z " << c.nZ << " maximum " << j;
        }
        EXPECT_GT(principalMatches, 0) << "Z " << c.nZ;
    }
}
