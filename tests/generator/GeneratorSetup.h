#pragma once

// The spectrometer the generator simulates: an end-window X-ray tube, a thick (or thin) sample in air or
// vacuum and a silicon drift detector, with the energy scale and the counting of a laboratory
// measurement. Angles are to the sample surface; lengths are millimetres.
struct GeneratorSetup {
    int anodeZ = 45;                 // rhodium
    double voltageKv = 40.0;
    double tubeTakeOffDeg = 30.0;    // X-rays leave the anode face at this angle
    double tubeBeMm = 0.1;           // tube window
    double tubeToSampleMm = 30.0;    // air path of the primary beam
    double incidenceDeg = 45.0;
    double takeOffDeg = 60.0;
    double sampleToDetectorMm = 10.0;   // air path of the emitted beam
    double detectorBeMm = 0.01;
    double deadLayerMm = 0.001;      // inactive silicon in front of the crystal
    double crystalMm = 0.5;
    double fwhmAtMnKaKeV = 0.14;     // at 5.895 keV
    bool vacuum = false;
    double zeroKeV = 0.0;
    double gainKeV = 0.02;           // keV per channel
    double liveTimeS = 100.0;
    double countRate = 20000.0;      // counts per second over the whole spectrum
};
