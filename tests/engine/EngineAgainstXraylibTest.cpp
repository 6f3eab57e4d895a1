// The engine's physical quantities against xraylib's, one by one, to tell which of them makes a
// concentration differ on the generator's spectra.
#include "EngineFixtures.h"

#include "SampleEmission.h"
#include "TubeSpectrum.h"

#include "physics/XrayPhysics.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

namespace {

// The engine's tube in the published model's geometry: 30 degrees take-off, 0.1 mm Be, vacuum, 1 mA.
void SetUpAsThePublishedModel(CXrayTube& tube, int anodeZ, double kv)
{
    tube.m_nTargetKind = 1;
    tube.SetAnode(anodeZ);
    tube.SetTakeOffAngle(30.0);
    tube.m_dWindowThickness = 0.1;
    tube.m_dDistance = 30.0;
    tube.SetCurrent(1000.0);
    tube.SetVoltage(kv);
    tube.SetAtmosphere(1);
}

// The engine's tube spectrum at 40 kV (continuum in 50 eV bins and the anode's lines), as rays.
std::vector<Ray> EngineTubeRays(CDevice& device)
{
    CXrayTube& tube = device.m_tube1;
    tube.SetVoltage(40.0);
    tube.SetAtmosphere(1);
    std::vector<double> energies;
    for (double e = 0.525; e < 40.0; e += 0.05)
        energies.push_back(e);
    std::vector<double> cont(energies.size());
    tube.SetContEnergy(energies);
    tube.GetContIntens(cont);
    std::vector<Ray> rays;
    for (size_t i = 0; i < energies.size(); ++i)
        rays.push_back({energies[i], cont[i] * 0.05, 0.0});
    const int n = tube.GetLineCount();
    std::vector<double> lineE(n), lineI(n);
    tube.GetLineEnergy(lineE);
    tube.GetLineIntens(lineI);
    for (int i = 0; i < n; ++i)
        rays.push_back({lineE[i], lineI[i], 0.0});
    return rays;
}

}  // namespace

// The crystal records the photons it photoabsorbs: 0.5 mm of Si against xraylib's photoelectric
// cross section, 1-40 keV away from the K edge. The total attenuation (with scatter) made the
// efficiency 9-23 % too high at 17.5-25 keV.
TEST(EngineAgainstXraylib, DetectorEfficiencyIsSiliconPhotoabsorption)
{
    CDetector detector;
    detector.m_dThickness = 0.5;
    for (double e = 1.0; e <= 40.0; e += 0.25) {
        if (std::fabs(e - 1.8389) < 0.05)
            continue;
        const double reference = 1.0 - std::exp(-CS_Photo(14, e, nullptr) * 2.33 * 0.05);
        EXPECT_NEAR(detector.Efficiency(e) / reference, 1.0, 0.02) << e << " keV";
    }
}

// The Si escape peak per count of its parent against Reed and Ware's thick-detector expression on
// xraylib's data (K fluorescence yield, jump ratio, cross sections), 2-40 keV: within 3 % with the
// photoelectric cross sections the engine's expression takes, and within 10 % up to 20 keV with the total
// attenuation, whose scatter part stays below 9 % of it there. The exponential fit it replaces gave 1.15x
// at 6-8 keV and 0.27x at 20 keV.
TEST(EngineAgainstXraylib, SiliconEscapeAsReedAndWare)
{
    const auto reference = [](double e, double (*mu)(int, double, xrl_error**)) {
        const double r = mu(14, LineEnergy(14, KL3_LINE, nullptr), nullptr) / mu(14, e, nullptr);
        const double eta = 0.5 * FluorYield(14, K_SHELL, nullptr) * (1.0 - 1.0 / JumpFactor(14, K_SHELL, nullptr)) *
                           (1.0 - r * std::log(1.0 + 1.0 / r));
        return eta / (1.0 - eta);
    };
    for (double e = 2.0; e <= 40.0; e += 0.5) {
        const double engine = XrayPhysics::SiliconEscapeFraction(e);
        EXPECT_NEAR(engine / reference(e, CS_Photo), 1.0, 0.03) << e << " keV";
        if (e <= 20.0) {
            EXPECT_NEAR(engine / reference(e, CS_Total), 1.0, 0.10) << e << " keV";
        }
    }
}

