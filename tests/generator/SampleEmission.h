#pragma once

#include "Ray.h"

#include <utility>
#include <vector>

// What a flat, homogeneous sample sends towards the detector per unit solid angle when a beam of rays
// falls on it: primary and secondary fluorescence of every K, L and M line (xraylib's photoionisation
// cross sections, fluorescence yields, Coster-Kronig and radiative rates), and Rayleigh and Compton
// scatter of every incident ray. Infinitely thick unless an areal density is given.
class SampleEmission {
public:
    struct Line {
        int z = 0;
        int code = 0;   // xraylib line code
        Ray ray;
    };

    // composition: {Z, mass fraction}; angles to the surface in degrees; arealDensity g/cm², 0: thick.
    SampleEmission(std::vector<std::pair<int, double>> composition, double incidenceDeg, double takeOffDeg,
                   double arealDensityGcm2 = 0.0);

    // Emission excited by the rays; the continuum of fluorescenceRays should be coarse (a fraction of a
    // keV), that of scatterRays as fine as a channel.
    void Excite(const std::vector<Ray>& fluorescenceRays, const std::vector<Ray>& scatterRays);
    // Leaves the secondary fluorescence out, to show its share.
    void SetSecondary(bool on) { m_secondary = on; }

    const std::vector<Line>& Lines() const { return m_lines; }
    const std::vector<Ray>& Scatter() const { return m_scatter; }
    double Mu(double energyKeV) const;   // mass attenuation of the sample, cm²/g

private:
    // Share of the infinitely thick sample's emission that a layer of the given areal density gives.
    double Layer(double muIn, double muOut) const;
    void CollectLines(double maxEnergyKeV);

    std::vector<std::pair<int, double>> m_composition;
    double m_cscIn, m_cscOut, m_scatterAngleRad;
    double m_arealDensity;
    bool m_secondary = true;
    std::vector<Line> m_lines;
    std::vector<Ray> m_scatter;
};
