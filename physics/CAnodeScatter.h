#pragma once

#include <vector>

// The tube anode's strong lines as they reach the detector scattered by the sample: each line at its
// own energy (Rayleigh) and at its Compton energy for the angle between tube and detector.
class CAnodeScatter {
public:
    // Anode Z outside 1..92 (0: unknown anode) knows no lines. The voltage (kV) decides which shells
    // are excited; the angle is tube incidence + detector take-off (degrees).
    CAnodeScatter(int nAnodeZ, double dVoltage, double dScatterAngle);

    // keV, Rayleigh and Compton energy of each line side by side.
    const std::vector<double>& Energies() const { return m_energies; }
    // A peak within half the detector's FWHM (keV) of a scattered line is made mostly of scatter, not
    // the peak of a neighbouring line a resolution away.
    bool Explains(double dEnergy, double dFwhm) const;

private:
    std::vector<double> m_energies;
};
