// Decoding every range of a source read from a file: the generated 600,000-range source, with
// the file already loaded (the run's loop) and with the load included; and two hostile
// sources whose ranges all lead into one 16 MB text, at one offset or at a thousand offsets
// inside it. Reports ranges per second and the memory the reading costs: the growth of the
// process's anonymous (private) resident memory while the source is open and decoded, and the
// growth of its whole resident memory beyond the file's own size.
//
//   taskset -c 3 bench_decode --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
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
constexpr std::uint32_t kHostileTextBytes = 16000000;  // one text of 8,000,000 pairs
constexpr std::uint32_t kHostileRanges = 1000;
constexpr std::uint32_t kDataStart = 12;  // header, then four bytes no text may start in
constexpr std::uint8_t kModeCountryOnly = 2;
constexpr char kLead = static_cast<char>(0xD6);  // the pair D6 D0, one character
constexpr char kTrail = static_cast<char>(0xD0);

// Writes bytes to a temporary file once per process and name; returns its path.
std::string TemporarySource(const std::string& name, const std::string& bytes) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("velmora_bench_decode_" + name + ".dat");
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.string();
}

void AppendLe(std::string& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// kHostileRanges mode-2 records, each leading to the text at the offset target(i) gives and
// taking an empty local text from behind its redirect; then the text; then the index.
template <typename Target>
std::string HostileSource(Target target) {
  constexpr std::uint32_t kRecordSize = 4 + 4 + 1;  // end address, redirect, empty local
  const std::uint32_t text_at = kDataStart + kHostileRanges * kRecordSize;
  std::string bytes;
  AppendLe(bytes, 0, 8);  // header, set below
  AppendLe(bytes, 0, 4);
  for (std::uint32_t i = 0; i < kHostileRanges; ++i) {
    AppendLe(bytes, 0, 4);
    bytes.push_back(static_cast<char>(kModeCountryOnly));
    AppendLe(bytes, text_at + target(i), 3);
    bytes.push_back('\0');
  }
  for (std::uint32_t i = 0; i < kHostileTextBytes / 2; ++i) {
    bytes.push_back(kLead);
    bytes.push_back(kTrail);
  }
  bytes.push_back('\0');
  const auto index_at = static_cast<std::uint32_t>(bytes.size());
  for (std::uint32_t i = 0; i < kHostileRanges; ++i) {
    AppendLe(bytes, i << 8, 4);
    AppendLe(bytes, kDataStart + i * kRecordSize, 3);
  }
  const std::uint32_t last = index_at + (kHostileRanges - 1) * 7;
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(index_at >> (8 * i));
    bytes[static_cast<std::size_t>(4 + i)] = static_cast<char>(last >> (8 * i));
  }
  return bytes;
}

// The generator's or builder's memory goes back to the system, so that it does not hide the
// growth measured.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

const std::string& GeneratedPath() {
  static const std::string path =
      TemporarySource(std::to_string(kRanges), gensource::GenerateSource({kRanges, 1}));
  ReturnFreedMemory();
  return path;
}

// Every range leads to the start of the one text.
const std::string& RepeatedTextPath() {
  static const std::string path =
      TemporarySource("repeated_text", HostileSource([](std::uint32_t) { return 0u; }));
  ReturnFreedMemory();
  return path;
}

// Every range leads to an offset of its own inside the one text, of either parity.
const std::string& TextsInsideOneTextPath() {
  static const std::string path = TemporarySource(
      "texts_inside_one_text",
      HostileSource([](std::uint32_t i) { return i * (kHostileTextBytes / kHostileRanges - 1); }));
  ReturnFreedMemory();
  return path;
}

// A figure of /proc/self/status in bytes, or 0 where unknown.
std::int64_t StatusBytes(const char* field) {
#if defined(__linux__)
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::stoll(line.substr(prefix.size())) * 1024;
  }
#else
  static_cast<void>(field);
#endif
  return 0;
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

// Opens the source once and decodes it in every iteration.
void DecodeEveryRange(benchmark::State& bench, const std::string& path) {
  const std::int64_t resident_before = StatusBytes("VmRSS");
  const std::int64_t private_before = StatusBytes("RssAnon");
  ReadingState state;
  OpenSource(state, path);
  std::int64_t ranges = 0;
  for (auto _ : bench) ranges += DecodeAll(state);
  const std::int64_t file_bytes = state.SourceStream->Size();
  bench.counters["ranges_per_second"] =
      benchmark::Counter(static_cast<double>(ranges), benchmark::Counter::kIsRate);
  bench.counters["file_bytes"] = static_cast<double>(file_bytes);
  bench.counters["private_bytes"] = static_cast<double>(StatusBytes("RssAnon") - private_before);
  bench.counters["rss_beyond_file"] =
      static_cast<double>(StatusBytes("VmRSS") - resident_before - file_bytes);
}

void BM_DecodeEveryRange(benchmark::State& bench) { DecodeEveryRange(bench, GeneratedPath()); }
BENCHMARK(BM_DecodeEveryRange)->Unit(benchmark::kMillisecond);

void BM_LoadAndDecodeEveryRange(benchmark::State& bench) {
  const std::string& path = GeneratedPath();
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

// One iteration each: decoded text by text, these take seconds.
void BM_DecodeRepeatedText(benchmark::State& bench) { DecodeEveryRange(bench, RepeatedTextPath()); }
BENCHMARK(BM_DecodeRepeatedText)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DecodeTextsInsideOneText(benchmark::State& bench) {
  DecodeEveryRange(bench, TextsInsideOneTextPath());
}
BENCHMARK(BM_DecodeTextsInsideOneText)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
