// The figures of a whole headless conversion, side by side in one run:
//
//   convert  velmora-convert SOURCE TARGET as a process (wall time, peak resident memory)
//   decode   loading the source and decoding every index entry, nothing written
//   write    the decoded rows, held in memory, written into a fresh target from the template
//            through RangeTableWriter and committed
//   sqlite   the same rows bulk-inserted into a fresh SQLite file in one transaction through a
//            prepared statement (SQLite's default durability), table created first
//
// Each figure is the median of --runs runs. Prints one line per figure and the verdicts.
//
//   bench_convert SOURCE.dat [--runs N]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/median.h"
#include "bench/common/sqlite_reference.h"
#include "platform/files.h"
#include "source/address_text.h"
#include "source/address_value.h"
#include "source/reading_state.h"
#include "source/source_reader.h"
#include "target/prepare_target.h"
#include "target/range_table_writer.h"

namespace {

using velmora::AddressValue;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kIndexEntrySize = 7;
constexpr std::int64_t kTopAddress = 4294967295;
constexpr char16_t kTopAddressText[] = u"255.255.255.255";
constexpr double kGoalShareOfSqlite = 0.25;
constexpr double kGoalOverParts = 1.20;
constexpr double kGoalMemoryOverSourceMiB = 64.0;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;
constexpr double kKiBPerMiB = 1024.0;
constexpr int kDefaultRuns = 5;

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
  velmora::ReadingState state;
  state.SourceStream = std::make_unique<velmora::Stream>();
  velmora::OpenSource(state, source);
  const AddressValue step = AddressValue::FromWhole(kIndexEntrySize);
  for (AddressValue cursor = state.FirstIndexOffset; cursor <= state.LastIndexOffset;
       cursor = cursor + step) {
    velmora::DecodeRange(state, cursor);
    sink(state);
  }
  state.SourceStream->Close();
}

void WriteOurs(const std::string& target, const std::vector<Range>& rows) {
  std::filesystem::remove(target);
  velmora::ReadingState state;
  state.SourceStream = std::make_unique<velmora::Stream>();
  velmora::PrepareTarget(state, target);
  velmora::RangeTableWriter writer;
  writer.OpenRangeTable(target);
  for (const Range& range : rows) {
    writer.AddRange(AddressValue::FromWhole(range.start), range.country, range.local);
  }
  writer.FinishRangeTable();
  writer.CloseRangeTable();
}

void WriteSqlite(const std::string& path, const std::vector<Range>& rows) {
  velmora::bench::CreateReferenceTable(path);
  velmora::bench::SqliteBulkInsert insert(path);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool last = i + 1 == rows.size();
    const std::int64_t end = last ? kTopAddress : rows[i + 1].start - 1;
    const std::u16string start_text = velmora::AddressText(AddressValue::FromWhole(rows[i].start));
    const std::u16string end_text =
        last ? std::u16string(kTopAddressText) : velmora::AddressText(AddressValue::FromWhole(end));
    insert.Insert(rows[i].start, start_text, end, end_text, rows[i].country, rows[i].local);
  }
  insert.Commit();
}

struct ProcessFigures {
  double seconds = 0;
  double peak_mib = 0;
  int exit_code = -1;
};

// Runs a program with its output discarded; wall time and peak resident memory (wait4).
ProcessFigures RunTimed(const std::vector<std::string>& argv) {
  const Clock::time_point started = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ProcessFigures figures;
  figures.seconds = Seconds(started);
  figures.peak_mib = static_cast<double>(usage.ru_maxrss) / kKiBPerMiB;  // ru_maxrss is in KiB
  figures.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return figures;
}

template <typename Work>
double MedianSeconds(int runs, Work work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point started = Clock::now();
    work();
    times.push_back(Seconds(started));
  }
  return velmora::bench::Median(times);
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 4 && std::strcmp(argv[2], "--runs") == 0)) {
    std::fprintf(stderr, "usage: bench_convert SOURCE.dat [--runs N]\n");
    return 2;
  }
  const std::string source = argv[1];
  const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : kDefaultRuns;
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("velmora-bench-convert-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string target = (folder / "target.mdb").string();
  const std::string reference = (folder / "reference.sqlite").string();
  const std::string converter = velmora::platform::ProgramFolder() + "/velmora-convert";

  try {
    std::vector<double> convert_times;
    double convert_peak = 0;
    for (int i = 0; i < runs; ++i) {
      std::filesystem::remove(target);
      const ProcessFigures figures = RunTimed({converter, source, target});
      if (figures.exit_code != 0) {
        throw std::runtime_error(converter + " exited with " + std::to_string(figures.exit_code));
      }
      convert_times.push_back(figures.seconds);
      convert_peak = std::max(convert_peak, figures.peak_mib);
    }
    const double convert = velmora::bench::Median(convert_times);
    const ProcessFigures check =
        RunTimed({velmora::platform::ProgramFolder() + "/velmora-check", target});

    std::size_t count = 0;
    const double decode = MedianSeconds(runs, [&] {
      count = 0;
      Decode(source, [&](velmora::ReadingState&) { ++count; });
    });
    std::vector<Range> rows;
    rows.reserve(count);
    Decode(source, [&](velmora::ReadingState& state) {
      rows.push_back({state.StartAddress.Whole(), state.CountryText, state.LocalText});
    });
    const double write = MedianSeconds(runs, [&] { WriteOurs(target, rows); });
    const double sqlite = MedianSeconds(runs, [&] { WriteSqlite(reference, rows); });

    const double source_mib =
        static_cast<double>(std::filesystem::file_size(source)) / kBytesPerMiB;
    const double target_mib =
        static_cast<double>(std::filesystem::file_size(target)) / kBytesPerMiB;
    std::printf("%zu ranges, source %.1f MiB, target %.1f MiB, median of %d runs\n", rows.size(),
                source_mib, target_mib, runs);
    std::printf("%-34s %9s %12s\n", "figure", "seconds", "ranges/s");
    const auto line = [&](const char* name, double seconds) {
      std::printf("%-34s %9.3f %12.0f\n", name, seconds,
                  static_cast<double>(rows.size()) / seconds);
    };
    line("convert (velmora-convert process)", convert);
    line("decode alone", decode);
    line("write alone (from the template)", write);
    line("sqlite bulk insert", sqlite);
    std::printf("\nconvert / sqlite          %6.3f  (goal <= %.2f)  %s\n", convert / sqlite,
                kGoalShareOfSqlite, Verdict(convert / sqlite <= kGoalShareOfSqlite));
    std::printf("convert / (decode+write)  %6.3f  (goal <= %.2f)  %s\n", convert / (decode + write),
                kGoalOverParts, Verdict(convert / (decode + write) <= kGoalOverParts));
    std::printf("peak memory of convert    %6.1f MiB (goal <= source %.1f + %.0f)  %s\n",
                convert_peak, source_mib, kGoalMemoryOverSourceMiB,
                Verdict(convert_peak <= source_mib + kGoalMemoryOverSourceMiB));
    std::printf("velmora-check of the converted target: %s\n", check.exit_code == 0 ? "passed"
                                                               : check.exit_code == 127
                                                                   ? "not built"
                                                                   : "FAILED");
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_convert: %s\n", failure.what());
    std::filesystem::remove_all(folder);
    return 1;
  }
  std::filesystem::remove_all(folder);
  return 0;
}
