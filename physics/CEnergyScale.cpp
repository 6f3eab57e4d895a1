#include "physics/CEnergyScale.h"

#include <algorithm>
#include <cmath>

bool CEnergyScale::Reaches(double dEnergy) const
{
    return dGain != 0.0 && (dQuad == 0.0 || !(dGain * dGain + 4.0 * dQuad * (dEnergy - dZero) < 0.0));
}

double CEnergyScale::ChannelOf(double dEnergy) const
{
    if (!Reaches(dEnergy))
        return 0.0;
    if (dQuad == 0.0)
        return (dEnergy - dZero) / dGain;
    const double d = dGain * dGain + 4.0 * dQuad * (dEnergy - dZero);
    // (sqrt d - gain) / (2 quad) rewritten without the cancellation of a small quad against the gain.
    if (dGain > 0.0)
        return 2.0 * (dEnergy - dZero) / (std::sqrt(d) + dGain);
    return (std::sqrt(d) - dGain) / (2.0 * dQuad);
}

int CEnergyScale::Channel(double dEnergy) const
{
    const double x = ChannelOf(dEnergy);
    if (!std::isfinite(x))
        return 0;
    // A tiny gain sends x far outside int; bound it before truncating.
    return static_cast<int>(std::clamp(x + 0.5, -1e9, 1e9));
}

bool CEnergyScale::HoldsWindow(double dLow, double dHigh, int nChannels) const
{
    return Reaches(dLow) && Reaches(dHigh) && ChannelOf(dLow) >= -0.5 && Channel(dHigh) <= nChannels - 1;
}
