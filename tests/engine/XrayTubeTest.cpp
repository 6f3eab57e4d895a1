#include "engine/CXrayTube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

CXrayTube Tube(int nAnodeZ, double dKv)
{
    CXrayTube tube;
    tube.m_nTargetKind = 1;
    tube.SetAnode(nAnodeZ);
    tube.SetTakeOffAngle(30.0);
    tube.m_dWindowThickness = 0.1;
    tube.m_dDistance = 30.0;
    tube.SetCurrent(100.0);
    tube.SetVoltage(dKv);
    return tube;
}

CXrayTube RhTube(double dKv) { return Tube(45, dKv); }

std::vector<double> Continuum(CXrayTube& tube, const std::vector<double>& energies)
{
    tube.SetContEnergy(energies);
    std::vector<double> out(energies.size(), -1.0);
    tube.GetContIntens(out);
    return out;
}

std::vector<double> LineEnergies(CXrayTube& tube)
{
    std::vector<double> e(tube.GetLineCount());
    tube.GetLineEnergy(e);
    return e;
}

}  // namespace

TEST(XrayTube, ContinuumFallsToZeroAtTheVoltage)
{
    CXrayTube tube = RhTube(40.0);
    const auto c = Continuum(tube, {10.0, 30.0, 39.0, 39.9, 40.0, 45.0, 0.05});
    EXPECT_GT(c[0], c[1]);
    EXPECT_GT(c[1], c[2]);
    EXPECT_GT(c[2], c[3]);
    EXPECT_GT(c[3], 0.0);
    // Kramers: N ~ (V - E)/E, so 0.1 keV below the voltage the continuum is a few per mil of 30 keV.
    EXPECT_LT(c[3] / c[1], 0.02);
    EXPECT_EQ(c[4], 0.0);
    EXPECT_EQ(c[5], 0.0);
    EXPECT_EQ(c[6], 0.0);  // below 0.1 keV
}

TEST(XrayTube, RhodiumKLinesNeedTheKEdge)
{
    // Rh K edge 23.22 keV: below it only L lines (about 2.7-3.4 keV) leave the anode.
    CXrayTube below = RhTube(23.1);
    for (double e : LineEnergies(below))
        EXPECT_LT(e, 4.0);
    EXPECT_FALSE(LineEnergies(below).empty());

    CXrayTube above = RhTube(30.0);
    int kLines = 0;
    for (double e : LineEnergies(above))
        kLines += e > 20.0;
    EXPECT_GE(kLines, 3);  // Ka1, Ka2, Kb1 at least
}

TEST(XrayTube, KalphaOneIsTheStrongestKLine)
{
    CXrayTube tube = RhTube(40.0);
    const auto e = LineEnergies(tube);
    std::vector<double> i(e.size());
    tube.GetLineIntens(i);
    double ka1 = 0.0, ka2 = 0.0, kb1 = 0.0;
    for (size_t n = 0; n < e.size(); ++n) {
        if (std::fabs(e[n] - 20.216) < 0.01)
            ka1 = i[n];
        if (std::fabs(e[n] - 20.074) < 0.01)
            ka2 = i[n];
        if (std::fabs(e[n] - 22.724) < 0.01)
            kb1 = i[n];
    }
    ASSERT_GT(ka1, 0.0);
    // Ka2/Ka1 about one half, Kb1/Ka1 between 0.1 and 0.3 for Z 45.
    EXPECT_NEAR(ka2 / ka1, 0.5, 0.05);
    EXPECT_GT(kb1 / ka1, 0.1);
    EXPECT_LT(kb1 / ka1, 0.3);
}

TEST(XrayTube, OtherTargetKindsGiveNothing)
{
    CXrayTube tube = RhTube(40.0);
    tube.m_nTargetKind = 0;  // a tube record read without the +1
    const auto c = Continuum(tube, {5.0, 10.0, 20.0});
    for (double v : c)
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(tube.GetLineCount(), 0);
}

