#include "engine/CSpectrumRanges.h"

#include <algorithm>

CSpectrumRanges::CSpectrumRanges() : m_ranges(1) {}

void CSpectrumRanges::SetRanges(std::vector<Range> ranges)
{
    // An empty list would leave nothing to clamp to.
    m_ranges = ranges.empty() ? std::vector<Range>(1) : std::move(ranges);
}

const CSpectrumRanges::Range& CSpectrumRanges::At(int nIndex) const
{
    return m_ranges[std::clamp(nIndex, 0, GetCount() - 1)];
}

int CSpectrumRanges::ChannelCount(int nIndex) const { return At(nIndex).nChannels; }

double CSpectrumRanges::Gain(int nIndex) const { return At(nIndex).dGain; }

int CSpectrumRanges::RangeOf(double dEnergy) const
{
    for (int i = 0; i < GetCount(); ++i)
        if (dEnergy < m_ranges[i].nChannels * m_ranges[i].dGain)
            return i;
    return GetCount() - 1;
}
