#pragma once

#include "GeneratorSetup.h"
#include "physics/CSpectrumItem.h"

#include <map>
#include <utility>
#include <vector>

// Spectra of samples the analysis program never modelled itself: tube, sample, air path and detector
// built on xraylib's atomic data alone, counted as a laboratory counts (input rate, dead time, pile-up and
// live time of the setup) with Poisson noise from a fixed seed.
class SpectrumGenerator {
public:
    // Noise-free counts per channel: the whole spectrum, each element's own fluorescence peaks (their
    // escape peaks included) counted alone, and the pulses piled up from two photons.
    struct Expected {
        std::vector<double> total;
        std::map<int, std::vector<double>> element;
        std::vector<double> pileUp;
        // The tube current the counts were made with, in mA times the solid angles of the fixed geometry:
        // the setup fixes the input rate, so the current follows from the sample and the voltage. Spectra
        // of one geometry relate as their currents.
        double current = 0.0;
    };

    explicit SpectrumGenerator(const GeneratorSetup& setup) : m_setup(setup) {}

    // composition: {Z, mass fraction}; arealDensity g/cm², 0 for an infinitely thick sample.
    Expected Expect(const std::vector<std::pair<int, double>>& composition, double arealDensityGcm2 = 0.0) const;
    // One measurement: every channel drawn from Poisson statistics around its expected count.
    CSpectrumItem Count(const std::vector<double>& expected, unsigned seed) const;

    const GeneratorSetup& Setup() const { return m_setup; }
    // Share of the photons of an energy that cross an air path of the setup (all in vacuum).
    double AirTransmission(double energyKeV, double pathMm) const;
    // Share of the tube's photons of an energy that cross the setup's primary filter (all without one).
    double FilterTransmission(double energyKeV) const;

private:
    GeneratorSetup m_setup;
};
