// Listing a 10000-spectrum archive (about 86 MB) beside a raw sequential read of the same file.
#include "exchange/CFileArchive.h"
#include "physics/CSpectrumItem.h"
#include "platform/DataFolder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kImages = 10000;

// One spectrum image repeated under 10000 titles, written straight as bytes.
const std::filesystem::path& SpectrumArchive()
{
    static const std::filesystem::path path = [] {
        const auto folder = std::filesystem::temp_directory_path() / ("tx-bench-archive-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("TELLARIX_FILES", folder.c_str(), 1);
        CFileArray<CSpectrumItem> image;
        image.SetSize(1);
        image[0].m_fCounts[100] = 1.0f;
        std::FILE* out = std::fopen(DataFolder::FileFor("CSpectrumArchive").c_str(), "wb");
        const std::int32_t prefix[] = {68};
        const std::int32_t block[] = {1004003, static_cast<std::int32_t>(sizeof(CSpectrumItem)), 1};
        for (int i = 0; i < kImages; ++i) {
            image.SetTitle("spectrum " + std::to_string(i));
            std::fwrite(prefix, sizeof prefix, 1, out);
            std::fwrite(&image.Header(), sizeof(CFileArrayHeader), 1, out);
            std::fwrite(block, sizeof block, 1, out);
            std::fwrite(&image[0], sizeof(CSpectrumItem), 1, out);
        }
        std::fclose(out);
        return DataFolder::FileFor("CSpectrumArchive");
    }();
    return path;
}

void BM_ListSpectrumArchive(benchmark::State& state)
{
    SpectrumArchive();
    CFileArchive<CSpectrumItem> archive;
    archive.SetName("CSpectrumArchive");
    for (auto _ : state) {
        std::vector<CArchiveKey> keys;
        archive.GetEntries(keys, 0, 0, "", "");
        if (keys.size() != kImages)
            state.SkipWithError("listing incomplete");
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_ListSpectrumArchive)->Unit(benchmark::kMillisecond);

void BM_RawSequentialRead(benchmark::State& state)
{
    const auto& path = SpectrumArchive();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        std::size_t total = 0;
        for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
            total += static_cast<std::size_t>(got);
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_RawSequentialRead)->Unit(benchmark::kMillisecond);

void BM_FindLastSpectrum(benchmark::State& state)
{
    SpectrumArchive();
    CFileArchive<CSpectrumItem> archive;
    archive.SetName("CSpectrumArchive");
    CFileArray<CSpectrumItem> image;
    for (auto _ : state)
        benchmark::DoNotOptimize(archive.Load("spectrum 9999", image));
}
BENCHMARK(BM_FindLastSpectrum)->Unit(benchmark::kMillisecond);

} // namespace
