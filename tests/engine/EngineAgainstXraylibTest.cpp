// The engine's physical quantities against xraylib's, one by one, to tell which of them makes a
// concentration differ on the generator's spectra.
#include "EngineFixtures.h"

#include "SampleEmission.h"

#include <gtest/gtest.h>
#include <xraylib.h>

#include <cmath>
#include <cstdio>
#include <map>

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
