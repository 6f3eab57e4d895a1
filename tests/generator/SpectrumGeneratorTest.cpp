// The generator's own physics: counting, dead time and pile-up, detector response, energy scale and the
// sample's thickness and secondary fluorescence, each against what the physics requires.
#include "DetectorResponse.h"
#include "GeneratorCondition.h"
#include "LabSamples.h"
#include "PulseProcessor.h"
#include "SampleEmission.h"
#include "SpectrumGenerator.h"
#include "TubeSpectrum.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <numeric>
#include <random>

namespace {

double LineSum(const SampleEmission& sample, int z)
{
    double sum = 0.0;
    for (const SampleEmission::Line& l : sample.Lines())
        if (l.z == z && l.code == KL3_LINE)
            sum += l.ray.photons;
    return sum;
}

struct Moments {
    double sum = 0.0, mean = 0.0, sigma = 0.0;
};

// Counts, mean energy and spread of the channels between two energies.
Moments PeakMoments(const std::vector<double>& channels, const GeneratorSetup& setup, double lo, double hi)
{
    double n = 0.0, m1 = 0.0, m2 = 0.0;
    for (size_t j = 0; j < channels.size(); ++j) {
        const double x = setup.Energy(double(j));
        if (x < lo || x > hi)
            continue;
        n += channels[j];
        m1 += channels[j] * x;
        m2 += channels[j] * x * x;
    }
    Moments m;
    m.sum = n;
    m.mean = m1 / n;
    m.sigma = std::sqrt(m2 / n - m.mean * m.mean);
    return m;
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
// statistical term growing with the energy (3.65 eV a pair, Fano factor 0.115), over the resolutions
// detectors are set to.
TEST(SpectrumGenerator, PeakWidthFollowsTheFanoLaw)
{
    for (const double atMnKa : {0.125, 0.14, 0.2}) {
        GeneratorSetup setup;
        setup.fwhmAtMnKaKeV = atMnKa;
        setup.gainKeV = 0.005;   // fine channels, so the recorded width is the peak's
        const DetectorResponse detector(setup);
        const double noise2 = atMnKa * atMnKa - 2.3548 * 2.3548 * 0.115 * 3.65e-3 * 5.895;
        for (const double e : {5.895, 17.479}) {
            std::vector<double> channels(4096, 0.0);
            detector.Record({{e, 1.0e6, 0.0}}, channels);
            // The escape peak lies 1.74 keV below.
            const Moments m = PeakMoments(channels, setup, e - 1.0, e + 1.0);
            const double fwhm = std::sqrt(noise2 + 2.3548 * 2.3548 * 0.115 * 3.65e-3 * e);
            EXPECT_NEAR(2.3548 * m.sigma, fwhm, 0.01 * fwhm) << e << " keV at " << atMnKa;
            EXPECT_NEAR(m.mean, e, 0.001) << e << " keV at " << atMnKa;
        }
    }
}

// A tailed detector moves counts of a peak below it and keeps them all: the high flank lies between the
// Gaussian and the Gaussian less the tail's and shelf's shares, three deviations below the centre the short tail stands well above
// the Gaussian, and far below (beyond the tail, away from the escape peak) the flat shelf is its share of
// the peak's height per keV.
TEST(SpectrumGenerator, TailedPeakKeepsItsCountsBelowIt)
{
    GeneratorSetup gaussian;
    gaussian.gainKeV = 0.005;
    const GeneratorSetup tailed = gaussian.Tailed();
    const double e = 6.404;
    std::vector<double> plain(4096, 0.0), tail(4096, 0.0);
    DetectorResponse(gaussian).Record({{e, 1.0e6, 0.0}}, plain);
    DetectorResponse(tailed).Record({{e, 1.0e6, 0.0}}, tail);
    EXPECT_NEAR(std::accumulate(tail.begin(), tail.end(), 0.0), std::accumulate(plain.begin(), plain.end(), 0.0), 1.0);

    const double sigma = DetectorResponse(gaussian).FwhmKeV(e) / 2.3548;
    const auto at = [&](const std::vector<double>& c, double energy) {
        return c[static_cast<size_t>(std::lround(gaussian.Channel(energy)))];
    };
    const double peakCounts = std::accumulate(plain.begin() + static_cast<long>(gaussian.Channel(e - 1.0)),
                                              plain.begin() + static_cast<long>(gaussian.Channel(e + 1.0)), 0.0);
    const double shelfShare = tailed.shelfHeight * e / (sigma * std::sqrt(2.0 * M_PI));
    const double high = at(tail, e + 3.0 * sigma) / at(plain, e + 3.0 * sigma);
    EXPECT_GT(high, 1.0 - tailed.tailShare - shelfShare);
    EXPECT_LT(high, 1.0);
    EXPECT_GT(at(tail, e - 3.0 * sigma), 1.3 * at(plain, e - 3.0 * sigma));
    const double shelf = tailed.shelfHeight * peakCounts / (sigma * std::sqrt(2.0 * M_PI)) * gaussian.gainKeV;
    for (const double below : {3.0, 5.5})
        EXPECT_NEAR(at(tail, below), shelf, 0.02 * shelf) << below << " keV";
}

// On a quadratic scale a line lands in the channel whose energy zero + gain ch + quad ch² is the line's:
// at Mo Ka the quadratic term alone moves it by 40 channels.
TEST(SpectrumGenerator, QuadraticScalePlacesALineAtItsEnergy)
{
    GeneratorSetup setup;
    setup.zeroKeV = -0.015;
    setup.gainKeV = 0.01;
    setup.quadKeV = 1.5e-7;
    const DetectorResponse detector(setup);
    for (const double e : {1.486, 6.404, 17.479}) {
        std::vector<double> channels(2048, 0.0);
        detector.RecordEnergy(e, 1.0e6, channels);
        const Moments m = PeakMoments(channels, setup, e - 1.0, e + 1.0);
        EXPECT_NEAR(m.mean, e, 0.1 * setup.Width(setup.Channel(e))) << e << " keV";
        EXPECT_NEAR(setup.Energy(setup.Channel(e)), e, 1e-9);
    }
}

// The counter against a pulse train of Poisson arrivals followed one by one: the pulses it counts per
// second (dead for tau after each counted pulse, or after every arrival when paralysable) and the share of
// counted pulses with a second arrival within the pile-up resolving time.
TEST(SpectrumGenerator, DeadTimeAndPileUpAsAPulseTrainGivesThem)
{
    struct Case {
        bool paralysable;
        double deadTimeUs, pileUpUs, deadFraction;
    };
    for (const Case c : {Case{true, 1.0, 0.1, 0.30}, Case{false, 2.0, 0.2, 0.15}, Case{true, 8.0, 0.4, 0.05}}) {
        GeneratorSetup setup;
        setup.paralysable = c.paralysable;
        setup.deadTimeUs = c.deadTimeUs;
        setup.pileUpUs = c.pileUpUs;
        setup.countRate = PulseProcessor::InputRateFor(c.deadFraction, c.deadTimeUs, c.paralysable);
        const PulseProcessor counter(setup);
        EXPECT_NEAR(counter.DeadFraction(), c.deadFraction, 1e-9);

        std::mt19937 rng(7);
        std::exponential_distribution<double> gap(setup.countRate);
        const double tau = c.deadTimeUs * 1e-6, pair = c.pileUpUs * 1e-6;
        double t = 0.0, deadUntil = -1.0, lastCounted = -1.0;
        long counted = 0, piled = 0;
        bool lastPiled = false;
        for (int i = 0; i < 400000; ++i) {
            t += gap(rng);
            if (lastCounted >= 0.0 && t - lastCounted < pair && !lastPiled) {
                ++piled;   // one arrival joins the counted pulse
                lastPiled = true;
            }
            if (t >= deadUntil) {
                ++counted;
                lastCounted = t;
                lastPiled = false;
                deadUntil = t + tau;
            } else if (c.paralysable) {
                deadUntil = t + tau;
            }
        }
        const double observed = counted / t;
        EXPECT_NEAR(observed / counter.OutputRate(setup.countRate), 1.0, 0.01) << c.deadFraction;
        EXPECT_NEAR(double(piled) / counted / counter.PileUpShare(), 1.0, 0.05) << c.deadFraction;
    }
}

// Two photons piled up leave their summed energy: one line's pile-up lies at twice its energy (less one and
// two escaping Si K photons), with the share of pulses the pile-up takes, and a whole spectrum keeps its
// single pulses at the input rate times the live time less that share.
TEST(SpectrumGenerator, SumPeaksAtTheSummedEnergy)
{
    GeneratorSetup setup = OperatorConditions()[2].setup;   // 30 % dead time, 40 eV channels
    const PulseProcessor counter(setup);
    const DetectorResponse detector(setup);
    const double e = 6.404, bin = 0.01, pulses = 1.0e6;
    std::vector<double> deposited(1000, 0.0);
    detector.Deposit({{e, 1.0, 0.0}}, bin, deposited);
    const std::vector<double> sums = counter.Sums(deposited, bin, 20.0, pulses);
    std::vector<double> channels(2048, 0.0);
    for (size_t k = 0; k < sums.size(); ++k)
        detector.RecordEnergy(k * bin, sums[k], channels);
    const double escape = detector.EscapeFraction(e);
    const Moments full = PeakMoments(channels, setup, 2.0 * e - 0.8, 2.0 * e + 0.8);
    EXPECT_NEAR(full.mean, 2.0 * e, 0.005);
    EXPECT_NEAR(full.sum, pulses * counter.PileUpShare() * (1.0 - escape) * (1.0 - escape), 1e-3 * full.sum);
    const Moments oneEscaped = PeakMoments(channels, setup, 2.0 * e - 1.74 - 0.8, 2.0 * e - 1.74 + 0.8);
    EXPECT_NEAR(oneEscaped.sum, pulses * counter.PileUpShare() * 2.0 * escape * (1.0 - escape),
                0.01 * oneEscaped.sum);

    const SpectrumGenerator generator(setup);
    const auto expected = generator.Expect({{26, 0.7}, {24, 0.2}, {28, 0.1}});
    double singles = 0.0;
    for (size_t j = 0; j < expected.total.size(); ++j)
        singles += expected.total[j] - expected.pileUp[j];
    EXPECT_NEAR(singles, setup.countRate * setup.liveTimeS * (1.0 - counter.PileUpShare()), 1e-6 * singles);
    const Moments feSum = PeakMoments(expected.pileUp, setup, 2.0 * e - 0.1, 2.0 * e + 0.1);
    EXPECT_NEAR(feSum.mean, 2.0 * e, 0.02);
    const CSpectrumItem counted = generator.Count(expected.total, 1);
    EXPECT_NEAR(counted.m_dDeadTime, 30.0, 1e-9);
    EXPECT_NEAR(counted.m_dRealTime, setup.liveTimeS / 0.7, 1e-9);
}

// Every composition is whole: its mass fractions sum to 1.
TEST(SpectrumGenerator, CompositionsSumToOne)
{
    for (const auto* set : {&LabSamples(), &HardSamples()})
        for (const LabSample& sample : *set) {
            double sum = 0.0;
            for (const auto& [z, w] : sample.composition)
                sum += w;
            EXPECT_NEAR(sum, 1.0, 1e-3) << sample.name;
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
