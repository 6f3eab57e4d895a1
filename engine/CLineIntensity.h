#pragma once

class CLine;

// The counting statistics of one analytical line at one candidate condition.
class CLineIntensity {
public:
    // Scales net and background by the time scale x and recomputes the statistics; returns the
    // relative error (three sigma over net, 0 without net).
    double Statistics(double dTimeScale);

    const CLine* m_pLine = nullptr;  // representative line, not owned; null = empty slot
    double m_dWidth = 0.0;           // half-width of the peak window, keV
    double m_dLow = 0.0;             // keV
    double m_dHigh = 0.0;            // keV
    double m_dNet = 0.0;             // counts
    double m_dBackground = 0.0;      // counts
    double m_dThreeSigma = 0.0;
    double m_dRelError = 0.0;
    double m_dRelDetectionLimit = 0.0;
    double m_dTimeFactor = 0.0;
};
