#pragma once

// One element offered to explain a local maximum: the line of its series that falls there and the
// evidence for it.
struct CPeakCandidate {
    int nZ = 0;
    int nSeries = 0;                 // 0 K, 1 L, 2 M
    int nPeak = 0;                   // matched model peak within its series
    double dPeakScore = 0.0;         // correlation of the matched model peak
    double dSeriesScore = 0.0;
    double dElementScore = 0.0;
    double dCorrelationTerm = 0.0;   // the series' bonus
    double dSeriesFactor = 1.0;      // the series' penalty factor
    // Net height that the series predicts at this maximum from its strongest matched line; -1 when the
    // matched line is itself the strongest line of its series in the spectrum's range.
    double dExpected = -1.0;
    // 0: the element's principal line has no peak; 1: it has one elsewhere; 2: this maximum is that peak.
    int nReportable = 2;
};
