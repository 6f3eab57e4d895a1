#pragma once

#include "GeneratorSetup.h"

#include <vector>

// The counting chain behind the detector: a counter with a dead time per counted pulse (paralysable or not)
// and a pile-up inspector that cannot tell apart two pulses closer than its resolving time, which are then
// counted as one pulse of their summed energy. The live-time clock stops while the counter is dead, so the
// pulses counted per second of live time are the input rate.
class PulseProcessor {
public:
    explicit PulseProcessor(const GeneratorSetup& setup);

    // Pulses counted per second of real time at an input rate (photons absorbed per second).
    double OutputRate(double inputRate) const;
    // Share of the real time the counter is dead at the setup's input rate.
    double DeadFraction() const;
    double RealTimeS() const { return m_liveTimeS / (1.0 - DeadFraction()); }
    // Share of the counted pulses that carry a second photon within the resolving time (Poisson arrivals).
    double PileUpShare() const;
    // The input rate at which the counter is dead for the given share of the real time.
    static double InputRateFor(double deadFraction, double deadTimeUs, bool paralysable);

    // The pile-up pulses: the deposited energies (a histogram of every absorbed photon, bin k at k * binKeV)
    // summed pairwise, as counts per bin of the same grid up to maxKeV, for the given number of counted
    // pulses.
    std::vector<double> Sums(const std::vector<double>& deposited, double binKeV, double maxKeV,
                             double pulses) const;

private:
    double m_rate, m_liveTimeS;
    double m_deadS, m_pileUpS;
    bool m_paralysable;
};
