// The figures of a whole headless conversion, side by side in one run:
//
//   convert  velmora-convert SOURCE TARGET as a process (wall time, peak resident memory)
//   decode   loading the source and decoding every index entry, nothing written
//   write    the decoded rows, held in memory, written into a fresh target from the template
//            through RangeTableWriter and committed
//   sqlite   the same rows bulk-inserted into a fresh SQLite file in one transaction through a
//            prepared statement (SQLite's default durability), table created first
//
//   index    the same conversion and writing from a template whose IPTABLE has no index,
//            the two run in turns, so that a busy machine slows both alike
//   lookup   velmora-lookup on the converted target: 10,000 random addresses in one call,
//            less a call with one address (the opening), and the same in the source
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
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/common/median.h"
#include "bench/common/sqlite_reference.h"
#include "jet/table_definition.h"
#include "jet/template_builder.h"
#include "platform/files.h"
#include "source/address_text.h"
#include "source/address_value.h"
#include "source/reading_state.h"
#include "source/source_reader.h"
#include "target/prepare_target.h"
#include "target/range_table.h"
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
constexpr double kGoalIndexOverNone = 1.25;
constexpr double kGoalConvertSeconds = 0.25;
constexpr double kGoalLookupSeconds = 0.2;
constexpr int kLookups = 10000;
constexpr std::uint64_t kLookupSeed = 20261219;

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

void WriteOurs(const std::string& target, const std::vector<Range>& rows,
               const std::string& template_path = velmora::TemplatePath()) {
  std::filesystem::remove(target);
  velmora::ReadingState state;
  state.SourceStream = std::make_unique<velmora::Stream>();
  velmora::PrepareTarget(state, target, template_path);
  velmora::RangeTableWriter writer;
  writer.OpenRangeTable(target, nullptr);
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
    // The same program beside a template without the index.
    const std::filesystem::path plain_folder = folder / "without-index";
    std::filesystem::create_directories(plain_folder);
    const std::string plain_converter = (plain_folder / "velmora-convert").string();
    std::filesystem::copy_file(converter, plain_converter);
    const std::string plain_template = (plain_folder / velmora::kTemplateFileName).string();
    WriteTemplateWithoutIndex(plain_template);
    const std::string plain_target = (folder / "plain.mdb").string();

    std::vector<double> convert_times;
    std::vector<double> plain_times;
    double convert_peak = 0;
    for (int i = 0; i < runs; ++i) {
      for (const bool indexed : {true, false}) {
        const std::string& out = indexed ? target : plain_target;
        const std::string& program = indexed ? converter : plain_converter;
        std::filesystem::remove(out);
        const ProcessFigures figures = RunTimed({program, source, out});
        if (figures.exit_code != 0) {
          throw std::runtime_error(program + " exited with " + std::to_string(figures.exit_code));
        }
        (indexed ? convert_times : plain_times).push_back(figures.seconds);
        if (indexed) convert_peak = std::max(convert_peak, figures.peak_mib);
      }
    }
    const double convert = velmora::bench::Median(convert_times);
    const double convert_plain = velmora::bench::Median(plain_times);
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
    std::vector<double> write_times;
    std::vector<double> write_plain_times;
    for (int i = 0; i < runs; ++i) {
      write_times.push_back(MedianSeconds(1, [&] { WriteOurs(target, rows); }));
      write_plain_times.push_back(
          MedianSeconds(1, [&] { WriteOurs(plain_target, rows, plain_template); }));
    }
    const double write = velmora::bench::Median(write_times);
    const double write_plain = velmora::bench::Median(write_plain_times);

    // Lookups of random addresses in one call, less a call with one (the opening).
    const std::string lookup = velmora::platform::ProgramFolder() + "/velmora-lookup";
    std::mt19937_64 random(kLookupSeed);
    std::vector<std::string> addresses;
    for (int i = 0; i < kLookups; ++i) {
      addresses.push_back(std::to_string(random() % (std::uint64_t{kTopAddress} + 1)));
    }
    const auto lookup_seconds = [&](const std::string& database, std::size_t looked_up) {
      std::vector<std::string> call = {lookup, database};
      call.insert(call.end(), addresses.begin(), addresses.begin() + static_cast<long>(looked_up));
      std::vector<double> times;
      for (int i = 0; i < runs; ++i) {
        const ProcessFigures figures = RunTimed(call);
        if (figures.exit_code != 0) {
          throw std::runtime_error(lookup + " exited with " + std::to_string(figures.exit_code));
        }
        times.push_back(figures.seconds);
      }
      return velmora::bench::Median(times);
    };
    const double lookup_open = lookup_seconds(target, 1);
    const double lookup_all = lookup_seconds(target, addresses.size()) - lookup_open;
    const double lookup_source_open = lookup_seconds(source, 1);
    const double lookup_source = lookup_seconds(source, addresses.size()) - lookup_source_open;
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
    line("convert, template without index", convert_plain);
    line("write alone (from the template)", write);
    line("write alone, template without index", write_plain);
    line("sqlite bulk insert", sqlite);
    std::printf("\nconvert / sqlite          %6.3f  (goal <= %.2f)  %s\n", convert / sqlite,
                kGoalShareOfSqlite, Verdict(convert / sqlite <= kGoalShareOfSqlite));
    std::printf("convert / (decode+write)  %6.3f  (goal <= %.2f)  %s\n", convert / (decode + write),
                kGoalOverParts, Verdict(convert / (decode + write) <= kGoalOverParts));
    std::printf("convert / without index   %6.3f  (goal <= %.2f)  %s\n", convert / convert_plain,
                kGoalIndexOverNone, Verdict(convert / convert_plain <= kGoalIndexOverNone));
    std::printf("write / without index     %6.3f\n", write / write_plain);
    std::printf("convert                   %6.3f s (goal <= %.2f s)  %s\n", convert,
                kGoalConvertSeconds, Verdict(convert <= kGoalConvertSeconds));
    std::printf("%d lookups in the .mdb   %6.3f s after opening (%.3f s) (goal < %.1f s)  %s\n",
                kLookups, lookup_all, lookup_open, kGoalLookupSeconds,
                Verdict(lookup_all < kGoalLookupSeconds));
    std::printf("%d lookups in the .dat   %6.3f s after opening (%.3f s)\n", kLookups,
                lookup_source, lookup_source_open);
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
