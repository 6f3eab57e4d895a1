// Identification under operator settings none of the tables uses, drawn axis by axis from a base setting
// (Rh 40 kV, 20 eV channels, 2048 of them, 140 eV, 10 % dead, air): every anode, 15-50 kV, 5-40 eV
// channels on 1024 and 2048 channels, quadratic scales, 120-220 eV, 0-50 % dead, vacuum, a low rate,
// 30 and 300 s, primary filters, and combinations of them drawn at random from a fixed seed. The samples
// are those no table holds (with -l the laboratory and harder samples too). Per setting: the elements
// found of those sought (1 % or more from Na up whose own peak rises three standard deviations above the
// rest of the spectrum at its top channel), the false elements, and what looks like a fault rather than a
// detection limit: an element of 5 % or more missed, a false element of significance 10 or more, an
// exception, a number that is not one, an identification over 2 s. Settings that differ only in the channel
// width and count over the same energy range must report the same elements; their differences close the
// run.
//   identification_sweep [-l] [-t] [-v] [-s seeds] [-d sample-name-part] [-c setting-name-part] [family ...]
// families: anode kV scale quadratic fwhm dead path rate live filter combo; -v lists each sample's misses
// and false elements, -d every reported element of the samples named so, with its counts and significances,
// -c runs only the settings whose names hold the text.
#include "IdentificationTally.h"
#include "SpectrumGenerator.h"
#include "PulseProcessor.h"
#include "engine/CMaterial.h"
#include "physics/CElement.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double kSlowS = 2.0;
constexpr double kFaultFraction = 0.05;
constexpr double kFaultSignificance = 10.0;
constexpr double kVisibleSigmas = 3.0;

struct Setting {
    std::string name;
    std::string family;
    std::string sameRange;   // settings with one key differ only in the channels over one energy range
    GeneratorSetup setup;
    double liveTimeS = 0.0;  // 0: the sample's own
};

std::string Symbol(int z)
{
    CElement e;
    e.Initialize(z);
    return std::string(e.Symbol());
}

