/*
 * Runs the identification on spectra counted from lab samples and tallies how it does. For each
 * sample, the condition gives a generator setup. The generator's expected counts are then drawn
 * once per seed, and the drawn spectrum may have its energy scale misstated. Each spectrum goes
 * through CMaterial's identification with the device that Device derives from the setup. The
 * reported elements are compared with the composition, a table row is printed per sample, and a
 * summary line follows.
 */
#include "IdentificationTally.h"

#include "engine/CMaterial.h"
#include "physics/CElement.h"

#include "SpectrumGenerator.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace {

// Each sample is counted with seeds 1 to kSeeds, so every sought element counts kSeeds times in
// the expected total.
constexpr int kSeeds = 5;

std::string Symbol(int z)
{
    CElement e;
    e.Initialize(z);
    return std::string(e.Symbol());
}

// Each entry is written out of kSeeds, e.g. {26: 5, 24: 3} gives "Fe 5/5 Cr 3/5 ". An empty map
// prints "-" so the table column is not blank.
std::string Listed(const std::map<int, int>& counts)
{
    std::string s;
    for (const auto& [z, n] : counts)
        s += Symbol(z) + " " + std::to_string(n) + "/" + std::to_string(kSeeds) + " ";
    return s.empty() ? "-" : s;
}

}  // namespace

std::set<int> IdentificationTally::Found(const GeneratorCondition& condition, const LabSample& sample, unsigned seed)
{
    const GeneratorSetup setup = condition.For(sample);
    const SpectrumGenerator generator(setup);
    const SpectrumGenerator::Expected counts = generator.Expect(sample.composition, sample.arealDensityGcm2);
    return Reported(generator.Count(counts.total, seed), setup);
}

CIdentificationSetup IdentificationTally::Device(const GeneratorSetup& setup)
{
    CIdentificationSetup device;
    device.nAnodeZ = setup.anodeZ;
    // The scatter angle is incidence plus take-off, e.g. 45 and 45 give 90.
    device.dScatterAngle = setup.incidenceDeg + setup.takeOffDeg;
    device.dTubeTakeOff = setup.tubeTakeOffDeg;
    device.dFwhm = setup.fwhmAtMnKaKeV;
    // The FWHM is stated at Mn Ka, 5.895 keV, so the reference energy must match it.
    device.dReferenceEnergy = 5.895;
    return device;
}

std::set<int> IdentificationTally::Reported(const CSpectrumItem& spectrum, const GeneratorSetup& setup)
{
    std::set<int> z;
    for (const CFoundElement& f : CMaterial::Found(CMaterial::Identify(spectrum, Device(setup))))
        z.insert(f.nZ);
    return z;
}

IdentificationTally IdentificationTally::Of(const GeneratorCondition& condition, const std::vector<LabSample>& samples)
{
    return Of(condition, samples, ScaleError());
}

CSpectrumItem IdentificationTally::Misstated(CSpectrumItem spectrum, ScaleError error)
{
    // All three scale coefficients are multiplied by 1 + gain and the offset is added to the zero.
    // For offset 0.01 and gain 0.001, a zero of 0 becomes 0.01 and the per-channel gain grows by
    // 0.1 %.
    spectrum.m_dZero = error.offsetKeV + (1.0 + error.gain) * spectrum.m_dZero;
    spectrum.m_dGain *= 1.0 + error.gain;
    spectrum.m_dQuad *= 1.0 + error.gain;
    return spectrum;
}

IdentificationTally IdentificationTally::Of(const GeneratorCondition& condition, const std::vector<LabSample>& samples,
                                            ScaleError error)
{
    IdentificationTally t;
    std::printf("%s\n%-30s %-28s %-28s %s\n", condition.name, "composition", "found", "missed", "false");
    for (const LabSample& sample : samples) {
        const GeneratorSetup setup = condition.For(sample);
        const SpectrumGenerator generator(setup);
        const SpectrumGenerator::Expected counts = generator.Expect(sample.composition, sample.arealDensityGcm2);
        std::set<int> present, sought;
        for (const auto& [z, w] : sample.composition) {
            present.insert(z);
            // Weights are fractions, so 0.01 is 1 %. Elements lighter than sodium are kept in
            // present but never sought.
            if (w >= 0.01 && z >= 11)
                sought.insert(z);
        }
        std::map<int, int> hit, miss, extra;
        for (unsigned seed = 1; seed <= kSeeds; ++seed) {
            // With the default ScaleError both terms are zero, so Misstated leaves the counted
            // spectrum unchanged.
            const std::set<int> z = Reported(Misstated(generator.Count(counts.total, seed), error), setup);
            for (int s : sought)
                ++(z.count(s) ? hit : miss)[s];
            for (int f : z)
                if (!present.count(f))
                    ++extra[f];
            ++t.spectra;
        }
        for (const auto& [z, n] : hit)
            t.found += n;
        for (const auto& [z, n] : extra)
            t.falseElements += n;
        // For example, 3 sought elements over 5 seeds add 15.
        t.expected += static_cast<int>(sought.size()) * kSeeds;
        std::printf("%-30s %-28s %-28s %s\n", sample.name, Listed(hit).c_str(), Listed(miss).c_str(),
                    Listed(extra).c_str());
    }
    std::printf("found %d of %d elements (%.1f %%), %d false elements in %d spectra\n", t.found, t.expected,
                100.0 * t.found / t.expected, t.falseElements, t.spectra);
    std::fflush(stdout);
    return t;
}
