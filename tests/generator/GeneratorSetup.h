#pragma once

#include <cmath>

// The spectrometer the generator simulates: an end-window X-ray tube, a thick (or thin) sample in air or
// vacuum and a silicon drift detector behind a pulse processor, with the energy scale and the counting of a
// laboratory measurement. Angles are to the sample surface; lengths are millimetres.
struct GeneratorSetup {
    int anodeZ = 45;                 // rhodium
    double voltageKv = 40.0;
    double tubeTakeOffDeg = 30.0;    // X-rays leave the anode face at this angle
    double tubeBeMm = 0.1;           // tube window
    double tubeToSampleMm = 30.0;    // air path of the primary beam
    int tubeFilterZ = 0;             // a metal foil in the primary beam (0: none)
    double tubeFilterMm = 0.0;
    double incidenceDeg = 45.0;
    double takeOffDeg = 60.0;
    double sampleToDetectorMm = 10.0;   // air path of the emitted beam
    double detectorBeMm = 0.01;
    double deadLayerMm = 0.001;      // inactive silicon in front of the crystal
    double crystalMm = 0.5;
    double fwhmAtMnKaKeV = 0.14;     // at 5.895 keV
    // Low-energy tailing of the peaks from incomplete charge collection near the entrance face (all 0:
    // pure Gaussians): the share of a peak's counts in a short exponential tail convolved with the
    // Gaussian, the tail's decay length in standard deviations, and a flat shelf from the peak down to zero
    // energy whose height per keV is this share of the Gaussian's height.
    double tailShare = 0.0;
    double tailSlopeSigmas = 1.0;
    double shelfHeight = 0.0;
    bool vacuum = false;
    // Energy scale of the channels: E(ch) = zero + gain ch + quad ch².
    double zeroKeV = 0.0;
    double gainKeV = 0.02;           // keV per channel
    double quadKeV = 0.0;            // keV per channel²
    int channels = 2048;             // channels the spectrum records (at most the record's 2048)
    double liveTimeS = 100.0;
    // Photons absorbed in the crystal per second (the input count rate); without dead time every one is
    // counted.
    double countRate = 20000.0;
    // Pulse processor: the dead time each counted pulse makes (0: an ideal counter), whether a pulse that
    // arrives during it extends it (paralysable) or is merely lost, and the pulse-pair resolving time below
    // which two pulses are taken for one of their summed energy (0: no pile-up).
    double deadTimeUs = 0.0;
    bool paralysable = true;
    double pileUpUs = 0.0;

    double Energy(double channel) const { return zeroKeV + gainKeV * channel + quadKeV * channel * channel; }
    // Fractional channel of an energy on the rising branch of the scale.
    double Channel(double energyKeV) const
    {
        const double c = zeroKeV - energyKeV;
        if (quadKeV == 0.0)
            return -c / gainKeV;
        return 2.0 * -c / (gainKeV + std::sqrt(std::fmax(0.0, gainKeV * gainKeV - 4.0 * quadKeV * c)));
    }
    // The same setup with the tailing measured on silicon X-ray detectors at 1-10 keV, where hypermet fits
    // of their peaks (Gaussian plus exponential tail plus flat shelf; Campbell and Jorch, NIM 159 (1979)
    // 163; Fernandez, Scot and Sabbatucci, X-Ray Spectrom. 44 (2015)) find a tail of a few % of the area
    // decaying over 0.5-1 standard deviation and a shelf of 1e-4 to 1e-3 of the peak height. The strong
    // setting takes the upper end of those ranges.
    GeneratorSetup Tailed(bool strong = false) const
    {
        GeneratorSetup s = *this;
        s.tailShare = strong ? 0.05 : 0.03;
        s.tailSlopeSigmas = strong ? 1.0 : 0.75;
        s.shelfHeight = strong ? 1e-3 : 3e-4;
        return s;
    }
    // keV per channel at a channel.
    double Width(double channel) const { return gainKeV + 2.0 * quadKeV * channel; }
};
