#pragma once

#include <vector>

// The spectrum ranges a device can record: each a channel count and a gain (keV per channel).
class CSpectrumRanges {
public:
    struct Range {
        int nChannels = 2048;
        double dGain = 0.01;
    };

    CSpectrumRanges();

    int GetCount() const { return static_cast<int>(m_ranges.size()); }
    void SetRanges(std::vector<Range> ranges);
    // Index clamped to 0..count-1.
    int ChannelCount(int nIndex) const;
    double Gain(int nIndex) const;
    // The first range whose top energy exceeds E, else the last one.
    int RangeOf(double dEnergy) const;

private:
    const Range& At(int nIndex) const;

    std::vector<Range> m_ranges;
};
