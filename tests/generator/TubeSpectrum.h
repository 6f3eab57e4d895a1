#pragma once

#include "Ray.h"

#include <vector>

// The photon output of a reflection (side-window) X-ray tube per unit solid angle: a Kramers-type
// bremsstrahlung continuum and the anode's characteristic K and L lines, both absorbed on their way out
// of the anode and through the beryllium window. Follows the semi-empirical tube model of the XRF
// literature (continuum and stopping-power factors after Ebel), with all atomic data from xraylib.
class TubeSpectrum {
public:
    TubeSpectrum(int anodeZ, double voltageKv, double takeOffDeg, double beWindowMm, double stepKeV);

    const std::vector<Ray>& Continuum() const { return m_continuum; }   // photons per bin
    const std::vector<Ray>& Lines() const { return m_lines; }
    // The anode's M lines by the same model, apart from Lines(): the generated spectra keep the K and L
    // lines their tests were written on (M lines would excite Na and Mg K in their samples).
    std::vector<Ray> MLines() const;

private:
    double MeanDepth(double overvoltage) const;
    double SelfAbsorption(double energyKeV, double overvoltage) const;
    double WindowTransmission(double energyKeV) const;
    // Vacancies made per steradian, second and mA in a shell by the electrons (z electrons, ionisation
    // factor b).
    double Ionisations(int shell, double constant, double z, double b) const;
    void AddLines(int firstLine, int lastLine, int shell, double vacancies, std::vector<Ray>& out) const;
    static int MCosterKronig(int from, int to);

    int m_z;
    double m_kv;
    double m_sinTakeOff, m_sinElectron;
    double m_beMm;
    std::vector<Ray> m_continuum, m_lines;
};
