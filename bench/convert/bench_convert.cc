// The figures of a whole headless conversion, measured side by side in one run, each in a
// process of its own, in interleaved rounds, so that a busy machine slows all alike:
//
//   convert  velmora-convert SOURCE TARGET (wall time, peak resident memory)
//   plain    the same program beside a template whose IPTABLE has no index
//   dd       writing as many bytes as the target holds with dd conv=fsync, on the same disk
//   sqlite   the same rows bulk-inserted into a fresh SQLite file with an index on
//            StartIPNum, in one transaction through a prepared statement (SQLite's default
//            durability), timed from opening the file to the commit, the decoding left out
//
// then decoding alone, in this process, and velmora-lookup on the converted target: 10,000
// random addresses in one call, less a call with one address (the opening), and the same in
// the source. Each figure is the median of --runs rounds, with the fastest and the slowest;
// the verdicts follow.
//
//   bench_convert SOURCE.dat [--runs N]
//   bench_convert --scale SOURCE.dat... [--runs N]   per source: time per range, peak memory
//   bench_convert --sqlite SOURCE.dat OUT.sqlite     (a round's SQLite process; prints seconds)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/median.h"
#include "bench/common/process.h"
#include "bench/common/sqlite_reference.h"
#include "jet/table_definition.h"
#include "jet/template_builder.h"
#include "platform/files.h"
#include "source/address_value.h"
#include "source/reading_state.h"
#include "source/source_reader.h"
#include "target/prepare_target.h"
#include "target/range_table.h"

namespace {

using velmora::AddressValue;
using velmora::bench::ProcessFigures;
using velmora::bench::RunChecked;
using velmora::bench::RunTimed;
using velmora::bench::Spread;
using velmora::bench::SpreadOf;
using Clock = std::chrono::steady_clock;
namespace range_table = velmora::range_table;

constexpr std::int64_t kIndexEntrySize = 7;
constexpr double kGoalOverDd = 2.0;
constexpr double kGoalShareOfSqlite = 0.25;
constexpr double kGoalIndexOverNone = 1.25;
constexpr double kGoalPeakMiB = 32.0;
constexpr double kGoalLookupSeconds = 0.2;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;
constexpr double kNanosecondsPerSecond = 1e9;
constexpr int kDefaultRuns = 5;
constexpr int kLookups = 10000;
// A fixed seed makes every run of the benchmark look up the same addresses, so figures of
// different runs can be compared.
constexpr std::uint64_t kLookupSeed = 20261219;

// One decoded row held in memory. It has no end address: WriteSqlite derives the end from the next
// row's start, so rows must stay in ascending order without gaps.
struct Range {
  std::int64_t start;
  std::u16string country;
  std::u16string local;
};

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Decodes every index entry as the run does; each range goes to sink.
void Decode(const std::string& source, const std::function<void(velmora::ReadingState&)>& sink) {
  // Each call builds its own state and opens the source again, so a timed Decode includes the
  // opening as well as the entries.
  velmora::ReadingState state;
  state.SourceStream = std::make_unique<velmora::Stream>();
  velmora::OpenSource(state, source);
  const AddressValue step = AddressValue::FromWhole(kIndexEntrySize);
  // The last offset is itself an entry, hence the inclusive test. With a first offset of 100 and a
  // last of 114, the cursor takes 100, 107 and 114: three ranges.
  for (AddressValue cursor = state.FirstIndexOffset; cursor <= state.LastIndexOffset;
       cursor = cursor + step) {
    velmora::DecodeRange(state, cursor);
    // The sink is handed the one state that the next DecodeRange fills again, so it must copy
    // whatever it wants to keep.
    sink(state);
  }
  state.SourceStream->Close();
}

// The seconds SQLite takes for the rows, from opening a fresh file to the commit.
double WriteSqlite(const std::string& path, const std::vector<Range>& rows) {
  const Clock::time_point started = Clock::now();
  velmora::bench::CreateReferenceTable(path);
  velmora::bench::SqliteBulkInsert insert(path);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const range_table::RowEnd end =
        i + 1 == rows.size() ? range_table::kLastRowEnd
                             : range_table::EndBefore(AddressValue::FromWhole(rows[i + 1].start));
    insert.Insert(AddressValue::FromWhole(rows[i].start), end, rows[i].country, rows[i].local);
  }
  insert.Commit();
  return Seconds(started);
}

