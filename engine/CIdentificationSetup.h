#pragma once

struct CDeviceParams;

// What the element identification knows of the spectrometer besides the spectrum: the tube's anode and
// the scattering angle at the sample (tube incidence + detector take-off, degrees), whose scattered
// lines make no element, and the detector's resolution as its record gives it (FWHM at a reference
// energy), which sets every width of the search and the fit.
struct CIdentificationSetup {
    // The nominal silicon drift detector: 135 eV at Mn Ka.
    static constexpr double kNominalFwhm = 0.135;        // keV
    static constexpr double kNominalReference = 5.9;     // keV

    int nAnodeZ = 0;               // 0: no anode known
    double dScatterAngle = 0.0;    // degrees
    double dTubeTakeOff = 30.0;    // degrees, the tube's rays from its anode face
    double dFwhm = kNominalFwhm;   // keV at dReferenceEnergy
    double dReferenceEnergy = kNominalReference;   // keV

    // From the device records: tube 1's anode and angles (its take-off as recorded when it is a
    // grazing-to-normal angle, else the default), detector 1's resolution. A resolution that no
    // detector has (not a number, or outside 40-1000 eV) or a reference outside 1-50 keV gives the
    // nominal one; a record without a reference (0) states its width at Mn Ka.
    static CIdentificationSetup Of(const CDeviceParams& params);
};
