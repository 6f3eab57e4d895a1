#pragma once

// One peak of a series model and what its tests against the measured spectrum gave.
struct CSeriesModelPeak {
    int nChannel = 0;
    int nLeft = 0;
    int nRight = 0;
    double dValue = 0.0;
    double dSigma = 0.0;       // channels
    double dRatio = 1.0;       // value of the series' first peak / this value
    bool bMatched = false;
    bool bSteep = false;
    bool bRejected = false;
    bool bFitFailed = false;
    double dCorrelation = 0.0;
    bool bConfirmed = true;
    bool bSumPeak = false;
    int nLocalMax = -1;        // matched local maximum of the material spectrum's list
};
