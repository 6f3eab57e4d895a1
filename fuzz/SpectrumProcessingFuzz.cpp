// Arbitrary record bytes through every processing operation of the spectrum record:
// no crash, no hang, and no non-finite value ever written into the channels.
#include "physics/CSpectrumItem.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void RequireFinite(const CSpectrumItem& item)
{
    for (float v : item.m_fCounts)
        if (!std::isfinite(v))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CSpectrumItem item;
    std::memcpy(static_cast<CSpectrumData*>(&item), data, std::min(size, sizeof(CSpectrumData)));
    // Inputs longer than a record choose the widths and the pile-up time.
    int width = 20;
    double tau = 1e-6;
    if (size >= sizeof(CSpectrumData) + 12) {
        std::memcpy(&width, data + sizeof(CSpectrumData), sizeof width);
        std::memcpy(&tau, data + sizeof(CSpectrumData) + 4, sizeof tau);
        width = width % 4096;
    }
    const CSpectrumItem original = item;

    CSpectrumItem work = original;
    work.RemoveEscapePeaks();
    RequireFinite(work);
    work.RemoveSumPeaks(tau);
    RequireFinite(work);
    work.Background(width, 2.0);
    RequireFinite(work);
    work = original;
    work.DigitalFilter();
    RequireFinite(work);
    work = original;
    work.FilterNet(width);
    RequireFinite(work);
    work = original;
    work.SmoothWindow(width);
    work.ClearOutside(width, width * 3);
    RequireFinite(work);
    const auto gost = original.ResolutionGost();
    if (!std::isfinite(gost.dFwhm))
        std::abort();
    (void)original.Channel(tau);
    return 0;
}
