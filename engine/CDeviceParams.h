#pragma once

#include <string>
#include <vector>

// The device description the spectrometer model is built from: record 0 of the tube, detector and
// collimator files, the filter and target entries and the energy scale of the configuration. Field
// names and defaults follow the shared records.
struct CDeviceParams {
    struct Tube {
        int nAnodeType = 0;              // 0 reflection, 1 transmission
        double dAnodeThickness = 0.0;    // mm
        std::string anode = "Rh";
        double dTakeOffAngle = 30.0;     // degrees
        double dFocusOffset = 10.0;      // mm
        double dBeWindow = 0.1;          // mm
        double dMaxCurrent = 1000.0;     // µA
        double dMaxVoltage = 50.0;       // kV
        double dMinCurrent = 20.0;       // µA
        double dMinVoltage = 5.0;        // kV
        double dMaxPower = 50.0;
        double dSampleDistance = 30.0;   // mm
        double dTargetDistance = 30.0;   // mm
        double dTargetOutDistance = 10.0;// mm
        double dIncidenceAngle = 45.0;   // degrees
        double dTargetIncidenceAngle = 45.0;
        double dTargetAperture = 10.0;   // mm
        double dTargetTakeOffAngle = 45.0;
    };
    struct Detector {
        double dArea = 10.0;             // mm²
        double dThickness = 0.5;         // mm
        double dCountRate = 100000.0;    // counts per second
        double dPeakEnergy = 5.9;        // keV
        double dPeakResolution = 0.2;    // keV FWHM
        double dShelfCoeff = 0.0;
        double dSumPeaks = 0.0;
        double dTailDecay = 0.0;
        double dSampleDistance = 10.0;   // mm
        double dTakeOffAngle = 60.0;     // degrees
        double dBeWindow = 0.01;         // mm
        double dWindowOffset = 5.0;      // mm
        double dDeadLayer = 0.001;       // mm
    };
    struct Collimator {
        int nType = 0;                   // 0 simple, else a lens
        double dDiameter = 1.0;          // mm
        double dFocus1 = 10.0;           // mm, lens output to sample
        double dFocus2 = 10.0;
        double dLensLength = 50.0;       // mm
        double dMaxDiameter = 5.0;       // mm
        double dMinDiameter = 3.0;       // mm
        double dChannelDiameter = 0.01;  // mm
        double dRoughness = 1e-7;        // mm
        double dGlassDensity = 2.5;      // g/cm³
    };
    // A filter or secondary target: material symbol and thickness (mm).
    struct Filter {
        std::string material;
        float fThickness = 0.0f;
    };

    Tube tube;
    Detector detector;
    Collimator collimator;
    std::vector<Filter> filters;   // kind-0 records
    std::vector<Filter> targets;   // kind-1 records
    double dZero = 0.0;            // keV
    double dGain = 0.02;           // keV per channel
    double dQuad = 0.0;            // keV per channel squared
};