// Beryllium, the tube's and the detector's window, attenuates as xraylib's total from 1 to 6.5 keV,
// where a window absorbs. Its fit lay 16-22 % low at 1.0-1.7 keV: a 10 um window passed 29 % too much at
// 1 keV and 13 % too much Mg Ka.
TEST(EngineAgainstXraylib, BerylliumWindowAttenuatesAsXraylib)
{
    CElement be;
    be.Initialize(4);
    for (double e = 1.0; e <= 6.5; e += 0.25)
        EXPECT_NEAR(be.MassAbsorb(e) / CS_Total(4, e, nullptr), 1.0, 0.04) << e << " keV";
}

// K fluorescence yields against xraylib's (Krause's table): within 11 % from Na up, 4 % from Ca up. The
// yields were 25-40 % low for Na-Si and 6-9 % high for Cu-Ag, which moved light elements against heavy
// ones in every oxide and light alloy.
TEST(EngineAgainstXraylib, KFluorescenceYieldsAsXraylib)
{
    for (int z = 11; z <= 60; ++z) {
        CElement element;
        element.Initialize(z);
        EXPECT_NEAR(element.Edge(0)->Yield() / FluorYield(z, K_SHELL, nullptr), 1.0, z < 20 ? 0.11 : 0.04)
            << "Z " << z;
    }
}

// Secondary fluorescence: the share of Cr Ka and Fe Ka that the other elements' lines excite, in the
// engine and in the generator, both lit by the engine's own tube spectrum so that only the
// secondary-fluorescence physics differs. They agree within 10 %: secondary fluorescence is not what
// moves Cr, Fe or Ni in steels and Ni alloys.
TEST(EngineAgainstXraylib, SecondaryFluorescenceShareAgrees)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> composition;
        int enhanced;
    };
    const Case cases[] = {
        {"Ni-Cr 80/20", {{28, 0.8}, {24, 0.2}}, 24},
        {"stainless steel", {{26, 0.68}, {24, 0.18}, {28, 0.14}}, 24},
        {"Fe-Ni 50/50", {{26, 0.5}, {28, 0.5}}, 26},
    };
    for (const Case& c : cases) {
        double engineShare[2] = {}, generatorShare[2] = {};
        const double ka = LineEnergy(c.enhanced, KL3_LINE, nullptr);
        for (int secondary = 0; secondary < 2; ++secondary) {
            CDevice device{CDeviceParams{}};
            CSample& s = device.m_sample;
            s.SetMoleculaCount(int(c.composition.size()));
            for (size_t k = 0; k < c.composition.size(); ++k) {
                SetCompound(s.Molecula(int(k)), {{c.composition[k].first, 1}}, 0.0, 0.0);
                s.Molecula(int(k)).m_dConcentration = c.composition[k].second;
            }
            Excite(s, 40.0, 100.0, 0, 1, secondary == 1);
            for (int d = 0; d < s.GetElementCount(); ++d)
                if (s.Element(d).Number() == c.enhanced)
                    for (const auto& line : s.ElementLines(d))
                        if (std::fabs(line.dEnergy - ka) < 0.05)
                            engineShare[secondary] += line.dIntensity;

            std::vector<Ray> rays = EngineTubeRays(device);
            SampleEmission sample(c.composition, 45.0, 60.0);
            sample.SetSecondary(secondary == 1);
            sample.Excite(rays, {});
            for (const SampleEmission::Line& l : sample.Lines())
                if (l.z == c.enhanced && std::fabs(l.ray.energyKeV - ka) < 0.05)
                    generatorShare[secondary] += l.ray.photons;
        }
        const double engine = engineShare[1] / engineShare[0] - 1.0;
        const double generator = generatorShare[1] / generatorShare[0] - 1.0;
        std::printf("%-16s secondary share of Z %d Ka: engine %.3f, xraylib %.3f\n", c.name, c.enhanced, engine,
                    generator);
        EXPECT_GT(engine, 0.05) << c.name;
        EXPECT_NEAR(engine / generator, 1.0, 0.10) << c.name;
    }
}

