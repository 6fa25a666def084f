// A source cut short by another program while velmora-convert or velmora-dump reads it: at
// whatever moment the cut lands, the program ends cleanly, never by a signal. Every range of
// the source leads to texts of many pairs, so that the cut often lands inside a text's decoding.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/support/source_builder.h"
#include "tests/target/scratch_folder.h"

extern char** environ;

namespace velmora {
namespace {

using testing::ScratchFolder;

constexpr int kRanges = 60000;
constexpr int kTriesPerProgram = 160;
constexpr int kWorkers = 4;  // tries run side by side
// Cuts land from the start to a little past the end of an uncut run.
constexpr double kLatestCutOfRun = 1.2;
constexpr std::uint32_t kSeed = 20260104;

// Texts of fifteen pairs: they fill a whole block of the decoder.
const std::u16string kLongText(15, u'中');

std::string Tool(const std::string& name) {
  return platform::ProgramFolder() + platform::PathSeparator() + name;
}

// How a run ended: its exit status, or the signal that ended it, and its error output.
struct Ending {
  int exit_code = -1;
  int signal = 0;
  std::string err;
};

// Runs argv with its output discarded and its error output in err_path; while it runs, cuts
// path to cut_size bytes after delay (none when delay is negative).
Ending RunCut(const std::vector<std::string>& argv, const std::string& err_path,
              const std::string& path, std::chrono::microseconds delay, off_t cut_size) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  Ending ending;
  const int spawned = posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return ending;
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    if (::truncate(path.c_str(), cut_size) != 0) ending.err = "the cut failed";
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return ending;
  if (WIFSIGNALED(status)) ending.signal = WTERMSIG(status);
  if (WIFEXITED(status)) ending.exit_code = WEXITSTATUS(status);
  ending.err += testing::ReadFileBytes(err_path);
  return ending;
}

// What a clean ending says: the whole source read, or a failure that names its cause, the
// cut seen while reading or, for a cut before the program opened the source, the short file.
bool EndedCleanly(const Ending& e) {
  if (e.signal != 0) return false;
  if (e.exit_code == 0) return true;
  const auto says = [&](const char* cause) { return e.err.find(cause) != std::string::npos; };
  return e.exit_code == 1 && (says("became shorter") || says("shorter than its 8-byte header") ||
                              says("read past end of data"));
}

class CutSourceTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    test::SourceBuilder b;
    const std::uint32_t country = b.Add(test::Text(kLongText));
    for (int i = 0; i < kRanges; ++i) {
      b.Entry(static_cast<std::uint32_t>(i) * 256,
              b.Record(test::Redirect(2, country) + test::Text(kLongText)));
    }
    source_ = b.Build();
  }

  std::vector<std::string> Command(int worker) const {
    const std::string source = Source(worker);
    if (std::string(GetParam()) == "velmora-dump") return {Tool("velmora-dump"), source};
    const std::string target = folder_.File("qel-" + std::to_string(worker) + ".mdb");
    std::error_code absent;
    std::filesystem::remove(target, absent);
    return {Tool("velmora-convert"), source, target};
  }
  std::string Source(int worker) const {
    return folder_.File("source-" + std::to_string(worker) + ".dat");
  }

  ScratchFolder folder_;
  std::string source_;
};

TEST_P(CutSourceTest, EndsCleanlyWhereverTheCutLands) {
  // An uncut run first: it succeeds, and its length spans the moments of the cuts.
  testing::WriteFileBytes(Source(0), source_);
  const auto started = std::chrono::steady_clock::now();
  const Ending whole =
      RunCut(Command(0), folder_.File("err-0.txt"), Source(0), std::chrono::microseconds(-1), 0);
  const auto run = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  ASSERT_EQ(whole.exit_code, 0) << whole.err;

  std::vector<std::vector<Ending>> endings(kWorkers);
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      std::mt19937 random(kSeed + static_cast<std::uint32_t>(w));
      const auto latest = static_cast<long>(kLatestCutOfRun * static_cast<double>(run.count()));
      std::uniform_int_distribution<long> moment(0, std::max(1L, latest));
      std::uniform_int_distribution<off_t> size(0, static_cast<off_t>(source_.size()) - 1);
      for (int i = w; i < kTriesPerProgram; i += kWorkers) {
        testing::WriteFileBytes(Source(w), source_);
        // Half of the cuts take everything, half leave a part of the file.
        const off_t keep = i % 2 == 0 ? 0 : size(random);
        endings[static_cast<std::size_t>(w)].push_back(
            RunCut(Command(w), folder_.File("err-" + std::to_string(w) + ".txt"), Source(w),
                   std::chrono::microseconds(moment(random)), keep));
      }
    });
  }
  for (std::thread& t : workers) t.join();

  int tries = 0;
  for (const std::vector<Ending>& worker : endings) {
    for (const Ending& e : worker) {
      ++tries;
      EXPECT_TRUE(EndedCleanly(e)) << GetParam() << " ended by signal " << e.signal
                                   << ", exit code " << e.exit_code << ": " << e.err;
    }
  }
  EXPECT_EQ(tries, kTriesPerProgram);
}

INSTANTIATE_TEST_SUITE_P(Programs, CutSourceTest,
                         ::testing::Values("velmora-convert", "velmora-dump"),
                         [](const ::testing::TestParamInfo<const char*>& program) {
                           return std::string(program.param) == "velmora-dump" ? "Dump" : "Convert";
                         });

}  // namespace
}  // namespace velmora

#endif
