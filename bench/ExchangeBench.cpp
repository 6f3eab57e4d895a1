// A whole-file save and load through CFileArray against the least any safe save can do: write the
// same bytes to a temporary, fsync, rename over the file, read them back. The ratio of the two is the
// price of the locking, the header checks and the per-record assignment.
#include "exchange/CFileArray.h"
#include "exchange/CKlmItem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A record of the size of the largest shared record (the spectrum record).
struct WideItem {
    std::int32_t channels[2146] = {};
};
static_assert(sizeof(WideItem) == 8584);

std::filesystem::path BenchFolder()
{
    auto folder = std::filesystem::temp_directory_path() / ("tx-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("TELLARIX_FILES", folder.c_str(), 1);
    return folder;
}

template <typename TypeC>
void SaveLoad(benchmark::State& state, int count)
{
    BenchFolder();
    CFileArray<TypeC> out;
    out.SetName("CBenchArray");
    out.SetSize(count);
    CFileArray<TypeC> in;
    in.SetName("CBenchArray");
    for (auto _ : state) {
        if (out.Save() != IoStatus::Ok || in.Load() != IoStatus::Ok || in.GetSize() != count)
            state.SkipWithError("save or load failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(count * sizeof(TypeC)));
}

void Raw(benchmark::State& state, std::size_t bytes)
{
    const auto folder = BenchFolder();
    const auto path = folder / "raw.sav";
    const auto temporary = folder / "raw.sav.tmp";
    std::vector<char> image(84 + bytes, 1);
    std::vector<char> back(image.size());
    for (auto _ : state) {
        int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        bool ok = ::write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
        ok = ::fsync(fd) == 0 && ok;
        ::close(fd);
        ok = ::rename(temporary.c_str(), path.c_str()) == 0 && ok;
        fd = ::open(path.c_str(), O_RDONLY);
        ok = ::read(fd, back.data(), back.size()) == static_cast<ssize_t>(back.size()) && ok;
        ::close(fd);
        if (!ok)
            state.SkipWithError("raw path failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void BM_SaveLoad_10000x4(benchmark::State& state) { SaveLoad<CKlmItem>(state, 10000); }
void BM_Raw_10000x4(benchmark::State& state) { Raw(state, 10000 * sizeof(CKlmItem)); }
void BM_SaveLoad_1000x8584(benchmark::State& state) { SaveLoad<WideItem>(state, 1000); }
void BM_Raw_1000x8584(benchmark::State& state) { Raw(state, 1000 * sizeof(WideItem)); }

} // namespace

BENCHMARK(BM_SaveLoad_10000x4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Raw_10000x4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveLoad_1000x8584)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Raw_1000x8584)->Unit(benchmark::kMillisecond);
