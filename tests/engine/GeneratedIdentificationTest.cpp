// Identification judged on spectra the engine did not make: the xraylib-based generator's tube, sample
// and detector, counted at laboratory rates.
#include "engine/CMaterial.h"
#include "physics/CElement.h"

#include "LabSamples.h"
#include "SpectrumGenerator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

constexpr int kSeeds = 5;

// The peaks-search request's path: the spectrum as measured, the anode and the scatter angle known.
std::set<int> Identify(const CSpectrumItem& spectrum, const GeneratorSetup& setup)
{
    CIdentificationSetup device;
    device.nAnodeZ = setup.anodeZ;
    device.dScatterAngle = setup.incidenceDeg + setup.takeOffDeg;
    device.dFwhm = setup.fwhmAtMnKaKeV;
    device.dReferenceEnergy = 5.895;
    const std::vector<CFoundElement> found = CMaterial::Found(CMaterial::Identify(spectrum, device));
    std::set<int> z;
    for (const CFoundElement& f : found)
        z.insert(f.nZ);
    return z;
}

std::string Symbol(int z)
{
    CElement e;
    e.Initialize(z);
    return std::string(e.Symbol());
}

std::string Tally(const std::map<int, int>& counts)
{
    std::string s;
    for (const auto& [z, n] : counts)
        s += Symbol(z) + " " + std::to_string(n) + "/" + std::to_string(kSeeds) + " ";
    return s.empty() ? "-" : s;
}

}  // namespace

// Every laboratory sample, five noise seeds each. An element of 1 % or more from sodium up has a line
// in the measured range; at least 97 % of them are found, and at most one element that is not in the
// sample is reported per 20 spectra. The anode's scattered lines are in every spectrum: reporting the
// anode is not counted as false.
TEST(GeneratedIdentification, LaboratorySamplesFoundWithFewFalseElements)
{
    int expected = 0, found = 0, falseElements = 0, spectra = 0;
    std::printf("%-24s %-28s %-28s %s\n", "composition", "found", "missed", "false");
    for (const LabSample& sample : LabSamples()) {
        GeneratorSetup setup;
        setup.vacuum = sample.vacuum;
        setup.liveTimeS = sample.liveTimeS;
        const SpectrumGenerator generator(setup);
        const SpectrumGenerator::Expected counts = generator.Expect(sample.composition, sample.arealDensityGcm2);
        std::set<int> present{setup.anodeZ}, sought;
        for (const auto& [z, w] : sample.composition) {
            present.insert(z);
            if (w >= 0.01 && z >= 11)
                sought.insert(z);
        }
        std::map<int, int> hit, miss, extra;
        for (unsigned seed = 1; seed <= kSeeds; ++seed) {
            const std::set<int> z = Identify(generator.Count(counts.total, seed), setup);
            for (int s : sought)
                ++(z.count(s) ? hit : miss)[s];
            for (int f : z)
                if (!present.count(f))
                    ++extra[f];
            ++spectra;
        }
        for (const auto& [z, n] : hit)
            found += n;
        for (const auto& [z, n] : extra)
            falseElements += n;
        expected += static_cast<int>(sought.size()) * kSeeds;
        std::printf("%-24s %-28s %-28s %s\n", sample.name, Tally(hit).c_str(), Tally(miss).c_str(),
                    Tally(extra).c_str());
    }
    std::printf("found %d of %d elements (%.1f %%), %d false elements in %d spectra\n", found, expected,
                100.0 * found / expected, falseElements, spectra);
    EXPECT_GE(found, 0.97 * expected);
    EXPECT_LE(falseElements, spectra / 20);
}
