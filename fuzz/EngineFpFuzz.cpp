// Feeds arbitrary element records and spectrum records, as the shell would leave them in the data
// folder, through the concentration request (spectrum intensities, compounds, fundamental parameters,
// saved element list) and the model-spectrum request. Beyond "no crash, no hang": no concentration,
// saved value or model channel may be NaN or infinite.
//
// Input: byte 0 = number of element records (mod 16), then the element records (224 bytes each,
// zero-padded when the input is short), then the spectrum records (8584 bytes each, at most three,
// the last one zero-padded).
#include "engine/CDevice.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "physics/CSpectrumItem.h"
#include "platform/DataFolder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

template <typename TypeC>
void Store(const char* name, const uint8_t* data, size_t size, int count)
{
    CFileArray<TypeC> file;
    file.SetName(name);
    file.SetSize(count);
    for (int i = 0; i < count; ++i) {
        const size_t offset = static_cast<size_t>(i) * sizeof(TypeC);
        // Raw record bytes: the record is a file format, any byte pattern is a possible record.
        auto* bytes = reinterpret_cast<uint8_t*>(&file[i]);
        std::memset(bytes, 0, sizeof(TypeC));
        if (offset < size)
            std::memcpy(bytes, data + offset, std::min(sizeof(TypeC), size - offset));
    }
    file.Save();
}

void Check(double v)
{
    if (!std::isfinite(v))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = DataFolder::Ensure();
    if (!ready || size < 1)
        return 0;
    const int elements = data[0] % 16;
    const size_t elementBytes = static_cast<size_t>(elements) * sizeof(CElementItem);
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    Store<CElementItem>("CElementArray", rest, restSize, elements);
    const size_t spectrumSize = restSize > elementBytes ? restSize - elementBytes : 0;
    const int modes = std::min<int>(3, static_cast<int>((spectrumSize + sizeof(CSpectrumItem) - 1) / sizeof(CSpectrumItem)));
    Store<CSpectrumItem>("CMultiSpectrumFileArray", rest + std::min(elementBytes, restSize), spectrumSize, modes);

    {
        CDevice device{CDeviceParams{}};
        if (!IsLoaded(device.m_spectrum.LoadSpectrum("")))
            return 0;
        device.SetConditionsFromSpectrum();
        device.m_sample.LoadElementList("");
        device.m_spectrum.CalcIntensities(device.m_sample.m_entries, true, 0);
        device.m_sample.SetMoleculesFromElementList();
        device.CalcConcFP();
        for (int k = 0; k < device.m_sample.GetMoleculaCount(); ++k) {
            const CMolecula& compound = device.m_sample.Molecula(k);
            Check(compound.m_dConcentration);
            for (int e = 0; e < compound.GetElementCount(); ++e)
                Check(compound.Element(e)->Concentration());
        }
        device.m_sample.UpdateElementList();
        device.m_sample.SaveElementList("", 1);
        CFileArray<CElementItem> saved;
        saved.SetName("CElementArray");
        saved.Load();
        for (int i = 0; i < saved.GetSize(); ++i) {
            const CElementItem& r = saved[i];
            for (double v : {r.m_dResult, r.m_dIntensity, r.m_dConcentration, r.m_dError})
                Check(v);
        }

        device.CalcSpectrumModel();
        for (int m = 0; m < device.m_spectrum.GetModeCount(); ++m)
            for (double v : device.m_spectrum.Item(m).m_channels)
                Check(v);
    }
    return 0;
}
