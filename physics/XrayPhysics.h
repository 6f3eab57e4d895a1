#pragma once

#include "physics/SiliconPhotoabsorption.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <string_view>

// The constants and small formulas of X-ray spectrometry that the physics, the detector model and the
// identification share. Each has its one definition here.
namespace XrayPhysics {

constexpr double kPi = std::numbers::pi;
constexpr double kFourPi = 4.0 * std::numbers::pi;
constexpr double kSqrt2Pi = 2.5066282746310002;  // sqrt(2 pi), the Gaussian's norm

// Full width at half maximum of a Gaussian in its standard deviations: 2 sqrt(2 ln 2).
constexpr double kFwhmPerSigma = 2.3548200450309493;

constexpr double kElectronRestKeV = 510.99895;  // m c^2 of the electron

// Photoabsorption falls with energy about as E^-2.7 between absorption edges.
constexpr double kPhotoabsorptionExponent = 2.7;

inline double Radians(double dDegrees) { return dDegrees * kPi / 180.0; }

// Energy (keV) of a photon of dEnergy keV after Compton scattering through dAngle degrees:
// E' = E / (1 + E / mc^2 (1 - cos theta)).
inline double ComptonEnergy(double dEnergy, double dAngle)
{
    return dEnergy / (1.0 + dEnergy / kElectronRestKeV * (1.0 - std::cos(Radians(dAngle))));
}

// Shares of a line in the tabulated intensity of its series' strongest line.
// The principal lines, at half of the strongest or more (Ka1 with Ka2, La1 with Lb1, Ma): one of them
// stands out as an element's own peak.
constexpr double kPrincipalLineShare = 0.5;
// Lines below a tenth of the strongest (Ll, Ln, Lb3, Lg2, Lg3, Mz and the like) are tabulated less
// surely than a factor two, and the background removal clears so weak a peak: neither their absence
// nor a peak of theirs is judged.
constexpr double kWeakLineShare = 0.1;

// A line's radiative rate goes with the electrons of the subshell its vacancy is filled from. The line
// table's shares hold for filled subshells; the 4d subshell fills from yttrium to palladium (ground
// states Y 4d1, Zr 4d2, Nb 4d4, Mo 4d5, Tc 4d5, Ru 4d7, Rh 4d8, Pd 4d10), so the L lines from it
// (Lb2,15: L3-N4,5; Lg1: L2-N4) carry that share of their tabulated intensity. 1 for any other line.
inline double OuterSubshellFilling(int nZ, std::string_view line)
{
    constexpr int kFirst = 39;
    constexpr int kElectrons[] = {1, 2, 4, 5, 5, 7, 8};   // 4d electrons of Y .. Rh
    const bool fromFourD = line == "Lb2" || line == "Lg1";
    if (!fromFourD || nZ < kFirst || nZ >= kFirst + static_cast<int>(std::size(kElectrons)))
        return 1.0;
    return kElectrons[nZ - kFirst] / 10.0;
}

// Resolution law of a silicon detector: the squares of the electronic noise and of the charge
// statistics add, FWHM^2 = R^2 + 2440 eV^2/keV * (E - E0), R the FWHM the detector's record states at
// its peak energy E0. 2440 eV^2/keV is 2.355^2 F eps for silicon (Fano factor 0.12, 3.66 eV a pair).
constexpr double kFanoSlope = 2440.0;   // eV^2 per keV
// A record states its width at Mn Ka unless it names another peak: one without a peak energy (0, below
// or not a number) keeps that meaning.
constexpr double kResolutionPeakKeV = 5.9;

inline double ResolutionPeak(double dPeakEnergy)
{
    return std::isfinite(dPeakEnergy) && dPeakEnergy > 0.0 ? dPeakEnergy : kResolutionPeakKeV;
}

// The FWHM (keV) at dEnergy (keV) of a detector of dFwhm (keV) at dPeakEnergy (keV) by the law above,
// never below dFloor (keV), which it also is where the law gives no finite width.
inline double DetectorFwhm(double dEnergy, double dFwhm, double dPeakEnergy, double dFloor = 0.0)
{
    const double r =
        (1000.0 * dFwhm) * (1000.0 * dFwhm) + kFanoSlope * (dEnergy - ResolutionPeak(dPeakEnergy));
    const double floor = (1000.0 * dFloor) * (1000.0 * dFloor);
    return std::sqrt(std::isfinite(r) ? std::max(r, floor) : floor) / 1000.0;
}

// The FWHM (keV) at Mn Ka of the detector a record states (dFwhm keV at dPeakEnergy keV): the width
// the calculations that take one number for the detector work with. A record narrower than the charge
// statistics allow at its peak leaves the law no width there: its own width is the nearest one.
inline double FwhmAtMnKa(double dFwhm, double dPeakEnergy)
{
    const double fwhm = DetectorFwhm(kResolutionPeakKeV, dFwhm, dPeakEnergy);
    return fwhm > 0.0 ? fwhm : dFwhm;
}

// Escape of silicon K radiation out of a Si detector: a photon absorbed above the Si K edge near the
// entrance face may lose a Si Ka photon, which leaves a peak kSiliconEscapeKeV below its own.
constexpr double kSiliconKEdgeKeV = SiliconPhotoabsorption::kKEdgeKeV;
constexpr double kSiliconEscapeKeV = 1.74;  // Si Ka

// Counts of a line's escape peak per count of its full-energy peak. Of the photons a thick planar Si
// crystal absorbs, entering normally, a share eta loses its Si Ka photon through the entrance face (Reed
// and Ware): the K shell's share of the photoabsorption (1 - 1/jump, the jump read from the cross sections
// on either side of the edge) times the K fluorescence yield (Krause) times half the Ka photons (those
// heading for the face) escaping from the depth where the parent was absorbed,
// 1 - (mu_Ka / mu) ln(1 + mu / mu_Ka); the full-energy peak keeps 1 - eta. Deeper absorption at higher
// energies lets fewer out. Zero at and below the Si K edge.
constexpr double kSiliconKYield = 0.050;

inline double SiliconEscapeFraction(double dParentKeV)
{
    if (!(dParentKeV > kSiliconKEdgeKeV))
        return 0.0;
    using SiliconPhotoabsorption::kAboveEdge;
    using SiliconPhotoabsorption::kBelowEdge;
    const double kShell = 1.0 - kBelowEdge.back().crossSection / kAboveEdge.front().crossSection;
    const double r = SiliconPhotoabsorption::CrossSection(kSiliconEscapeKeV) /
                     SiliconPhotoabsorption::CrossSection(dParentKeV);
    const double eta = 0.5 * kSiliconKYield * kShell * (1.0 - r * std::log1p(1.0 / r));
    return eta / (1.0 - eta);
}

// The escape share varies with the crystal's thickness and the geometry: a peak up to this factor of
// the modelled share is still taken for an escape peak.
constexpr double kEscapeFractionMargin = 2.0;

}  // namespace XrayPhysics
