#include "engine/CIdentificationSetup.h"

#include "engine/CDeviceParams.h"
#include "physics/CElement.h"
#include "physics/XrayPhysics.h"

#include <cmath>

namespace {
// A silicon detector resolves Mn Ka to no better than its Fano limit, some 110 eV, and one of a
// kilo-electronvolt resolves no line of this range: outside 40 eV - 1 keV the record is not a width.
constexpr double kNarrowestFwhm = 0.04, kWidestFwhm = 1.0;   // keV
constexpr double kLowestReference = 1.0, kHighestReference = 50.0;   // keV
}  // namespace

CIdentificationSetup CIdentificationSetup::Of(const CDeviceParams& params)
{
    CIdentificationSetup setup;
    CElement anode;
    setup.nAnodeZ = anode.InitializeBySymbol(params.tube.anode) ? anode.Number() : 0;
    setup.dScatterAngle = params.tube.dIncidenceAngle + params.detector.dTakeOffAngle;
    const double takeOff = params.tube.dTakeOffAngle;
    if (std::isfinite(takeOff) && takeOff > 0.0 && takeOff < 90.0)
        setup.dTubeTakeOff = takeOff;
    const double fwhm = params.detector.dPeakResolution;
    const double reference = XrayPhysics::ResolutionPeak(params.detector.dPeakEnergy);
    if (std::isfinite(fwhm) && fwhm >= kNarrowestFwhm && fwhm <= kWidestFwhm && std::isfinite(reference) &&
        reference >= kLowestReference && reference <= kHighestReference) {
        setup.dFwhm = fwhm;
        setup.dReferenceEnergy = reference;
    }
    return setup;
}
