#pragma once

#include <vector>

// One local maximum of the processed spectrum with the candidate elements that explain it. The eight
// candidate arrays are parallel: entry k of each belongs to candidate k.
struct CLocalMaxItem {
    int nChannel = 0;
    int nLeft = 0;    // lowest channel of its peak
    int nRight = 0;   // highest channel of its peak
    std::vector<int> aPeak;              // matched model peak within its series
    std::vector<int> aSeries;            // 0 K, 1 L, 2 M
    std::vector<int> aZ;
    std::vector<double> aPeakScore;      // correlation of the matched model peak
    std::vector<double> aSeriesScore;
    std::vector<double> aElementScore;
    std::vector<double> aCorrelationTerm;  // the series' bonus
    std::vector<double> aSeriesFactor;     // the series' penalty factor
    // Net height that the candidate's series predicts at this maximum from its strongest matched line;
    // -1 when the matched line is itself the strongest line of its series in the spectrum's range.
    std::vector<double> aExpected;
    // 0: the element's principal line (the strongest of its deepest excited series in range) has no
    // peak; 1: it has one elsewhere; 2: this maximum is that peak.
    std::vector<char> aReportable;

    int CandidateCount() const { return static_cast<int>(aZ.size()); }
    void AddCandidate(int nZ, int nSeries, int nPeak, double dPeakScore, double dSeriesScore,
                      double dElementScore, double dCorrelationTerm, double dSeriesFactor,
                      double dExpected = -1.0, int nReportable = 2);
    // Index out of range: nothing.
    void RemoveCandidate(int nIndex);
};
