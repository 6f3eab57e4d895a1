// Arbitrary bytes as a record-array file: the first byte picks the record family, the rest is the
// file. Loaded records go through their assignments; whatever loads must save and load again.
#include "exchange/CCollimatorItem.h"
#include "exchange/CDetectorItem.h"
#include "exchange/CDeviceStatusItem.h"
#include "exchange/CElementItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CFiltersAndTargetsItem.h"
#include "exchange/CInterfaceColorItem.h"
#include "exchange/CMeasureConditionsItem.h"
#include "exchange/CMethodItem.h"
#include "exchange/CStandardItem.h"
#include "exchange/CTaskItem.h"
#include "exchange/CTubeItem.h"
#include "exchange/CValuationItem.h"
#include "fuzz/FuzzDataFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// What the accessors of each family must give for any loaded record.
void Inspect(const CTubeItem& r) { FuzzCheck(r.GetAnode().size() <= 3); }
// Each Inspect states a bound that must hold whatever bytes the record came from. Here the element
// symbol is at most three characters, even when the stored field has no terminator.
void Inspect(const CDetectorItem& r) { FuzzCheck(r.GetElement().size() <= 3); }
void Inspect(const CFiltersAndTargetsItem& r)
{
    FuzzCheck(r.GetMaterial().size() <= 3);
    // The element number must fall in 1..99 for any loaded record, not only for well-formed ones.
    FuzzCheck(r.ElementNumber() >= 1 && r.ElementNumber() <= 99);
}
// Collimator records get no accessor check, only the save-and-reload round trip.
void Inspect(const CCollimatorItem&) {}
void Inspect(const CDeviceStatusItem& r)
{
    FuzzCheck(r.GetStatusText().size() <= 127 && r.m_nWord480 == 0);
    const auto index = r.EnvironmentIndex();
    // EnvironmentIndex may be empty; when it holds a value, that value lies in 0..2.
    FuzzCheck(!index || (*index >= 0 && *index <= 2));
}
void Inspect(const CMeasureConditionsItem&) {}
void Inspect(const CMethodItem& r)
{
    // ModeCount is bounded to 1..10 even if the stored count is out of range. The volatile reads
    // then index through both the bounded count and the raw stored m_nModeCount, so the sanitizers
    // catch any read outside the slots.
    FuzzCheck(r.ModeCount() >= 1 && r.ModeCount() <= 10);
    // Any stored count indexes a slot that exists (the sanitizers watch the reads).
    volatile std::int32_t last = r.Mode(r.ModeCount() - 1).m_nTube;
    volatile std::int32_t stored = r.Mode(r.m_nModeCount).m_nTube;
    (void)last;
    (void)stored;
}
void Inspect(const CElementItem& r)
{
    // Only NaN is refused here; infinite concentrations pass this check.
    FuzzCheck(!std::isnan(r.m_dConcentration));
    FuzzCheck(r.GetSymbol().size() <= 3 && r.GetName().size() <= 19);
}
void Inspect(const CTaskItem& r) { FuzzCheck(r.GetMethodName().size() <= 255 && r.GetSampleName().size() <= 255); }
void Inspect(const CStandardItem& r) { FuzzCheck(r.GetName().size() <= 63); }
void Inspect(const CValuationItem&) {}
void Inspect(const CInterfaceColorItem&) {}

// Writes the input as the file FuzzArray and loads it. A file that is refused ends the run
// quietly; a file that loads must pass Inspect, save, and reload to the same record count.
template <typename TypeC>
void LoadArray(const std::uint8_t* data, std::size_t size)
{
    // False when the data folder could not be made or the write failed; that input is skipped.
    if (!WriteFuzzDataFile("FuzzArray", data, size))
        return;
    CFileArray<TypeC> array;
    array.SetName("FuzzArray");
    const IoStatus status = array.Load();
    if (status != IoStatus::Ok)
        return;
    for (int i = 0; i < array.GetSize(); ++i)
        Inspect(array[i]);
    // The count is taken before Save, so the reload is compared with what was loaded.
    const int count = array.GetSize();
    FuzzCheck(array.Save() == IoStatus::Ok);
    CFileArray<TypeC> again;
    again.SetName("FuzzArray");
    FuzzCheck(again.Load() == IoStatus::Ok && again.GetSize() == count);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Empty input has no selector byte.
    if (size == 0)
        return 0;
    const std::uint8_t* file = data + 1;
    const std::size_t length = size - 1;
    // Byte 0 mod 12 picks the family. For example, 13 gives 1, the detector records; 11 and 23
    // both fall to the default, the interface colors.
    switch (data[0] % 12) {
    case 0: LoadArray<CTubeItem>(file, length); break;
    case 1: LoadArray<CDetectorItem>(file, length); break;
    case 2: LoadArray<CFiltersAndTargetsItem>(file, length); break;
    case 3: LoadArray<CCollimatorItem>(file, length); break;
    case 4: LoadArray<CDeviceStatusItem>(file, length); break;
    case 5: LoadArray<CMeasureConditionsItem>(file, length); break;
    case 6: LoadArray<CMethodItem>(file, length); break;
    case 7: LoadArray<CElementItem>(file, length); break;
    case 8: LoadArray<CTaskItem>(file, length); break;
    case 9: LoadArray<CStandardItem>(file, length); break;
    case 10: LoadArray<CValuationItem>(file, length); break;
    default: LoadArray<CInterfaceColorItem>(file, length); break;
    }
    return 0;
}
