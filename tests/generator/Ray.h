#pragma once

// A monochromatic part of a beam: its energy and its photon flux (any consistent unit). Continua are
// carried as rays at the centres of narrow energy bins.
struct Ray {
    double energyKeV = 0.0;
    double photons = 0.0;
    double dopplerFwhmKeV = 0.0;   // extra width of a Compton-scattered ray
};
