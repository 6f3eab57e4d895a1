// Feeds arbitrary bytes as a shared record file to Load for two record types. Beyond "no crash, no
// leak", a load must never hold more records than the bytes after the 84-byte prefix can carry at
// the stored record size: that is what bounds the allocation for a hostile count.
#include "exchange/CConfigInfoItem.h"
#include "exchange/CFileArray.h"
#include "exchange/CKlmItem.h"
#include "platform/DataFolder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

template <typename TypeC>
void LoadAs(const char* name, const uint8_t* data, size_t size)
{
    CFileArray<TypeC> array;
    array.SetName(name);
    {
        std::ofstream out(array.GetPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const IoStatus status = array.Load();
    if (status == IoStatus::Missing || status == IoStatus::Busy)
        std::abort();  // the file is there and nobody else holds it
    if (array.GetSize() == 0)
        return;
    // Records came, so the prefix was whole: header length L, L header bytes, format, size, count.
    std::int32_t headerLength = 0;
    std::int32_t stored = 0;
    std::memcpy(&headerLength, data, 4);
    const std::int64_t prefix = 4 + static_cast<std::int64_t>(headerLength) + 12;
    if (headerLength < 1 || headerLength > 68 || static_cast<std::int64_t>(size) < prefix)
        std::abort();
    std::memcpy(&stored, data + prefix - 8, 4);
    const std::int64_t stride = stored > 0 ? stored : static_cast<std::int64_t>(sizeof(TypeC));
    if (static_cast<std::int64_t>(array.GetSize()) * stride > static_cast<std::int64_t>(size) - prefix)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = DataFolder::Ensure();
    if (!ready)
        std::abort();
    LoadAs<CConfigInfoItem>("CConfigInfoArray", data, size);
    LoadAs<CKlmItem>("CKlmFileArray", data, size);
    return 0;
}
