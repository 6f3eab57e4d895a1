#include "engine/CLocalMaxItem.h"

void CLocalMaxItem::AddCandidate(int nZ, int nSeries, int nPeak, double dPeakScore, double dSeriesScore,
                                 double dElementScore, double dCorrelationTerm, double dSeriesFactor,
                                 double dExpected, int nReportable)
{
    aZ.push_back(nZ);
    aSeries.push_back(nSeries);
    aPeak.push_back(nPeak);
    aPeakScore.push_back(dPeakScore);
    aSeriesScore.push_back(dSeriesScore);
    aElementScore.push_back(dElementScore);
    aCorrelationTerm.push_back(dCorrelationTerm);
    aSeriesFactor.push_back(dSeriesFactor);
    aExpected.push_back(dExpected);
    aReportable.push_back(static_cast<char>(nReportable));
}

void CLocalMaxItem::RemoveCandidate(int nIndex)
{
    if (nIndex < 0 || nIndex >= CandidateCount())
        return;
    auto erase = [nIndex](auto& v) { v.erase(v.begin() + nIndex); };
    erase(aZ);
    erase(aSeries);
    erase(aPeak);
    erase(aPeakScore);
    erase(aSeriesScore);
    erase(aElementScore);
    erase(aCorrelationTerm);
    erase(aSeriesFactor);
    erase(aExpected);
    erase(aReportable);
}
