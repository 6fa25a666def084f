// 600,000 realistic ranges written through RangeTableWriter::AddRange into a fresh target and
// committed, against the same rows bulk-inserted into SQLite in one transaction through a
// prepared statement (SQLite's default durability: a rollback journal and full sync). Both
// start from a file that already holds the empty table, and both are timed from opening the
// file to closing it. After the benchmarks the program prints both rates, their ratio and the
// peak memory of each writer, measured in a child process of its own that reports its peak
// resident set (VmHWM, which starts afresh at exec, unlike getrusage's maximum, which keeps
// the parent's size at the fork); there the rows are generated as they are written, so that
// only the writer's memory counts.
//
//   bench_writer [--benchmark_* options]
//   bench_writer --peak-memory=ours|sqlite   (the child mode; prints nothing)
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/sqlite_reference.h"
#include "platform/files.h"
#include "source/address_value.h"
#include "source/reading_state.h"
#include "target/prepare_target.h"
#include "target/range_table.h"
#include "target/range_table_writer.h"
#include "tests/support/realistic_ranges.h"

namespace {

using velmora::AddressValue;
using velmora::testing::RealisticRange;
using velmora::testing::RealisticRanges;

constexpr std::int64_t kRows = 600000;
constexpr std::uint64_t kSeed = 600000;
constexpr double kGoalRowsPerSecond = 5e6;
constexpr double kGoalRatio = 3.0;
constexpr double kGoalPeakMiB = 64.0;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;
constexpr double kKiBPerMiB = 1024.0;

std::filesystem::path Folder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("velmora-bench-writer-" + std::to_string(getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

const std::vector<RealisticRange>& Rows() {
  static const std::vector<RealisticRange> rows = [] {
    std::vector<RealisticRange> all;
    all.reserve(kRows);
    RealisticRanges ranges(kRows, kSeed);
    for (std::int64_t i = 0; i < kRows; ++i) all.push_back(ranges.Next());
    return all;
  }();
  return rows;
}

// A fresh target made from the template, as the run makes it.
std::string FreshTarget() {
  const std::string path = (Folder() / "target.mdb").string();
  std::filesystem::remove(path);
  velmora::ReadingState state;
  state.SourceStream = std::make_unique<velmora::Stream>();
  velmora::PrepareTarget(state, path);
  return path;
}

template <typename NextRow>
void WriteOurs(const std::string& path, std::int64_t count, NextRow next) {
  velmora::RangeTableWriter writer;
  writer.OpenRangeTable(path, nullptr);
  for (std::int64_t i = 0; i < count; ++i) {
    const RealisticRange& range = next(i);
    writer.AddRange(AddressValue::FromWhole(range.start), range.country, range.local);
  }
  writer.FinishRangeTable();
  writer.CloseRangeTable();
}

// A fresh SQLite file holding the empty table of the same six columns.
std::string FreshSqlite() {
  const std::string path = (Folder() / "reference.sqlite").string();
  velmora::bench::CreateReferenceTable(path);
  return path;
}

// The same pending-row order as the writer: a row is inserted once the next start is known.
template <typename NextRow>
void WriteSqlite(const std::string& path, std::int64_t count, NextRow next) {
  velmora::bench::SqliteBulkInsert insert(path);
  RealisticRange pending;
  for (std::int64_t i = 0; i < count; ++i) {
    const RealisticRange& range = next(i);
    if (i > 0) {
      insert.Insert(AddressValue::FromWhole(pending.start),
                    velmora::range_table::EndBefore(AddressValue::FromWhole(range.start)),
                    pending.country, pending.local);
    }
    pending = range;
  }
  insert.Insert(AddressValue::FromWhole(pending.start), velmora::range_table::kLastRowEnd,
                pending.country, pending.local);
  insert.Commit();
}

const RealisticRange& Stored(std::int64_t i) { return Rows()[static_cast<std::size_t>(i)]; }

void BM_RangeTableWriter(benchmark::State& state) {
  Rows();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = FreshTarget();
    state.ResumeTiming();
    WriteOurs(path, kRows, Stored);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["file_MiB"] =
      static_cast<double>(std::filesystem::file_size(Folder() / "target.mdb")) / kBytesPerMiB;
}
BENCHMARK(BM_RangeTableWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_SqliteBulkInsert(benchmark::State& state) {
  Rows();
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = FreshSqlite();
    state.ResumeTiming();
    WriteSqlite(path, kRows, Stored);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["file_MiB"] =
      static_cast<double>(std::filesystem::file_size(Folder() / "reference.sqlite")) / kBytesPerMiB;
}
BENCHMARK(BM_SqliteBulkInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Keeps the rates for the summary while the console shows the usual table.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the median speaks for the benchmark; the spread does not.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates[run.benchmark_name()] = rate->second.value;
    }
  }
  // The rate of the first run whose name starts with prefix; 0 if none ran.
  double Rate(std::string_view prefix) const {
    for (const auto& [name, rate] : rates) {
      if (name.starts_with(prefix)) return rate;
    }
    return 0;
  }
  std::map<std::string, double> rates;
};

// The peak resident set of this process in KiB, from /proc/self/status; -1 if unknown.
long PeakResidentKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
}

// The child mode: one write of all rows, generated as they go; prints its peak in KiB.
int WriteOnce(const std::string& which) {
  RealisticRanges ranges(kRows, kSeed);
  RealisticRange current;
  auto next = [&](std::int64_t) -> const RealisticRange& {
    current = ranges.Next();
    return current;
  };
  if (which == "ours") {
    WriteOurs(FreshTarget(), kRows, next);
  } else if (which == "sqlite") {
    WriteSqlite(FreshSqlite(), kRows, next);
  } else {
    return 2;
  }
  std::printf("%ld\n", PeakResidentKiB());
  return 0;
}

// Peak resident memory of a child that writes once, in MiB; negative if the child failed.
double PeakMemoryMiB(const std::string& which) {
  const std::string command =
      "'" + velmora::platform::ProgramFolder() + "/bench_writer' --peak-memory=" + which;
  std::FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) return -1;
  long kib = -1;
  if (std::fscanf(child, "%ld", &kib) != 1) kib = -1;
  if (pclose(child) != 0) return -1;
  return kib < 0 ? -1 : static_cast<double>(kib) / kKiBPerMiB;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kChildFlag = "--peak-memory=";
  if (argc == 2 && std::string_view(argv[1]).starts_with(kChildFlag)) {
    try {
      const int code = WriteOnce(std::string(std::string_view(argv[1]).substr(kChildFlag.size())));
      std::filesystem::remove_all(Folder());
      return code;
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "bench_writer: %s\n", failure.what());
      std::filesystem::remove_all(Folder());
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());

