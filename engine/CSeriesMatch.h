#pragma once

// Which model peak of which series explains one local maximum; peak and series -1 when none.
struct CSeriesMatch {
    int nPeak = -1;
    int nSeries = -1;
    int nElement = -1;
    double dCorrelation = 0.0;
    double dSeriesScore = 0.0;
};
