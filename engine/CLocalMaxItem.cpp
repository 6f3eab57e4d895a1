#include "engine/CLocalMaxItem.h"

void CLocalMaxItem::AddCandidate(const CPeakCandidate& c)
{
    aZ.push_back(c.nZ);
    aSeries.push_back(c.nSeries);
    aPeak.push_back(c.nPeak);
    aPeakScore.push_back(c.dPeakScore);
    aSeriesScore.push_back(c.dSeriesScore);
    aElementScore.push_back(c.dElementScore);
    aCorrelationTerm.push_back(c.dCorrelationTerm);
    aSeriesFactor.push_back(c.dSeriesFactor);
    aExpected.push_back(c.dExpected);
    aReportable.push_back(static_cast<char>(c.nReportable));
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
