#pragma once

#include <span>
#include <vector>

// What a peak-area kind takes from one window of a spectrum, written as a weight per channel: the area
// is the weighted sum of the channel values. Every kind in use is linear in the counts, so the same
// weights give the measured area from the spectrum and each element's share of it from that element's
// model spectrum, and the model is taken exactly as the measurement is.
class CChannelWindow {
public:
    CChannelWindow() = default;
    // Channels l..r-1 summed ("Общая").
    static CChannelWindow Gross(int nLeft, int nRight);
    // The sum less the straight line between edge channels l and r over the r-l channels ("Чистая").
    static CChannelWindow Net(int nLeft, int nRight);
    // The area of the line profile fitted over l..r-1 with a straight background (columns 1, i,
    // profile[l+i]): the profile's sum times its least-squares coefficient ("Гаусс"). A fit that cannot
    // be solved, or fewer than three channels, measures as Net.
    static CChannelWindow Fitted(int nLeft, int nRight, std::span<const double> profile);

    // Weighted sum over the channels the window covers; channels beyond the values count 0.
    double Apply(std::span<const double> values) const;
    bool IsEmpty() const { return m_weights.empty(); }
    int First() const { return m_nFirst; }
    const std::vector<double>& Weights() const { return m_weights; }

private:
    int m_nFirst = 0;
    std::vector<double> m_weights;
};
