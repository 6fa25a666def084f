// What the two window benchmarks share: their options, the generated source they convert, the
// removal of the target before each run, and the headless run, whose host shows nothing and
// processes no events, so that its time is the run's own cost and nothing more.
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

#include "convert/convert_database.h"
#include "convert/old_target.h"
#include "convert/run_host.h"
#include "source/reading_state.h"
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
  std::filesystem::remove(LockFilePath(target), ignored);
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

// The wall time of one headless run into a target removed beforehand.
inline double HeadlessRunSeconds(const std::string& source, const std::string& target) {
  RemoveTarget(target);
  HeadlessHost host(source, target);
  ReadingState state;
  const auto start = std::chrono::steady_clock::now();
  ConvertDatabase(host, state);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace velmora::bench
