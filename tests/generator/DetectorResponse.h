#pragma once

#include "GeneratorSetup.h"
#include "Ray.h"

#include <vector>

// A silicon drift detector: the share of photons it records at full energy (Be window and dead layer
// transmission, photoabsorption in the crystal, less the Si K escape), Gaussian peaks whose width follows
// the Fano law (with the setup's low-energy tail and shelf, if any), and the escape peaks 1.74 keV below
// their parents.
class DetectorResponse {
public:
    explicit DetectorResponse(const GeneratorSetup& setup);

    // Photons entering the window that are absorbed in the crystal (escaping or not).
    double Efficiency(double energyKeV) const;
    // Share of the absorbed photons whose Si K fluorescence leaves the crystal.
    double EscapeFraction(double energyKeV) const;
    double FwhmKeV(double energyKeV) const;
    // Records the rays (photons at the window) into the channels of the setup's energy scale.
    void Record(const std::vector<Ray>& rays, std::vector<double>& channels) const;
    // Photons of the rays absorbed in the crystal.
    double Absorbed(const std::vector<Ray>& rays) const;
    // The energies the absorbed photons leave in the crystal, full or less the escaping Si K photon, added
    // to a histogram whose bin k is at k * binKeV (each shared between the two nearest bins, keeping its
    // mean energy).
    void Deposit(const std::vector<Ray>& rays, double binKeV, std::vector<double>& histogram) const;
    // Records counts of one deposited energy with the detector's width at that energy.
    void RecordEnergy(double energyKeV, double counts, std::vector<double>& channels) const;

private:
    // A full-energy peak: the Gaussian, less the shares of the setup's tail and shelf, which it adds.
    void AddPeak(double energyKeV, double counts, double fwhmKeV, std::vector<double>& channels) const;
    // Adds counts spread by a cumulative distribution over the channels between two energies.
    template <class Cdf>
    void AddByCdf(double fromKeV, double toKeV, double counts, const Cdf& cdf, std::vector<double>& channels) const;
    void AddGaussian(double energyKeV, double counts, double fwhmKeV, std::vector<double>& channels) const;

    GeneratorSetup m_setup;
    double m_noiseFwhm2;   // electronic noise part of the squared width, keV²
};
