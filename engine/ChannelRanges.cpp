/*
 * Tests whether two closed channel intervals share a channel and, when they do, widens the first
 * interval to cover both.
 */
#include "engine/ChannelRanges.h"

#include <algorithm>

bool ChannelRangesOverlap(int nLow1, int nHigh1, int nLow2, int nHigh2)
{
    const auto inside = [&](int n) { return n >= nLow2 && n <= nHigh2; };
    // The third test catches the first interval enclosing the second: [2,9] around [4,6] has
    // neither end inside it.
    return inside(nLow1) || inside(nHigh1) || (nLow1 <= nLow2 && nHigh1 >= nHigh2);
}

bool MergeChannelRange(int& nLow, int& nHigh, int nLow2, int nHigh2)
{
    if (!ChannelRangesOverlap(nLow, nHigh, nLow2, nHigh2))
        return false;
    nLow = std::min(nLow, nLow2);
    nHigh = std::max(nHigh, nHigh2);
    return true;
}
