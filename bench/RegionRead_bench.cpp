// Reading the eight universe regions as a tick does: one copy per region, the once-a-second look at the names.
#include <array>
#include <chrono>
#include <string>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "input/UniverseRegions.h"
#include "platform/NamedRegion.h"

namespace {

// Eight test-only regions, each with a full universe text; removed again at the end.
class BenchRegions {
public:
    BenchRegions() {
        for (int i = 0; i < tess::kUniverseCount; ++i) {
            FNames[i] = "tess_bench_" + std::to_string(getpid()) + "_u" + std::to_string(i + 1);
            tess::NamedRegion::Unlink(FNames[i]);
            FWriters[i].Create(FNames[i]);
            FWriters[i].Map();
            FWriters[i].WriteText(std::string(1024, static_cast<char>('A' + i)));
        }
    }
    ~BenchRegions() {
        for (int i = 0; i < tess::kUniverseCount; ++i) {
            FWriters[i].Close();
            tess::NamedRegion::Unlink(FNames[i]);
        }
    }
    const std::array<std::string, tess::kUniverseCount>& Names() const { return FNames; }

private:
    std::array<std::string, tess::kUniverseCount> FNames;
    std::array<tess::NamedRegion, tess::kUniverseCount> FWriters;
};

// `lookEveryRead`: the clock jumps a second per read, so every read also looks at the
// eight names (the cost once a second); otherwise only the reads.
void ReadAll(benchmark::State& state, bool lookEveryRead) {
    BenchRegions regions;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    tess::TUniverseRegions reader(regions.Names(), nullptr, [&now] { return now; });
    reader.Open();
    tess::TUniverseTexts texts;
    for (auto _ : state) {
        if (lookEveryRead) now += std::chrono::seconds(1);
        reader.ReadAll(texts);
        benchmark::DoNotOptimize(texts);
    }
    if (texts[7].size() != 1024) state.SkipWithError("the texts were not read");
}

void BM_ReadEightRegions(benchmark::State& state) { ReadAll(state, false); }
void BM_ReadEightRegionsAndLookAtTheNames(benchmark::State& state) { ReadAll(state, true); }

}  // namespace

BENCHMARK(BM_ReadEightRegions);
BENCHMARK(BM_ReadEightRegionsAndLookAtTheNames);

BENCHMARK_MAIN();