// Production cross section of the analytical lines (cm²/g of the element): the engine's absorption
// times its excitation factor against xraylib's photoionisation, Coster-Kronig and radiative data,
// from the line's highest subshell edge to 40 kV. Above L1 and L2 an L3 line kept the whole jump share
// of the absorption (W La 1.7-1.9 times xraylib's, Pb and Au La 1.4-1.5 times). What remains is the
// tables': one fluorescence yield for the whole L shell, up to 20 % above the L3 subshell's, and the
// absorption fit, up to 8 % above the measured total: within 30 % together.
TEST(EngineAgainstXraylib, LineProductionCrossSectionsNearXraylib)
{
    struct Case {
        int z;
        const char* line;
        int xrlLine;
    };
    const Case cases[] = {{24, "Ka1", KL3_LINE}, {28, "Ka1", KL3_LINE}, {42, "Ka1", KL3_LINE},
                          {47, "Ka1", KL3_LINE}, {74, "La1", L3M5_LINE}, {79, "La1", L3M5_LINE},
                          {82, "La1", L3M5_LINE}, {82, "Lb1", L2M4_LINE}};
    for (const Case& c : cases) {
        CElement element;
        element.Initialize(c.z);
        const CLine* line = nullptr;
        for (int i = 0; i < element.LineCount(); ++i)
            if (element.Line(i)->Name() == c.line)
                line = element.Line(i);
        ASSERT_NE(line, nullptr) << c.z << " " << c.line;
        const double top = c.xrlLine == KL3_LINE ? EdgeEnergy(c.z, K_SHELL, nullptr) : EdgeEnergy(c.z, L1_SHELL, nullptr);
        for (double e = top + 0.5; e < 40.0; e += 2.0) {
            const double engine = element.MassAbsorb(e) * line->ExcitationAt(e);
            const double reference = CS_FluorLine_Kissel_Cascade(c.z, c.xrlLine, e, nullptr);
            EXPECT_NEAR(engine / reference, 1.0, 0.30) << "Z " << c.z << " " << c.line << " at " << e << " keV";
        }
    }
}

// The Rh tube's output per steradian, second and mA against the published semi-empirical model fitted
// to measured tube spectra (Ebel's, with xraylib's attenuation), 30-50 kV, 0.1 mm Be, 30 degrees. The
// continuum agrees within 15 % from 4 keV to the voltage. The anode's lines agree within a factor 1.5:
// the models' ionisation constants differ, K 1.3 and L 0.8 times the published, and the measured line
// to continuum ratios lie between the two (XrayTube.LinesBesideTheContinuumAsMeasuredThickTargets:
// Ka 1.06-1.14 of the measured in the engine, 0.80-0.89 in Ebel's model). The engine once made
// the continuum three times as strong (a constant 3 over Kramers' and Bethe's), its K lines 4.6 times
// and its L lines 3 times, and its continuum rose above 20 keV against the measured spectra's shape.
TEST(EngineAgainstXraylib, TubeSpectrumAgreesWithThePublishedModel)
{
    for (double kv : {30.0, 40.0, 50.0}) {
        CXrayTube tube;
        SetUpAsThePublishedModel(tube, 45, kv);
        const double perSr = 1.0 / (tube.SolidAngle() * 4.0 * M_PI);
        constexpr double kStep = 0.01;
        const TubeSpectrum published(45, kv, 30.0, 0.1, kStep);
        std::vector<double> energies, reference;
        for (const Ray& r : published.Continuum())
            if (r.energyKeV >= 4.0 && r.energyKeV <= 0.95 * kv && std::fmod(r.energyKeV + 1e-6, 1.0) < kStep) {
                energies.push_back(r.energyKeV);
                reference.push_back(r.photons / kStep);
            }
        std::vector<double> cont(energies.size());
        tube.SetContEnergy(energies);
        tube.GetContIntens(cont);
        for (size_t i = 0; i < energies.size(); ++i)
            EXPECT_NEAR(cont[i] * perSr / reference[i], 1.0, 0.15) << kv << " kV, " << energies[i] << " keV";

        const int n = tube.GetLineCount();
        std::vector<double> lineE(n), lineI(n);
        tube.GetLineEnergy(lineE);
        tube.GetLineIntens(lineI);
        double engineK = 0.0, engineL = 0.0, publishedK = 0.0, publishedL = 0.0;
        for (int i = 0; i < n; ++i)
            (lineE[i] > 10.0 ? engineK : engineL) += lineI[i] * perSr;
        for (const Ray& r : published.Lines())
            (r.energyKeV > 10.0 ? publishedK : publishedL) += r.photons;
        std::printf("%.0f kV: Rh K lines engine / published %.2f, L lines %.2f\n", kv, engineK / publishedK,
                    engineL / publishedL);
        EXPECT_NEAR(std::log(engineK / publishedK), 0.0, std::log(1.5)) << kv << " kV";
        EXPECT_NEAR(std::log(engineL / publishedL), 0.0, std::log(1.5)) << kv << " kV";
    }
}

