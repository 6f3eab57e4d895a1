#pragma once

#include <cstdint>
#include <vector>

class CMaterialSpectrum;

// The channels of interest of a material's spectrum model: a 2048-byte mask, the pairs
// {element index in the material, series index} whose series it covers, and the intervals of its runs
// of set channels. A new mask object has no mask: CreateMask makes it, Merge, Count, BuildIntervals and
// the extractions need it.
class CChannelMask {
public:
    static constexpr int kChannels = 2048;

    // A run of set channels [nStart, nEnd): nEnd 0 and no values when the run reaches the last channel.
    struct Interval {
        std::int32_t nStart = 0;
        std::int32_t nEnd = 0;
        std::vector<double> values;  // three values, 0 when made
    };

    CChannelMask() = default;
    virtual ~CChannelMask() = default;

    void SetModel(CMaterialSpectrum* pModel) { m_pModel = pModel; }
    void CreateMask();  // all channels unset
    bool HasMask() const { return !m_mask.empty(); }
    // Sets or clears one channel; false without a mask or for a channel outside 0..2047.
    bool SetChannel(int nChannel, bool bSet);
    bool IsSet(int nChannel) const;

    void Add(std::int32_t a, std::int32_t b);
    const std::vector<std::int32_t>& ListA() const { return m_listA; }
    const std::vector<std::int32_t>& ListB() const { return m_listB; }

    // mask |= other's mask and the other's pairs appended; false when either has no mask.
    bool Merge(const CChannelMask& other);
    // Set channels; 0 without a mask.
    int Count() const;
    // Appends one interval per run of set channels; false without a mask.
    bool BuildIntervals();
    const std::vector<Interval>& Intervals() const { return m_intervals; }

    // Compressed: the values of the set channels in channel order, returning their count. Full: 2048
    // values with 0 at unset channels, returning 2048. 0 without a mask or values.
    int Extract(const double* pValues, double* pOut, bool bCompressed) const;
    // The same over one per-channel array of the model's series b of material entry a: kind 0 the
    // series' modelled spectrum; kind 1 its second array, which this model does not keep (0).
    int ExtractSeries(int a, int b, int kind, double* pOut, bool bCompressed) const;

private:
    std::vector<std::int32_t> m_listA;
    std::vector<std::int32_t> m_listB;
    std::vector<Interval> m_intervals;
    CMaterialSpectrum* m_pModel = nullptr;
    std::vector<std::uint8_t> m_mask;  // 2048 bytes, or empty: no mask
};
