/*
 * Marks channels in a byte mask of kChannels entries, beside two parallel lists of integer pairs.
 * CreateMask must come first: before it, setting fails, and queries, counts and extractions give
 * false or 0. The marks feed BuildIntervals and the value extraction.
 */
#include "engine/CChannelMask.h"

#include "engine/CMaterialSpectrum.h"

#include <algorithm>

void CChannelMask::CreateMask()
{
    // Calling this again clears the earlier marks but not the pair lists or the intervals.
    m_mask.assign(kChannels, 0);
}

bool CChannelMask::SetChannel(int nChannel, bool bSet)
{
    if (m_mask.empty() || nChannel < 0 || nChannel >= kChannels)
        return false;
    m_mask[nChannel] = bSet ? 1 : 0;
    return true;
}

bool CChannelMask::IsSet(int nChannel) const
{
    return !m_mask.empty() && nChannel >= 0 && nChannel < kChannels && m_mask[nChannel] != 0;
}

void CChannelMask::Add(std::int32_t a, std::int32_t b)
{
    m_listA.push_back(a);
    m_listB.push_back(b);
}

bool CChannelMask::Merge(const CChannelMask& other)
{
    if (m_mask.empty() || other.m_mask.empty())
        return false;
    for (int i = 0; i < kChannels; ++i)
        m_mask[i] |= other.m_mask[i];
    // Pairs are appended in lockstep, up to the shorter of the other mask's lists.
    for (std::size_t k = 0; k < other.m_listA.size() && k < other.m_listB.size(); ++k)
        Add(other.m_listA[k], other.m_listB[k]);
    return true;
}

int CChannelMask::Count() const
{
    if (m_mask.empty())
        return 0;
    return static_cast<int>(std::count_if(m_mask.begin(), m_mask.end(), [](std::uint8_t b) { return b != 0; }));
}

bool CChannelMask::BuildIntervals()
{
    if (m_mask.empty())
        return false;
    int j = 0;
    while (j < kChannels) {
        if (!m_mask[j]) {
            ++j;
            continue;
        }
        int end = j;
        while (end < kChannels && m_mask[end])
            ++end;
        // Channels 3–5 and 7 set give intervals starting at 3 and 7, with nEnd 6 and 8 and three
        // zeroed values each; a run reaching the last channel gets neither.
        Interval interval;
        interval.nStart = j;
        if (end < kChannels) {
            interval.nEnd = end;
            interval.values.assign(3, 0.0);
        }
        m_intervals.push_back(std::move(interval));
        j = end + 1;  // resume after the unset channel that ended the run
    }
    return true;
}

int CChannelMask::Extract(const double* pValues, double* pOut, bool bCompressed) const
{
    if (m_mask.empty() || !pValues || !pOut)
        return 0;
    // Uncompressed, pOut needs kChannels slots; compressed, marks at 2 and 5 give
    // pOut[0]=pValues[2], pOut[1]=pValues[5] and return 2.
    if (!bCompressed) {
        for (int i = 0; i < kChannels; ++i)
            pOut[i] = m_mask[i] ? pValues[i] : 0.0;
        return kChannels;
    }
    int n = 0;
    for (int i = 0; i < kChannels; ++i)
        if (m_mask[i])
            pOut[n++] = pValues[i];
    return n;
}

int CChannelMask::ExtractSeries(int a, int b, int kind, double* pOut, bool bCompressed) const
{
    // With no model, or any other kind, nothing is written.
    if (!m_pModel || kind != 0 || a < 0 || a >= m_pModel->GetEntryCount() || b < 0 || b > 2)
        return 0;
    const std::vector<double>& values = m_pModel->Entry(a).Series(b).Model();
    if (values.size() < static_cast<std::size_t>(kChannels))
        return 0;  // the series has no modelled spectrum yet
    return Extract(values.data(), pOut, bCompressed);
}