// A tungsten anode's M lines (Ma, Mb at 1.78-1.84 keV), which the sample scatters beside Si Ka, against
// the generator's tube model with xraylib's M-subshell yields and Coster-Kronig transitions (its M lines,
// which its spectra leave out): within the factor two the identification holds the scattered M lines to
// (kTubeMLineMost), at 30-50 kV behind 0.1 mm Be. The engine's tube once emitted no M lines at all.
TEST(EngineAgainstXraylib, TungstenMLinesAgreeWithThePublishedModel)
{
    for (double kv : {30.0, 40.0, 50.0}) {
        CXrayTube tube;
        SetUpAsThePublishedModel(tube, 74, kv);
        const double perSr = 1.0 / (tube.SolidAngle() * 4.0 * M_PI);
        const TubeSpectrum published(74, kv, 30.0, 0.1, 0.01);
        const int n = tube.GetLineCount();
        std::vector<double> lineE(n), lineI(n);
        tube.GetLineEnergy(lineE);
        tube.GetLineIntens(lineI);
        const auto isM = [](double e) { return e > 1.7 && e < 1.9; };
        double engine = 0.0, reference = 0.0;
        for (int i = 0; i < n; ++i)
            if (isM(lineE[i]))
                engine += lineI[i] * perSr;
        for (const Ray& r : published.MLines())
            if (isM(r.energyKeV))
                reference += r.photons;
        ASSERT_GT(reference, 0.0) << kv << " kV";
        ASSERT_GT(engine, 0.0) << kv << " kV";
        EXPECT_NEAR(std::log(engine / reference), 0.0, std::log(2.0)) << kv << " kV";
    }
}

// Lit by the same tube spectrum (the engine's), the engine's sample model and the generator's give the
// same K-line intensity ratios in alloys within 15 %: the engine's absorption fit lies up to 10 % above
// xraylib's total just above the K edges of Nb and Mo (a table of the engine's element data), which
// leaves Nb and Mo 9-12 % strong beside Fe and Ni. With each its own tube they come out 13-14 % low: the
// rest is the two tube models' Rh K lines (TubeSpectrumAgreesWithThePublishedModel).
TEST(EngineAgainstXraylib, WithOneTubeSpectrumTheSampleModelsAgree)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> composition;
    };
    const Case cases[] = {
        {"Ni superalloy", {{28, 0.53}, {24, 0.19}, {26, 0.186}, {41, 0.05}, {42, 0.03}}},
        {"stainless steel", {{26, 0.6635}, {24, 0.17}, {28, 0.12}, {42, 0.025}, {25, 0.018}}},
        {"Ag-Cd-Zn-Cu braze", {{47, 0.45}, {48, 0.24}, {30, 0.16}, {29, 0.15}}},
    };
    for (const Case& c : cases) {
        CDevice device{CDeviceParams{}};
        CSample& s = device.m_sample;
        s.SetMoleculaCount(int(c.composition.size()));
        for (size_t k = 0; k < c.composition.size(); ++k) {
            SetCompound(s.Molecula(int(k)), {{c.composition[k].first, 1}}, 0.0, 0.0);
            s.Molecula(int(k)).m_dConcentration = c.composition[k].second;
        }
        // Vacuum: the engine's line intensities carry the detector's window and dead layer, the
        // generator's are taken at the sample; above 5 keV these differ by less than 1 %.
        Excite(s, 40.0, 100.0, 0, 1, true);
        SampleEmission sample(c.composition, 45.0, 60.0);
        sample.Excite(EngineTubeRays(device), {});
        std::map<int, double> engine, generator;
        for (const auto& [z, w] : c.composition) {
            const double ka = LineEnergy(z, KL3_LINE, nullptr);
            for (int d = 0; d < s.GetElementCount(); ++d)
                if (s.Element(d).Number() == z)
                    for (const auto& line : s.ElementLines(d))
                        if (std::fabs(line.dEnergy - ka) < 0.05)
                            engine[z] += line.dIntensity;
            for (const SampleEmission::Line& l : sample.Lines())
                if (l.z == z && std::fabs(l.ray.energyKeV - ka) < 0.05)
                    generator[z] += l.ray.photons;
        }
        const int major = c.composition.front().first;
        for (const auto& [z, w] : c.composition) {
            const double ratio = (engine[z] / engine[major]) / (generator[z] / generator[major]);
            std::printf("%-18s Z %2d Ka relative to Z %d: engine / xraylib %.3f\n", c.name, z, major, ratio);
            EXPECT_NEAR(ratio, 1.0, 0.15) << c.name << " Z " << z;
        }
    }
}