  const double ours = reporter.Rate("BM_RangeTableWriter");
  const double sqlite = reporter.Rate("BM_SqliteBulkInsert");
  const double ours_peak = PeakMemoryMiB("ours");
  const double sqlite_peak = PeakMemoryMiB("sqlite");
  std::printf("\n%lld rows, committed once, real time\n", static_cast<long long>(kRows));
  std::printf("  ours    %12.0f rows/s  (goal >= %.0f)  %s\n", ours, kGoalRowsPerSecond,
              ours >= kGoalRowsPerSecond ? "met" : "MISSED");
  std::printf("  sqlite  %12.0f rows/s\n", sqlite);
  if (sqlite > 0) {
    std::printf("  ratio   %12.2f x       (goal >= %.1f)  %s\n", ours / sqlite, kGoalRatio,
                ours / sqlite >= kGoalRatio ? "met" : "MISSED");
  }
  std::printf("peak resident memory of one write in a child process\n");
  std::printf("  ours    %8.1f MiB  (goal < %.0f)  %s\n", ours_peak, kGoalPeakMiB,
              ours_peak >= 0 && ours_peak < kGoalPeakMiB ? "met" : "MISSED");
  std::printf("  sqlite  %8.1f MiB\n", sqlite_peak);
  return 0;
}
