#pragma once

// Closed channel intervals [low, high] of neighbouring lines, joined into one region.

// True when the two intervals share a channel.
bool ChannelRangesOverlap(int nLow1, int nHigh1, int nLow2, int nHigh2);
// Widens [low, high] to cover [low2, high2] when they overlap; false (unchanged) otherwise.
bool MergeChannelRange(int& nLow, int& nHigh, int nLow2, int nHigh2);