// The template with IPTABLE's index taken out of its definition (its empty leaf stays,
// unused), written to path: what the conversion wrote before it had one.
void WriteTemplateWithoutIndex(const std::string& path) {
  std::vector<std::uint8_t> bytes = jet::BuildTemplate(velmora::range_table::Shape());
  std::uint8_t* tdef = bytes.data() + jet::template_plan::kUserTableTdef * jet::format::kPageSize;
  jet::TableDefinition table = jet::TableDefinition::DecodeFrom(tdef, jet::format::kPageSize);
  table.real_indexes.clear();
  table.logical_indexes.clear();
  const jet::Bytes page = table.EncodePage();
  std::copy(page.begin(), page.end(), tdef);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

std::string Program(const std::string& name) {
  return velmora::platform::ProgramFolder() + "/" + name;
}

std::int64_t RangesIn(const std::string& source) {
  velmora::ReadingState state;
  velmora::OpenSource(state, source);
  const std::int64_t ranges = velmora::RangeCount(state);
  state.SourceStream->Close();
  return ranges;
}

// The round's SQLite process: decodes, then inserts, and prints the insert's seconds.
int SqliteRound(const std::string& source, const std::string& out) {
  std::vector<Range> rows;
  Decode(source, [&](velmora::ReadingState& state) {
    rows.push_back({state.StartAddress.Whole(), state.CountryText, state.LocalText});
  });
  std::printf("%.6f\n", WriteSqlite(out, rows));
  return 0;
}

// Per source: the conversion's time per range and its peak memory.
int Scale(const std::vector<std::string>& sources, int runs, const std::filesystem::path& folder) {
  const std::string target = (folder / "target.mdb").string();
  std::printf("%12s %10s %12s %12s %10s\n", "ranges", "source MiB", "seconds", "ns per range",
              "peak MiB");
  for (const std::string& source : sources) {
    const std::int64_t ranges = RangesIn(source);
    std::vector<double> times;
    double peak = 0;
    for (int i = 0; i < runs; ++i) {
      std::filesystem::remove(target);
      const ProcessFigures figures = RunChecked({Program("velmora-convert"), source, target});
      times.push_back(figures.seconds);
      peak = std::max(peak, figures.peak_mib);
    }
    const Spread time = SpreadOf(times);
    std::printf("%12lld %10.1f %12.3f %12.1f %10.1f   (%.3f-%.3f s)\n",
                static_cast<long long>(ranges),
                static_cast<double>(std::filesystem::file_size(source)) / kBytesPerMiB, time.median,
                time.median * kNanosecondsPerSecond / static_cast<double>(ranges), peak, time.least,
                time.most);
    std::fflush(stdout);
  }
  std::filesystem::remove(target);
  return 0;
}

int SideBySide(const std::string& source, int runs, const std::filesystem::path& folder) {
  const std::string target = (folder / "target.mdb").string();
  const std::string dd_file = (folder / "dd.out").string();
  const std::string sqlite_file = (folder / "reference.sqlite").string();
  const std::string sqlite_out = (folder / "sqlite.txt").string();
  const std::string converter = Program("velmora-convert");

  // The same program beside a template without the index.
  const std::filesystem::path plain_folder = folder / "without-index";
  std::filesystem::create_directories(plain_folder);
  const std::string plain_converter = (plain_folder / "velmora-convert").string();
  std::filesystem::copy_file(converter, plain_converter);
  WriteTemplateWithoutIndex((plain_folder / velmora::kTemplateFileName).string());
  const std::string plain_target = (folder / "plain.mdb").string();

  std::filesystem::remove(target);
  RunChecked({converter, source, target});  // warms the caches; its size is dd's
  const std::uintmax_t target_bytes = std::filesystem::file_size(target);

  std::vector<double> convert, plain, dd, sqlite;
  double peak = 0;
  const std::vector<std::function<void()>> steps = {
      [&] {
        std::filesystem::remove(target);
        const ProcessFigures figures = RunChecked({converter, source, target});
        convert.push_back(figures.seconds);
        peak = std::max(peak, figures.peak_mib);
      },
      [&] {
        std::filesystem::remove(dd_file);
        dd.push_back(
            RunChecked({"dd", "if=/dev/zero", "of=" + dd_file, "bs=1M",
                        "count=" + std::to_string(target_bytes), "iflag=count_bytes", "conv=fsync"})
                .seconds);
      },
      [&] {
        const ProcessFigures figures =
            RunChecked({Program("bench_convert"), "--sqlite", source, sqlite_file}, sqlite_out);
        sqlite.push_back(std::stod(figures.out));
      },
      [&] {
        std::filesystem::remove(plain_target);
        plain.push_back(RunChecked({plain_converter, source, plain_target}).seconds);
      },
  };
  // Each round takes the steps in another order, so that none always follows the same one.
  for (int i = 0; i < runs; ++i) {
    for (std::size_t k = 0; k < steps.size(); ++k) steps[(k + i) % steps.size()]();
  }
  std::filesystem::remove(dd_file);
  std::filesystem::remove(plain_target);
  const ProcessFigures check = RunTimed({Program("velmora-check"), target});

  std::size_t count = 0;
  std::vector<double> decode_times;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point started = Clock::now();
    count = 0;
    Decode(source, [&](velmora::ReadingState&) { ++count; });
    decode_times.push_back(Seconds(started));
  }

  // Lookups of random addresses in one call, less a call with one (the opening).
  std::mt19937_64 random(kLookupSeed);
  std::vector<std::string> addresses;
  for (int i = 0; i < kLookups; ++i) {
    addresses.push_back(std::to_string(
        random() % (static_cast<std::uint64_t>(range_table::kTopAddress.Whole()) + 1)));
  }
  const auto lookup_seconds = [&](const std::string& database, std::size_t looked_up) {
    std::vector<std::string> call = {Program("velmora-lookup"), database};
    call.insert(call.end(), addresses.begin(), addresses.begin() + static_cast<long>(looked_up));
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(RunChecked(call).seconds);
    return velmora::bench::Median(times);
  };
  const double lookup_open = lookup_seconds(target, 1);
  const double lookup_all = lookup_seconds(target, addresses.size()) - lookup_open;
  const double lookup_source_open = lookup_seconds(source, 1);
  const double lookup_source = lookup_seconds(source, addresses.size()) - lookup_source_open;

  const Spread c = SpreadOf(convert);
  const Spread p = SpreadOf(plain);
  const Spread d = SpreadOf(dd);
  const Spread s = SpreadOf(sqlite);
  const Spread decode = SpreadOf(decode_times);
  std::printf("%zu ranges, source %.1f MiB, target %.1f MiB, %d interleaved rounds\n", count,
              static_cast<double>(std::filesystem::file_size(source)) / kBytesPerMiB,
              static_cast<double>(target_bytes) / kBytesPerMiB, runs);
  std::printf("%-40s %9s %17s %12s\n", "figure", "median s", "fastest-slowest", "ranges/s");
  const auto line = [&](const char* name, const Spread& figure) {
    std::printf("%-40s %9.3f %8.3f-%-8.3f %12.0f\n", name, figure.median, figure.least, figure.most,
                static_cast<double>(count) / figure.median);
  };
  line("convert (velmora-convert process)", c);
  line("convert, template without index", p);
  line("dd conv=fsync of the target's bytes", d);
  line("sqlite bulk insert, index on StartIPNum", s);
  line("decode alone", decode);
  std::printf("\nconvert / dd             %6.3f  (goal <= %.2f)  %s\n", c.median / d.median,
              kGoalOverDd, Verdict(c.median / d.median <= kGoalOverDd));
  std::printf("convert / sqlite         %6.3f  (goal <= %.2f)  %s\n", c.median / s.median,
              kGoalShareOfSqlite, Verdict(c.median / s.median <= kGoalShareOfSqlite));
  std::printf("convert / without index  %6.3f  (goal <= %.2f)  %s\n", c.median / p.median,
              kGoalIndexOverNone, Verdict(c.median / p.median <= kGoalIndexOverNone));
  std::printf("peak memory of convert   %6.1f MiB (goal <= %.0f)  %s\n", peak, kGoalPeakMiB,
              Verdict(peak <= kGoalPeakMiB));
  std::printf("%d lookups in the .mdb  %6.3f s after opening (%.3f s) (goal < %.1f s)  %s\n",
              kLookups, lookup_all, lookup_open, kGoalLookupSeconds,
              Verdict(lookup_all < kGoalLookupSeconds));
  std::printf("%d lookups in the .dat  %6.3f s after opening (%.3f s)\n", kLookups, lookup_source,
              lookup_source_open);
  std::printf("velmora-check of the converted target: %s\n", check.exit_code == 0     ? "passed"
                                                             : check.exit_code == 127 ? "not built"
                                                                                      : "FAILED");
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: bench_convert SOURCE.dat [--runs N]\n"
               "       bench_convert --scale SOURCE.dat... [--runs N]\n"
               "       bench_convert --sqlite SOURCE.dat OUT.sqlite\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--sqlite") {
    try {
      return SqliteRound(args[1], args[2]);
    } catch (const std::exception& failure) {
      std::fprintf(stderr, "bench_convert: %s\n", failure.what());
      return 1;
    }
  }
  int runs = kDefaultRuns;
  const auto runs_at = std::find(args.begin(), args.end(), "--runs");
  if (runs_at != args.end()) {
    if (runs_at + 1 == args.end()) return Usage();
    runs = std::max(1, std::atoi((runs_at + 1)->c_str()));
    args.erase(runs_at, runs_at + 2);
  }
  const bool scale = !args.empty() && args[0] == "--scale";
  if (scale) args.erase(args.begin());
  if (args.empty() || (!scale && args.size() != 1)) return Usage();

  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("velmora-bench-convert-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  int code = 1;
  try {
    code = scale ? Scale(args, runs, folder) : SideBySide(args[0], runs, folder);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_convert: %s\n", failure.what());
  }
  std::filesystem::remove_all(folder);
  return code;
}