TEST(XrayTube, FilterSelection)
{
    CXrayTube tube = RhTube(40.0);
    tube.SetFilterCount(3);
    tube.SetFilter(1, "cu", 0.1);
    tube.SetFilter(2, "Xx", 0.5);  // not a symbol: hydrogen, never applied
    EXPECT_EQ(tube.Filter(1).Number(), 29);
    EXPECT_EQ(tube.Filter(2).Number(), 1);
    EXPECT_EQ(tube.Filter(7).Number(), 1);
    EXPECT_FALSE(tube.SelectFilter(-1));
    EXPECT_FALSE(tube.SelectFilter(3));
    const std::vector<double> energies{8.0, 9.5};
    const auto open = Continuum(tube, energies);
    ASSERT_TRUE(tube.SelectFilter(2));
    const auto hydrogen = Continuum(tube, energies);
    EXPECT_EQ(open, hydrogen);
    ASSERT_TRUE(tube.SelectFilter(1));
    std::vector<double> copper(energies.size());
    tube.GetContIntens(copper);  // selecting recomputed the attenuation in place
    // 0.1 mm Cu: below its K edge (8.98 keV) it transmits far more than above it.
    EXPECT_LT(copper[0], open[0]);
    EXPECT_LT(copper[1] / open[1], 0.05 * copper[0] / open[0]);
}

TEST(XrayTube, AtmosphereAirAbsorbsOnlyForAirAndLiquid)
{
    const std::vector<double> energies{3.0};
    double result[4] = {};
    for (int kind = 0; kind < 4; ++kind) {
        CXrayTube tube = RhTube(40.0);
        tube.SetAtmosphere(kind);
        result[kind] = Continuum(tube, energies)[0];
    }
    EXPECT_EQ(result[1], result[2]);
    EXPECT_EQ(result[0], result[3]);
    // 30 mm of air at 3 keV: mu about 140 cm²/g, rho 1.2e-3 g/cm³: transmission near 0.6.
    EXPECT_NEAR(result[0] / result[1], std::exp(-140.0 * 1.2e-3 * 3.0), 0.1);
}

TEST(XrayTube, SolidAngleWithoutLens)
{
    CXrayTube tube = RhTube(40.0);
    tube.m_dCollimator = 1.0;
    tube.m_dDistance = 30.0;
    EXPECT_NEAR(tube.SolidAngle(), (3.1415926 / 4.0) / (900.0 * 12.5663704), 1e-15);
    tube.m_dDistance = 0.0;
    EXPECT_EQ(tube.SolidAngle(), 1.0);
    tube.m_bLens = 1;
    tube.m_dLensOutput = 2.0;
    tube.m_dLensDistance = 10.0;
    EXPECT_NEAR(tube.SolidAngle(), (4.0 * 3.1415926 / 4.0) / (100.0 * 12.5663704), 1e-15);
}

TEST(XrayTube, LensTransmission)
{
    CXrayTube tube = RhTube(40.0);
    tube.m_bLens = 1;
    // Equal input and output diameters: straight channels transmit everything.
    tube.m_dLensInput = tube.m_dLensOutput = 2.0;
    EXPECT_NEAR(tube.CalcLensTransmission(10.0), 1.0, 1e-6);
    // A bent lens transmits soft radiation better than hard (critical angle ~ 1/E).
    tube.m_dLensInput = 6.0;
    tube.m_dLensOutput = 1.0;
    const double soft = tube.CalcLensTransmission(5.0);
    const double hard = tube.CalcLensTransmission(30.0);
    EXPECT_GT(soft, hard);
    EXPECT_GE(hard, 0.0);
    EXPECT_LE(soft, 1.0);
    EXPECT_EQ(tube.CalcLensTransmission(0.0), 0.0);
    const double rough = tube.CalcLensTransmissionRough(5.0);
    EXPECT_TRUE(std::isfinite(rough));
    EXPECT_GE(rough, 0.0);
    EXPECT_LE(rough, 1.0);
}

TEST(XrayTube, CopyKeepsConfigurationAndCurrentScale)
{
    CXrayTube tube = RhTube(35.0);
    tube.SetFilterCount(2);
    tube.SetFilter(1, 13, 0.2);
    tube.SelectFilter(1);
    CXrayTube copy;
    copy = tube;
    EXPECT_EQ(copy.GetAnode().Number(), 45);
    EXPECT_EQ(copy.GetVoltage(), 35.0);
    EXPECT_EQ(copy.GetSelectedFilter(), 1);
    EXPECT_EQ(copy.Filter(1).Number(), 13);
    EXPECT_DOUBLE_EQ(copy.CurrentScale(), 100.0 * 6.25e12);
    const std::vector<double> energies{6.0};
    EXPECT_EQ(Continuum(copy, energies), Continuum(tube, energies));
}