std::string Fixed(double v, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

// The counting of the setup: a pulse processor of the given dead time per pulse (µs) at the input rate
// that leaves the given share dead; an ideal counter (0 µs) counts the given rate.
void Count(GeneratorSetup& s, double deadFraction, double deadUs = 2.0, double ratePerS = 20000.0)
{
    s.deadTimeUs = deadFraction > 0.0 ? deadUs : 0.0;
    s.paralysable = true;
    s.pileUpUs = deadFraction > 0.0 ? 0.1 * deadUs : 0.0;
    s.countRate = deadFraction > 0.0 ? PulseProcessor::InputRateFor(deadFraction, deadUs, true) : ratePerS;
}

GeneratorSetup Base()
{
    GeneratorSetup s;
    Count(s, 0.10);
    return s;
}

void Scale(Setting& c, double widthEv, int channels)
{
    c.setup.gainKeV = widthEv * 1e-3;
    c.setup.channels = channels;
    c.sameRange = Fixed(widthEv * channels * 1e-3, 2) + " keV";
}

std::vector<Setting> AxisSettings()
{
    std::vector<Setting> out;
    const auto add = [&](const std::string& family, const std::string& name, auto&& change) {
        Setting c{name, family, "", Base()};
        change(c);
        out.push_back(c);
    };
    for (int z : {45, 42, 74, 47, 46, 24, 29, 79})
        add("anode", Symbol(z) + " anode", [&](Setting& c) { c.setup.anodeZ = z; });
    for (double kv : {15.0, 20.0, 25.0, 30.0, 35.0, 45.0, 50.0})
        add("kV", Fixed(kv, 0) + " kV", [&](Setting& c) { c.setup.voltageKv = kv; });
    // Equal ranges in pairs (5 eV x 2048 and 10 eV x 1024, ...); 5 eV on 1024 channels reaches 5 keV only.
    for (auto [ev, n] : {std::pair{5.0, 2048}, {10.0, 1024}, {10.0, 2048}, {20.0, 1024}, {20.0, 2048}, {40.0, 1024},
                         {40.0, 2048}})
        add("scale", Fixed(ev, 0) + " eV x " + std::to_string(n), [&](Setting& c) { Scale(c, ev, n); });
    for (auto [ev, quad] : {std::pair{10.0, 1.5e-7}, {20.0, 2.0e-7}, {20.0, -1.0e-7}, {40.0, -2.0e-7}})
        add("quadratic", Fixed(ev, 0) + " eV quadratic " + Fixed(quad * 1e7, 1) + "e-7", [&](Setting& c) {
            c.setup.gainKeV = ev * 1e-3;
            c.setup.quadKeV = quad;
        });
    for (double fwhm : {0.12, 0.16, 0.18, 0.20, 0.22})
        add("fwhm", Fixed(fwhm * 1e3, 0) + " eV", [&](Setting& c) { c.setup.fwhmAtMnKaKeV = fwhm; });
    for (double dead : {0.0, 0.20, 0.35, 0.50})
        add("dead", Fixed(dead * 100, 0) + " % dead", [&](Setting& c) { Count(c.setup, dead); });
    add("path", "vacuum", [](Setting& c) { c.setup.vacuum = true; });
    add("rate", "2000/s ideal counter", [](Setting& c) { Count(c.setup, 0.0, 0.0, 2000.0); });
    add("rate", "50 % dead at 0.5 us", [](Setting& c) { Count(c.setup, 0.5, 0.5); });
    for (double t : {30.0, 300.0})
        add("live", Fixed(t, 0) + " s", [&](Setting& c) { c.liveTimeS = t; });
    for (auto [z, mm] : {std::pair{13, 0.5}, {22, 0.025}, {28, 0.025}, {29, 0.1}})
        add("filter", Symbol(z) + " " + Fixed(mm * 1e3, 0) + " um filter, 50 kV", [&](Setting& c) {
            c.setup.tubeFilterZ = z;
            c.setup.tubeFilterMm = mm;
            c.setup.voltageKv = 50.0;
        });
    return out;
}

// Settings drawn across every axis at once.
std::vector<Setting> Combinations(int count)
{
    std::mt19937 rng(20261215u);
    const auto pick = [&](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng)]; };
    const std::vector<int> anodes = {45, 42, 74, 47, 46, 24, 29, 79};
    const std::vector<double> kvs = {15, 20, 25, 30, 35, 40, 45, 50}, widths = {5, 10, 20, 40},
                              quads = {0.0, 0.0, 1.5e-7, -1.0e-7}, fwhms = {0.12, 0.14, 0.16, 0.18, 0.20, 0.22},
                              deads = {0.0, 0.05, 0.15, 0.30, 0.45}, lives = {30.0, 100.0, 300.0};
    const std::vector<int> counts = {1024, 2048};
    const std::vector<std::pair<int, double>> filters = {{0, 0.0}, {0, 0.0}, {13, 0.5}, {29, 0.1}};
    std::vector<Setting> out;
    while (static_cast<int>(out.size()) < count) {
        Setting c{"", "combo", "", Base()};
        GeneratorSetup& s = c.setup;
        s.anodeZ = pick(anodes);
        s.voltageKv = pick(kvs);
        const double ev = pick(widths);
        int n = pick(counts);
        if (ev * n * 1e-3 < 10.0)
            n = 2048;
        s.gainKeV = ev * 1e-3;
        s.channels = n;
        s.quadKeV = ev >= 10.0 ? pick(quads) * 10.0 / ev * 10.0 / ev : 0.0;
        s.fwhmAtMnKaKeV = pick(fwhms);
        const double dead = pick(deads);
        Count(s, dead, s.fwhmAtMnKaKeV < 0.15 ? 4.0 : 1.0);
        s.vacuum = std::uniform_int_distribution<int>(0, 1)(rng) == 1;
        c.liveTimeS = pick(lives);
        const auto [fz, fmm] = pick(filters);
        s.tubeFilterZ = fz;
        s.tubeFilterMm = fmm;
        c.name = Symbol(s.anodeZ) + " " + Fixed(s.voltageKv, 0) + " kV " + Fixed(ev, 0) + " eV x " + std::to_string(n) +
                 (s.quadKeV != 0.0 ? " quad " + Fixed(s.quadKeV * 1e7, 2) + "e-7" : "") + " " +
                 Fixed(s.fwhmAtMnKaKeV * 1e3, 0) + " eV " + Fixed(dead * 100, 0) + " % dead" +
                 (s.vacuum ? " vacuum" : "") + " " + Fixed(c.liveTimeS, 0) + " s" +
                 (fz ? " " + Symbol(fz) + " filter" : "");
        out.push_back(c);
    }
    return out;
}

