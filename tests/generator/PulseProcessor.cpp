#include "PulseProcessor.h"

#include <algorithm>
#include <cmath>

PulseProcessor::PulseProcessor(const GeneratorSetup& setup)
    : m_rate(setup.countRate), m_liveTimeS(setup.liveTimeS), m_deadS(setup.deadTimeUs * 1e-6),
      m_pileUpS(setup.pileUpUs * 1e-6), m_paralysable(setup.paralysable)
{
}

double PulseProcessor::OutputRate(double n) const
{
    // A paralysable counter counts a pulse only after a quiet interval of its dead time, which Poisson
    // arrivals leave with probability exp(-n tau); a non-paralysable one is dead for tau after each pulse it
    // counts.
    return m_paralysable ? n * std::exp(-n * m_deadS) : n / (1.0 + n * m_deadS);
}

double PulseProcessor::DeadFraction() const
{
    return m_rate > 0.0 ? 1.0 - OutputRate(m_rate) / m_rate : 0.0;
}

double PulseProcessor::PileUpShare() const
{
    // A second photon within the resolving time after the first one; a third (share (n t)^2 / 2, below
    // 0.3 % at the rates measured) is counted as a pair.
    return 1.0 - std::exp(-m_rate * m_pileUpS);
}

double PulseProcessor::InputRateFor(double deadFraction, double deadTimeUs, bool paralysable)
{
    const double tau = deadTimeUs * 1e-6;
    return paralysable ? -std::log(1.0 - deadFraction) / tau : deadFraction / (1.0 - deadFraction) / tau;
}

std::vector<double> PulseProcessor::Sums(const std::vector<double>& deposited, double binKeV, double maxKeV,
                                         double pulses) const
{
    const int n = static_cast<int>(deposited.size());
    const int top = std::min(2 * (n - 1), static_cast<int>(maxKeV / binKeV));
    std::vector<double> sums(static_cast<size_t>(std::max(top + 1, 0)), 0.0);
    double total = 0.0;
    for (double d : deposited)
        total += d;
    const double share = PileUpShare();
    if (!(total > 0.0) || !(share > 0.0))
        return sums;
    // The pulses' energies are drawn independently from the deposited spectrum: bins i and j sum into i + j.
    const double scale = pulses * share / (total * total);
    for (int k = 1; k <= top; ++k) {
        double sum = 0.0;
        for (int i = std::max(0, k - n + 1); 2 * i <= k; ++i)
            sum += (2 * i == k ? 1.0 : 2.0) * deposited[i] * deposited[k - i];
        sums[k] = sum * scale;
    }
    return sums;
}
