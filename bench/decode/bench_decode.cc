// Decoding every range of a generated 600,000-range source, with the file already loaded
// (the run's loop) and with the load included. Reports ranges per second and how much the
// resident memory grew beyond the file's own size while the source was open and decoded.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "source/source_reader.h"
#include "tools/gensource/generator.h"

#if defined(__linux__)
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmora {
namespace {

constexpr std::int64_t kRanges = 600000;

// The generated source, written once per process to a temporary file.
const std::string& SourcePath() {
  static const std::string path = [] {
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("velmora_bench_decode_" + std::to_string(kRanges) + ".dat");
    const std::string bytes = gensource::GenerateSource({kRanges, 1});
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }();
#if defined(__GLIBC__)
  // The generator's memory goes back to the system, so that it does not hide the growth
  // measured below.
  malloc_trim(0);
#endif
  return path;
}

// Resident bytes of this process, or 0 where unknown.
std::int64_t ResidentBytes() {
#if defined(__linux__)
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
#else
  return 0;
#endif
}

std::int64_t DecodeAll(ReadingState& state) {
  std::int64_t ranges = 0;
  const AddressValue step = AddressValue::FromWhole(kIndexEntrySize);
  for (AddressValue cursor = state.FirstIndexOffset; cursor <= state.LastIndexOffset;
       cursor = cursor + step) {
    DecodeRange(state, cursor);
    ++ranges;
  }
  benchmark::DoNotOptimize(state.CountryText.data());
  benchmark::DoNotOptimize(state.LocalText.data());
  return ranges;
}

void BM_DecodeEveryRange(benchmark::State& bench) {
  const std::string& path = SourcePath();
  const std::int64_t before = ResidentBytes();
  ReadingState state;
  OpenSource(state, path);
  std::int64_t ranges = 0;
  for (auto _ : bench) ranges += DecodeAll(state);
  const std::int64_t growth = ResidentBytes() - before;
  bench.counters["ranges_per_second"] =
      benchmark::Counter(static_cast<double>(ranges), benchmark::Counter::kIsRate);
  bench.counters["file_bytes"] = static_cast<double>(state.SourceStream->Size());
  bench.counters["rss_beyond_file"] = static_cast<double>(growth - state.SourceStream->Size());
}
BENCHMARK(BM_DecodeEveryRange)->Unit(benchmark::kMillisecond);

void BM_LoadAndDecodeEveryRange(benchmark::State& bench) {
  const std::string& path = SourcePath();
  std::int64_t ranges = 0;
  for (auto _ : bench) {
    ReadingState state;
    OpenSource(state, path);
    ranges += DecodeAll(state);
  }
  bench.counters["ranges_per_second"] =
      benchmark::Counter(static_cast<double>(ranges), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadAndDecodeEveryRange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
