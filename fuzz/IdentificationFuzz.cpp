// Arbitrary channel contents through the element identification: no crash, no hang, finite scores.
// The first byte picks the tube voltage and the energy scale, the rest are the channels as floats.
#include "engine/CMaterial.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static constexpr double kGains[] = {0.01, 0.02, 0.04, 0.0};
    CSpectrumItem item;
    item.m_dVoltage = 5.0 + (data[0] & 0x3F) * 0.75;   // 5 .. 52 kV: also one refused voltage
    item.m_dGain = kGains[(data[0] >> 6) & 3];
    item.m_dZero = 0.0;
    const size_t bytes = std::min(size - 1, sizeof item.m_fCounts);
    std::memcpy(item.m_fCounts, data + 1, bytes);

    // The resolution law's edges too: the narrowest and the widest detector a record may hold.
    CIdentificationSetup setup;
    setup.dFwhm = (data[0] & 1) ? 0.04 : 1.0;
    for (const CFoundElement& f : CMaterial::Found(CMaterial::Identify(item, setup)))
        if (!std::isfinite(f.dScore) || f.nZ < 11 || f.nZ > 92)
            std::abort();
    return 0;
}
