// What the two window benchmarks share: their options, the generated source they convert, the
// removal of the target before each run, the report of their runs, and the headless run,
// whose host shows nothing and processes no events, so that its time is the run's own cost and
// nothing more.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "bench/common/median.h"
#include "convert/convert_database.h"
#include "convert/run_host.h"
#include "convert/start.h"
#include "jet/lock_file.h"
#include "source/reading_state.h"
#include "target/prepare_target.h"
#include "tools/gensource/generator.h"

namespace velmora::bench {

struct WindowRunOptions {
  int runs = 5;
  std::int64_t ranges = 600000;
};

// --runs N and --ranges N, in any order; whatever else is given is ignored.
inline WindowRunOptions ParseWindowRunOptions(int argc, char** argv) {
  WindowRunOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) options.runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--ranges") == 0) {
      options.ranges = std::max(2, std::atoi(argv[i + 1]));
    }
  }
  return options;
}

// Writes a generated source of that many ranges; exits the benchmark when it cannot.
inline void WriteGeneratedSource(const std::filesystem::path& path, std::int64_t ranges) {
  gensource::Options options;
  options.ranges = ranges;
  const std::string bytes = gensource::GenerateSource(options);
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write the source %s\n", path.string().c_str());
    std::exit(1);
  }
}

// Removes a target and its lock file left by an earlier run, if there are any.
inline void RemoveTarget(const std::string& target) {
  std::error_code ignored;
  std::filesystem::remove(target, ignored);
  std::filesystem::remove(jet::LockFilePath(target), ignored);
}

class HeadlessHost : public RunHost {
 public:
  HeadlessHost(std::string source, std::string target)
      : source_(std::move(source)), target_(std::move(target)) {}
  std::string SourcePath() override { return source_; }
  std::string TargetPath() override { return target_; }
  const std::string& OperationCaption() override {
    static const std::string caption = kStopCaption;
    return caption;
  }
  void ShowProgress(std::int32_t, std::int32_t) override {}
  void ShowCompletion(float) override {}
  void RestoreControls() override {}
  void ProcessEvents() override {}
  // A failed run makes every figure meaningless: the benchmark ends there.
  void ShowFailureMessage(const std::string&, const std::string&,
                          const std::string& cause) override {
    std::fprintf(stderr, "the headless run failed: %s\n", cause.c_str());
    std::exit(1);
  }

 private:
  std::string source_;
  std::string target_;
};

// The times of the runs, in seconds, run by run: velmora-convert as a process, the window's
// run and the headless run.
struct SideBySide {
  std::vector<double> convert;
  std::vector<double> window;
  std::vector<double> headless;
};

// The window stays this close to velmora-convert, in the median of its runs.
inline constexpr double kGoalSecondsOverConvert = 0.1;

// Prints the median of each with the least and the most, the window's difference from
// velmora-convert run by run, and whether it met the goal.
inline void ReportSideBySide(const char* convert_name, const SideBySide& runs) {
  std::vector<double> differences;
  for (std::size_t i = 0; i < runs.window.size(); ++i) {
    differences.push_back(runs.window[i] - runs.convert[i]);
  }
  const auto line = [](const char* what, const std::vector<double>& seconds, const char* note) {
    const Spread t = SpreadOf(seconds);
    std::printf("%-16s %.3f s (%.3f to %.3f)  %s\n", what, t.median, t.least, t.most, note);
  };
  const Spread difference = SpreadOf(differences);
  std::printf("median (least to most) of %zu runs\n", runs.window.size());
  line(convert_name, runs.convert, "the process, from its start to its end");
  line("window", runs.window, "from the click to the end of the run");
  std::printf("%-16s %+.3f s (%+.3f to %+.3f)  window minus velmora-convert, run by run\n",
              "difference", difference.median, difference.least, difference.most);
  line("headless run", runs.headless, "the run's own cost");
  std::printf("verdict          %s: the window stays within %.1f s of velmora-convert\n",
              difference.median <= kGoalSecondsOverConvert ? "met" : "MISSED",
              kGoalSecondsOverConvert);
}

// The wall time of one headless run into a target removed beforehand.
inline double HeadlessRunSeconds(const std::string& source, const std::string& target) {
  RemoveTarget(target);
  HeadlessHost host(source, target);
  ReadingState state;
  StartOutcome started = StartConversion(source, target, TemplatePath());
  if (const auto* refusal = std::get_if<StartRefusal>(&started)) {
    std::fprintf(stderr, "the headless start was refused: %s\n", refusal->reason.c_str());
    std::exit(1);
  }
  const auto start = std::chrono::steady_clock::now();
  ConvertDatabase(host, state, std::move(std::get<PreparedTarget>(started)));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace velmora::bench