// Pouchou and Pichoir's backscatter factor (1991), a model fitted apart from the one the tube uses:
// the share of a shell's ionisations left when the backscattered electrons have gone, at overvoltage u.
double PouchouPichoirBackscatterFactor(int z, double u)
{
    const double eta = 1.75e-3 * z + 0.37 * (1.0 - std::exp(-0.015 * std::pow(z, 1.3)));
    const double w = 0.595 + eta / 3.7 + std::pow(eta, 4.55);
    const double q = (2.0 * w - 1.0) / (1.0 - w);
    const double j = 1.0 + u * (std::log(u) - 1.0);
    const double g = (u - 1.0 - (1.0 - std::pow(u, -(1.0 + q))) / (1.0 + q)) / ((2.0 + q) * j);
    return 1.0 - eta * w * (1.0 - g);
}

// Rh loses to backscatter 11 % of its K ionisations at 40 kV and a quarter of its L ionisations. The two
// published models lie up to 0.045 apart; the factor once divided the loss by 4 pi, which left R at
// 0.98-0.99 where both give 0.74-0.77.
TEST(XrayTube, BackscatterFactorAgreesWithPouchouAndPichoir)
{
    for (int z : {24, 29, 42, 45, 74})
        for (double u : {1.2, 1.7, 3.0, 6.0, 13.0}) {
            CXrayTube tube;
            tube.SetAnode(z);
            tube.SetVoltage(40.0);
            EXPECT_NEAR(tube.CalcBackscatterFactor(40.0 / u), PouchouPichoirBackscatterFactor(z, u), 0.05)
                << "Z " << z << ", U " << u;
        }
}

// The anode's lines beside the continuum under them: Pella, Feng and Small's fit of measured thick-target
// spectra (1985, the L lines beside La added 1991) gives a line's photons over the continuum per angstrom
// at its wavelength as (A / (B + Z^4) + D) exp(-((U0 - 1) / (1.17 U0 + 3.2))^2 / 2) (U0 ln U0 / (U0 - 1) - 1);
// here turned to keV. The engine agrees within 20 % for Rh Ka and La and within 25 % for the La and Lb1 of
// W and Au anodes at 30-50 kV, the figure the identification's tube-line uncertainty rests on. With its
// ionisations three times Bethe's and the backscatter loss a twelfth of Love and Scott's, Rh Ka stood
// 1.5-1.7 times as high and La 1.4-1.5 times.
TEST(XrayTube, LinesBesideTheContinuumAsMeasuredThickTargets)
{
    struct Line {
        const char* name;
        int z;
        double a, b, d, edgeKeV, lowKeV, highKeV, energyKeV, tolerance;
    };
    const Line lines[] = {
        {"Rh Ka", 45, 3.22e6, 9.76e4, -0.39, 23.22, 20.0, 20.3, 20.2, 0.2},
        {"Rh La", 45, 2.02e7, 2.65e6, 0.21, 3.004, 2.68, 2.70, 2.695, 0.2},
        {"W La", 74, 2.02e7, 2.65e6, 0.21, 10.207, 8.30, 8.42, 8.39, 0.25},
        {"W Lb1", 74, 1.76e7, 6.05e6, -0.09, 11.544, 9.65, 9.69, 9.67, 0.25},
        {"Au La", 79, 2.02e7, 2.65e6, 0.21, 11.919, 9.60, 9.73, 9.70, 0.25},
        {"Au Lb1", 79, 1.76e7, 6.05e6, -0.09, 13.734, 11.42, 11.46, 11.44, 0.25},
    };
    for (const Line& l : lines)
        for (double kv : {30.0, 40.0, 50.0}) {
            CXrayTube tube = Tube(l.z, kv);
            const double cont = Continuum(tube, {l.energyKeV})[0];
            const auto energies = LineEnergies(tube);
            std::vector<double> intensities(energies.size());
            tube.GetLineIntens(intensities);
            double photons = 0.0;
            for (size_t n = 0; n < energies.size(); ++n)
                if (energies[n] > l.lowKeV && energies[n] < l.highKeV)
                    photons += intensities[n];
            const double u = kv / l.edgeKeV;
            const double t = (u - 1.0) / (1.17 * u + 3.2);
            const double perAngstrom = (l.a / (l.b + std::pow(l.z, 4)) + l.d) * std::exp(-0.5 * t * t) *
                                       (u * std::log(u) / (u - 1.0) - 1.0);
            const double measuredKeV = perAngstrom * l.energyKeV * l.energyKeV / 12.398;
            EXPECT_NEAR(photons / cont / measuredKeV, 1.0, l.tolerance) << l.name << " at " << kv << " kV";
        }
}
