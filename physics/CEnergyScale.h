#pragma once

// The energy scale of a spectrum's channels, E(ch) = zero + gain ch + quad ch^2 keV: the one
// conversion between energies and channels that the record, the engine's models, the element
// windows and the display share, so that a calibrated quadratic term moves all of them alike.
struct CEnergyScale {
    double dZero = 0.0;   // keV, energy of channel 0
    double dGain = 0.01;  // keV per channel
    double dQuad = 0.0;   // keV per channel squared

    // Energy at a (fractional) channel; evaluated as ch gain + zero + ch quad ch.
    double Energy(double dChannel) const { return dChannel * dGain + dZero + dChannel * dQuad * dChannel; }
    // keV per channel at a channel: the scale's slope, which widths in keV are divided by.
    double Width(double dChannel) const { return dGain + 2.0 * dQuad * dChannel; }
    // Whether some channel has the energy: a gain, and on a curved scale a real root.
    bool Reaches(double dEnergy) const;
    // Fractional channel of an energy: the root that becomes the linear one as quad goes to 0;
    // 0 where the scale does not reach the energy.
    double ChannelOf(double dEnergy) const;
    // Nearest channel (ChannelOf + 0.5 truncated toward zero, bounded to +-1e9); 0 for an energy
    // that is not a number.
    int Channel(double dEnergy) const;
    // Whether channels 0 to nChannels - 1 hold the window from dLow to dHigh keV whole: both its edge
    // channels, taken as a spectrum takes them (nearest channel), on the scale.
    bool HoldsWindow(double dLow, double dHigh, int nChannels) const;
};
