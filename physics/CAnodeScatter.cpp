#include "physics/CAnodeScatter.h"

#include "physics/CElement.h"
#include "physics/XrayPhysics.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr int kLastAnodeZ = 92;

}  // namespace

// Only the lines of the anode's deepest excited shell (its L lines are weak beside a K series), and of
// them not the weak ones: Ka1, Ka2, Kb1 of a K anode.
CAnodeScatter::CAnodeScatter(int nAnodeZ, double dVoltage, double dScatterAngle)
{
    CElement anode;
    if (nAnodeZ < 1 || nAnodeZ > kLastAnodeZ || !std::isfinite(dScatterAngle) || !anode.Initialize(nAnodeZ))
        return;
    const auto isK = [](std::string_view name) { return !name.empty() && name[0] == 'K'; };
    bool kExcited = false;
    for (int l = 0; l < anode.LineCount(); ++l) {
        const CLine* line = anode.Line(l);
        if (isK(line->Name()) && line->Energy() > 0.0 && line->EdgeEnergy() < dVoltage)
            kExcited = true;
    }
    for (int l = 0; l < anode.LineCount(); ++l) {
        const CLine* line = anode.Line(l);
        const double e = line->Energy();
        if (!(e > 0.0) || !(line->EdgeEnergy() < dVoltage) || isK(line->Name()) != kExcited ||
            line->RelIntensity() < XrayPhysics::kWeakLineShare)
            continue;
        m_energies.push_back(e);
        m_energies.push_back(XrayPhysics::ComptonEnergy(e, dScatterAngle));
    }
}

bool CAnodeScatter::Explains(double dEnergy, double dFwhm) const
{
    return std::any_of(m_energies.begin(), m_energies.end(),
                       [&](double e) { return std::abs(e - dEnergy) <= 0.5 * dFwhm; });
}
