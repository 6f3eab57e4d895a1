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
