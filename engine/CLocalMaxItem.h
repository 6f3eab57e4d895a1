#pragma once

#include "engine/CPeakCandidate.h"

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
    std::vector<double> aExpected;       // see CPeakCandidate
    std::vector<char> aReportable;

    int CandidateCount() const { return static_cast<int>(aZ.size()); }
    void AddCandidate(const CPeakCandidate& candidate);
    // Index out of range: nothing.
    void RemoveCandidate(int nIndex);
};