// An element whose own peak rises the given standard deviations above the rest of the spectrum at its
// highest point in the recorded channels.
bool Visible(const SpectrumGenerator::Expected& counts, int z, int channels)
{
    const auto own = counts.element.find(z);
    if (own == counts.element.end())
        return false;
    double best = 0.0;
    for (int j = 0; j < channels && j < static_cast<int>(own->second.size()); ++j)
        best = std::max(best, own->second[j] / std::sqrt(std::max(1.0, counts.total[j] - own->second[j])));
    return best >= kVisibleSigmas;
}

struct Tally {
    int sought = 0, found = 0, falseElements = 0, spectra = 0;
    double slowest = 0.0;
    std::vector<std::string> faults;
    // sample, seed -> elements reported
    std::map<std::pair<std::string, unsigned>, std::set<int>> reported;
};

void Show(const std::vector<CIdentificationFit::Reported>& reported, const LabSample& sample, unsigned seed)
{
    std::printf("    %s, seed %u:", sample.name, seed);
    for (const CIdentificationFit::Reported& r : reported)
        std::printf(" %s %.0f (%.1f, own %.1f)", Symbol(r.nZ).c_str(), r.dCounts, r.dSignificance, r.dOwnPeak);
    std::printf("\n");
}

Tally Run(const Setting& setting, const std::vector<LabSample>& samples, unsigned seeds, bool verbose,
          const char* detailed)
{
    Tally t;
    for (const LabSample& sample : samples) {
        GeneratorSetup setup = GeneratorCondition{setting.name.c_str(), setting.setup}.For(sample);
        if (setting.liveTimeS > 0.0)
            setup.liveTimeS = setting.liveTimeS;
        const SpectrumGenerator generator(setup);
        const SpectrumGenerator::Expected counts = generator.Expect(sample.composition, sample.arealDensityGcm2);
        std::set<int> present;
        std::map<int, double> sought;
        for (const auto& [z, w] : sample.composition) {
            present.insert(z);
            if (w >= 0.01 && z >= 11 && Visible(counts, z, setup.channels))
                sought[z] = w;
        }
        std::string line;
        for (unsigned seed = 1; seed <= seeds; ++seed) {
            const CSpectrumItem spectrum = generator.Count(counts.total, seed);
            std::vector<CIdentificationFit::Reported> reported;
            const auto start = std::chrono::steady_clock::now();
            try {
                reported = CMaterial::Identify(spectrum, IdentificationTally::Device(setup));
            } catch (const std::exception& e) {
                t.faults.push_back(std::string(sample.name) + ": exception " + e.what());
            }
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            t.slowest = std::max(t.slowest, seconds);
            if (seconds > kSlowS)
                t.faults.push_back(std::string(sample.name) + ": " + Fixed(seconds, 1) + " s");
            if (detailed && std::strstr(sample.name, detailed))
                Show(reported, sample, seed);
            std::set<int>& z = t.reported[{sample.name, seed}];
            for (const CIdentificationFit::Reported& r : reported) {
                if (!std::isfinite(r.dCounts) || !std::isfinite(r.dSignificance))
                    t.faults.push_back(std::string(sample.name) + ": " + Symbol(r.nZ) + " not a number");
                z.insert(r.nZ);
                if (!present.count(r.nZ) && r.nZ != setup.anodeZ) {
                    ++t.falseElements;
                    line += " +" + Symbol(r.nZ) + "(" + Fixed(r.dSignificance, 0) + ")";
                    if (r.dSignificance >= kFaultSignificance)
                        t.faults.push_back(std::string(sample.name) + " seed " + std::to_string(seed) + ": false " +
                                           Symbol(r.nZ) + " significance " + Fixed(r.dSignificance, 1));
                }
            }
            for (const auto& [s, w] : sought) {
                ++t.sought;
                if (z.count(s)) {
                    ++t.found;
                    continue;
                }
                line += " -" + Symbol(s);
                if (w >= kFaultFraction)
                    t.faults.push_back(std::string(sample.name) + " seed " + std::to_string(seed) + ": " + Symbol(s) +
                                       " " + Fixed(w * 100, 1) + " % missed");
            }
            ++t.spectra;
        }
        if (verbose && !line.empty())
            std::printf("    %-30s%s\n", sample.name, line.c_str());
    }
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<LabSample> samples = FurtherSamples();
    unsigned seeds = 2;
    int tails = 0;
    bool verbose = false;
    const char* detailed = nullptr;
    const char* named = nullptr;
    std::set<std::string> families;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-l") == 0) {
            samples.insert(samples.end(), LabSamples().begin(), LabSamples().end());
            samples.insert(samples.end(), HardSamples().begin(), HardSamples().end());
        } else if (std::strcmp(argv[i], "-t") == 0 || std::strcmp(argv[i], "-T") == 0) {
            tails = argv[i][1] == 't' ? 1 : 2;
        } else if (std::strcmp(argv[i], "-v") == 0) {
            verbose = true;
        } else if (std::strcmp(argv[i], "-d") == 0 && i + 1 < argc) {
            detailed = argv[++i];
        } else if (std::strcmp(argv[i], "-c") == 0 && i + 1 < argc) {
            named = argv[++i];
        } else if (std::strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
            seeds = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else {
            families.insert(argv[i]);
        }
    }
    std::vector<Setting> settings = AxisSettings();
    for (const Setting& c : Combinations(16))
        settings.push_back(c);
    int sought = 0, found = 0, falseElements = 0, faults = 0;
    std::map<std::string, std::vector<std::pair<const Setting*, Tally>>> ranges;
    for (const Setting& setting : settings) {
        if ((!families.empty() && !families.count(setting.family)) ||
            (named && !std::strstr(setting.name.c_str(), named)))
            continue;
        Setting s = setting;
        if (tails > 0)
            s.setup = s.setup.Tailed(tails == 2);
        Tally t = Run(s, samples, seeds, verbose, detailed);
        std::printf("%-10s %-52s found %4d of %4d (%5.1f %%) false %3d slowest %.2f s\n", setting.family.c_str(),
                    setting.name.c_str(), t.found, t.sought, 100.0 * t.found / std::max(1, t.sought), t.falseElements,
                    t.slowest);
        for (const std::string& f : t.faults)
            std::printf("    fault: %s\n", f.c_str());
        std::fflush(stdout);
        sought += t.sought;
        found += t.found;
        falseElements += t.falseElements;
        faults += static_cast<int>(t.faults.size());
        if (!setting.sameRange.empty())
            ranges[setting.sameRange].push_back({&setting, std::move(t)});
    }
    for (const auto& [range, members] : ranges) {
        for (size_t m = 1; m < members.size(); ++m) {
            const Tally& a = members[0].second;
            const Tally& b = members[m].second;
            for (const auto& [key, za] : a.reported) {
                const std::set<int>& zb = b.reported.at(key);
                if (za == zb)
                    continue;
                std::string d;
                for (int z : za)
                    d += zb.count(z) ? "" : " " + Symbol(z) + " only in the first";
                for (int z : zb)
                    d += za.count(z) ? "" : " " + Symbol(z) + " only in the second";
                std::printf("range %s: %s / %s, %s seed %u:%s\n", range.c_str(), members[0].first->name.c_str(),
                            members[m].first->name.c_str(), key.first.c_str(), key.second, d.c_str());
            }
        }
    }
    std::printf("found %d of %d (%.1f %%), %d false elements, %d faults\n", found, sought,
                100.0 * found / std::max(1, sought), falseElements, faults);
    return 0;
}