// The scattered tube lines against the sample's own lines, both lit by the engine's tube spectrum (a Cr
// anode, whose Ka lies on the analysed Cr Ka, and a Cu anode on Cu Ka): the scattered anode line per
// line of the matrix in the engine and in the generator agree within the scattering cross sections' 30 %
// (at 105 degrees the engine's analytic form factors give 1.0-1.1 times xraylib's differential cross
// sections at 5 keV and up to 1.3 times at 8-10 keV for Fe to Cu). The depth integral of a thick sample
// is alike for its fluorescence and its scatter: the engine once gave the scatter a cosecant of the
// incidence angle that its lines lack, 1.41 times at 45 degrees (1.57-1.69 here), and took that much too
// much of a Cr or Cu window for the scattered anode line (Cr in a high-speed steel under a Cr tube came
// out at 0.6 % for 4.2 %).
TEST(EngineAgainstXraylib, ScatteredTubeLinesAgainstTheSampleLinesAsXraylib)
{
    struct Case {
        const char* anode;
        int anodeZ;
        std::vector<std::pair<int, double>> composition;
    };
    const Case cases[] = {{"Cr", 24, {{22, 1.0}}}, {"Cr", 24, {{26, 1.0}}}, {"Cu", 29, {{79, 1.0}}}, {"Cu", 29, {{28, 1.0}}}};
    for (const Case& c : cases) {
        CDeviceParams params;
        params.tube.anode = c.anode;
        CDevice device{params};
        CSample& s = device.m_sample;
        const int matrix = c.composition.front().first;
        s.SetMoleculaCount(1);
        SetCompound(s.Molecula(0), {{matrix, 1}}, 0.0, 0.0);
        s.Molecula(0).m_dConcentration = 1.0;
        Excite(s, 40.0, 100.0, 0, 1, true);
        const std::vector<Ray> rays = EngineTubeRays(device);
        std::vector<Ray> tubeLines;   // scatter of the lines alone, not of the continuum beside them
        const double anodeKa = LineEnergy(c.anodeZ, KL3_LINE, nullptr);
        for (const Ray& r : rays)
            if (std::fabs(r.energyKeV - anodeKa) < 0.05)
                tubeLines.push_back(r);
        SampleEmission sample(c.composition, 45.0, 60.0);
        sample.Excite(rays, tubeLines);
        // Matrix lines: the Ka of a K-line matrix, the La of gold.
        const double line = matrix > 50 ? LineEnergy(matrix, L3M5_LINE, nullptr) : LineEnergy(matrix, KL3_LINE, nullptr);
        double engineLine = 0.0, generatorLine = 0.0, engineScatter = 0.0, generatorScatter = 0.0;
        for (const auto& l : s.ElementLines(0))
            if (std::fabs(l.dEnergy - line) < 0.05)
                engineLine += l.dIntensity;
        for (const SampleEmission::Line& l : sample.Lines())
            if (std::fabs(l.ray.energyKeV - line) < 0.05)
                generatorLine += l.ray.photons;
        const int n = s.GetTubeLineCount();
        std::vector<double> cohE(n), coh(n), incE(n), inc(n);
        s.GetCohLineEnergy(cohE);
        s.GetCohLineIntens(coh);
        s.GetNoCohLineEnergy(incE);
        s.GetNoCohLineIntens(inc);
        for (int l = 0; l < n; ++l) {
            if (std::fabs(cohE[l] - anodeKa) < 0.05)
                engineScatter += coh[l];
            if (std::fabs(incE[l] - anodeKa) < 0.15)
                engineScatter += inc[l];
        }
        for (const Ray& r : sample.Scatter())
            generatorScatter += r.photons;
        const double ratio = (engineScatter / engineLine) / (generatorScatter / generatorLine);
        std::printf("%s tube on Z %d: scattered Ka per matrix line, engine / xraylib %.3f\n", c.anode, matrix, ratio);
        EXPECT_NEAR(ratio, 1.0, 0.30) << c.anode << " on Z " << matrix;
    }
}
