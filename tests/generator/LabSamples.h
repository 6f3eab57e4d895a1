#pragma once

#include <utility>
#include <vector>

// A sample of a kind laboratories measure: element mass fractions (summing to 1), the areal density of
// a film (g/cm², 0 for a thick sample), the path (light elements in vacuum) and the live time.
struct LabSample {
    const char* name;
    std::vector<std::pair<int, double>> composition;
    double arealDensityGcm2 = 0.0;
    bool vacuum = false;
    double liveTimeS = 100.0;
};

// Steels, Ni and Co superalloys, precious-metal alloys and brazes, light alloys, solders, glasses and
// oxides with Pb, cement and rock, and films, with the compositions of their usual grades.
const std::vector<LabSample>& LabSamples();

// Samples that try an analysis harder: light elements, rare earths, heavy matrices (W, Ta, Pb, Au) and
// elements whose line lies within one FWHM of a matrix line (Mn Ka by Cr Kb, As Ka by Pb La, Ba La by Ti Ka,
// S Ka by Mo La and Pb Ma, V Ka by Ti Kb, Dy La by Fe Ka, Ce La by La Lb).
const std::vector<LabSample>& HardSamples();

// Alloys, solders, hardmetals, soil, rock and glass fibre none of the lists above holds: bronzes and
// cupronickels, Ni-Mo and Ni-Co superalloys, duplex steel, Zr and Sn-Bi and Pb-Bi alloys, WC-Co, coin
// silver, pewter, a high-strength Al alloy. The analysis was never tuned on them.
const std::vector<LabSample>& FurtherSamples();
