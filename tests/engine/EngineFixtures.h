#pragma once

#include "engine/CDevice.h"

#include <vector>
#include <utility>

// A compound of (Z, atom count) pairs; the first element carries the analysed window and its condition.
inline void SetCompound(CMolecula& compound, const std::vector<std::pair<int, int>>& elements, double dLow,
                        double dHigh, int nMode = 0)
{
    compound.SetElementCount(static_cast<int>(elements.size()));
    int i = 0;
    for (auto [z, atoms] : elements) {
        compound.Element(i)->Initialize(z);
        compound.Element(i)->m_nAtomCount = atoms;
        ++i;
    }
    compound.Element(0)->m_dRangeLow = dLow;
    compound.Element(0)->m_dRangeHigh = dHigh;
    compound.Element(0)->m_nMode = nMode;
}

// Sets the sample's source for one condition and builds its grids (secondary fluorescence on).
inline void Excite(CSample& sample, double dKv, double dMicroAmp, int nFilter = 0, int nAtmosphere = 0,
                   bool bSecondary = true)
{
    sample.BuildElementList();
    sample.SetSelectSource(1);
    sample.SetAtmosphere(nAtmosphere);
    sample.SetAnodeVoltage(dKv);
    sample.SetAnodeCurrent(dMicroAmp);
    sample.SelectFilter(nFilter);
    sample.CalcLines(bSecondary);
    sample.CalcIntensities();
}

// Model line intensity of the first element of compound k.
inline double ModelIntensity(const CSample& sample, int nCompound)
{
    return sample.Element(sample.CompoundElement(nCompound)).m_dModelIntensity;
}
