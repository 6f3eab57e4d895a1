// The generator's own physics: counting, detector response and the sample's thickness and secondary
// fluorescence, each against what the physics requires.
#include "DetectorResponse.h"
#include "SampleEmission.h"
#include "SpectrumGenerator.h"
#include "TubeSpectrum.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <numeric>

namespace {

double LineSum(const SampleEmission& sample, int z)
{
    double sum = 0.0;
    for (const SampleEmission::Line& l : sample.Lines())
        if (l.z == z && l.code == KL3_LINE)
            sum += l.ray.photons;
    return sum;
}

std::vector<Ray> TubeRays(double stepKeV)
{
    const TubeSpectrum tube(45, 40.0, 30.0, 0.1, stepKeV);
    std::vector<Ray> rays = tube.Continuum();
    rays.insert(rays.end(), tube.Lines().begin(), tube.Lines().end());
    return rays;
}

}  // namespace

// The expected spectrum holds the setup's rate times its live time; a count draws Poisson numbers
// around it, the same for the same seed.
TEST(SpectrumGenerator, CountsAsTheLaboratoryCounts)
{
    GeneratorSetup setup;
    setup.liveTimeS = 150.0;
    const SpectrumGenerator generator(setup);
    const auto expected = generator.Expect({{26, 0.7}, {24, 0.2}, {28, 0.1}});
    const double total = std::accumulate(expected.total.begin(), expected.total.end(), 0.0);
    EXPECT_NEAR(total, 20000.0 * 150.0, 1.0);
    const auto counted = [&](unsigned seed) {
        const auto c = generator.Count(expected.total, seed).ReadCounts();
        return std::accumulate(c.begin(), c.end(), 0.0);
    };
    EXPECT_NEAR(counted(1), total, 5.0 * std::sqrt(total));
    EXPECT_EQ(counted(1), counted(1));
    EXPECT_NE(counted(1), counted(2));
}

// A line recorded by the detector has the width of the Fano law: the setup's FWHM at Mn Ka, and the
// statistical term growing with the energy (3.65 eV a pair, Fano factor 0.115).
TEST(SpectrumGenerator, PeakWidthFollowsTheFanoLaw)
{
    GeneratorSetup setup;
    setup.gainKeV = 0.005;   // fine channels, so the recorded width is the peak's
    const DetectorResponse detector(setup);
    const double noise2 = 0.14 * 0.14 - 2.3548 * 2.3548 * 0.115 * 3.65e-3 * 5.895;
    for (const double e : {5.895, 17.479}) {
        std::vector<double> channels(4096, 0.0);
        detector.Record({{e, 1.0e6, 0.0}}, channels);
        double n = 0.0, m1 = 0.0, m2 = 0.0;
        for (size_t j = 0; j < channels.size(); ++j) {
            const double x = j * setup.gainKeV;
            if (std::fabs(x - e) > 1.0)
                continue;   // the escape peak lies 1.74 keV below
            n += channels[j];
            m1 += channels[j] * x;
            m2 += channels[j] * x * x;
        }
        const double sigma = std::sqrt(m2 / n - (m1 / n) * (m1 / n));
        const double fwhm = std::sqrt(noise2 + 2.3548 * 2.3548 * 0.115 * 3.65e-3 * e);
        EXPECT_NEAR(2.3548 * sigma, fwhm, 0.01 * fwhm) << e << " keV";
        EXPECT_NEAR(m1 / n, e, 0.001) << e << " keV";
    }
}

// A film's emission grows with its areal density while it is thin and becomes the thick sample's
// when it is thick.
TEST(SpectrumGenerator, FilmEmissionBetweenThinAndThick)
{
    const std::vector<Ray> rays = TubeRays(0.1);
    const auto iron = [&](double arealDensity) {
        SampleEmission sample({{26, 0.6}, {24, 0.4}}, 45.0, 60.0, arealDensity);
        sample.Excite(rays, {});
        return LineSum(sample, 26);
    };
    EXPECT_NEAR(iron(2e-5) / iron(1e-5), 2.0, 0.01);
    EXPECT_NEAR(iron(10.0) / iron(0.0), 1.0, 1e-6);
    EXPECT_LT(iron(1e-3), iron(0.0));
}

// Secondary fluorescence: Fe K lines (6.4, 7.06 keV) lie above the Cr K edge (5.99 keV) and raise Cr
// Ka; Cr's lines lie below the Fe K edge (7.11 keV) and cannot raise Fe Ka.
TEST(SpectrumGenerator, SecondaryFluorescenceOnlyFromLinesAboveTheEdge)
{
    const std::vector<Ray> rays = TubeRays(0.1);
    double cr[2] = {}, fe[2] = {};
    for (int secondary = 0; secondary < 2; ++secondary) {
        SampleEmission sample({{26, 0.6}, {24, 0.4}}, 45.0, 60.0);
        sample.SetSecondary(secondary == 1);
        sample.Excite(rays, {});
        cr[secondary] = LineSum(sample, 24);
        fe[secondary] = LineSum(sample, 26);
    }
    EXPECT_GT(cr[1] / cr[0], 1.1);
    EXPECT_LT(cr[1] / cr[0], 1.6);
    EXPECT_NEAR(fe[1] / fe[0], 1.0, 1e-9);
}
