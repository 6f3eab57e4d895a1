// Arbitrary bytes as an archive file: listing, lookups and FindAll must not crash, hang or leak,
// and must never allocate beyond what the file can hold.
#include "exchange/CFileArchive.h"
#include "exchange/CFileMatrixArchive.h"
#include "exchange/CKlmItem.h"
#include "exchange/CRegrCoeffItem.h"
#include "platform/DataFolder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

void WriteArchive(const char* name, const uint8_t* data, size_t size)
{
    std::FILE* out = std::fopen(DataFolder::FileFor(name).c_str(), "wb");
    if (!out)
        return;
    if (size)
        std::fwrite(data, 1, size, out);
    std::fclose(out);
}

template <typename ArchiveT, typename ImageT>
void Exercise(const char* name, const uint8_t* data, size_t size)
{
    WriteArchive(name, data, size);
    ArchiveT archive;
    archive.SetName(name);
    std::vector<CArchiveKey> keys;
    archive.GetEntries(keys, 0, 0, "", "");
    std::vector<CArchiveKey> filtered;
    archive.GetEntries(filtered, 1, 0x7fffffff, "*", "?*");
    std::vector<ImageT> images;
    archive.FindAll(keys, images);
    ImageT image;
    if (!keys.empty()) {
        // Whatever the listing shows loads, and a load by title gives the first of the title listed.
        if (archive.Find(keys.back(), image, true, true) != ArchiveStatus::Ok)
            std::abort();
        if (archive.Exists(keys.front().m_strTitle, keys.front().m_strGroup) != ArchiveStatus::Ok)
            std::abort();
        const CArchiveKey& first = keys.front();
        if (archive.Load(first.m_strTitle, image) != ArchiveStatus::Ok || image.GetTime() != first.m_nTime
            || !ArchiveT::IsSameName(image.GetGroup(), first.m_strGroup))
            std::abort();
        // Each key gets its image (of keys alike in title and time, the first one).
        for (std::size_t k = 0; k < images.size(); ++k) {
            bool repeated = false;
            for (std::size_t j = 0; j < k && !repeated; ++j)
                repeated = ArchiveT::IsSameName(keys[j].m_strTitle, keys[k].m_strTitle) && keys[j].m_nTime == keys[k].m_nTime;
            if (!repeated
                && (!ArchiveT::IsSameName(images[k].GetTitle(), keys[k].m_strTitle) || images[k].GetTime() != keys[k].m_nTime))
                std::abort();
        }
    }
    archive.Load("none", image);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = DataFolder::Ensure();
    if (!ready)
        return 0;
    Exercise<CFileArchive<CKlmItem>, CFileArray<CKlmItem>>("CFuzzArchive", data, size);
    Exercise<CFileMatrixArchive<CRegrCoeffItem>, CFileMatrix<CRegrCoeffItem>>("CFuzzMatrixArchive", data, size);
    return 0;
}
