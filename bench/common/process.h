// A program run as a process of its own and timed, for the benchmarks that measure whole
// programs side by side. POSIX only.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace velmora::bench {

struct ProcessFigures {
  double seconds = 0;
  double peak_mib = 0;
  int exit_code = -1;
  std::string out;  // what it printed, when asked for
};

// Runs a program, found on the PATH unless named with a folder, its error output discarded and
// its output kept in out_path when one is given; wall time and peak resident memory (wait4).
// The child is spawned, not forked, so that a large caller costs it nothing; its peak counts
// the caller's all the same, which the kernel hands over at the start: a caller that reports
// it keeps itself small. A program that cannot start gives exit code 127, as a shell's would.
inline ProcessFigures RunTimed(const std::vector<std::string>& argv,
                               const std::string& out_path = "") {
  constexpr int kCannotStart = 127;
  constexpr double kKiBPerMiB = 1024.0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO,
                                   out_path.empty() ? "/dev/null" : out_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ProcessFigures figures;
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    figures.exit_code = kCannotStart;
    return figures;
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  figures.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  figures.peak_mib = static_cast<double>(usage.ru_maxrss) / kKiBPerMiB;  // ru_maxrss is in KiB
  figures.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (!out_path.empty()) {
    std::ifstream in(out_path);
    std::stringstream text;
    text << in.rdbuf();
    figures.out = text.str();
  }
  return figures;
}

// RunTimed, and a failure unless the program exits with 0.
inline ProcessFigures RunChecked(const std::vector<std::string>& argv,
                                 const std::string& out_path = "") {
  ProcessFigures figures = RunTimed(argv, out_path);
  if (figures.exit_code != 0) {
    throw std::runtime_error(argv[0] + " exited with " + std::to_string(figures.exit_code));
  }
  return figures;
}

}  // namespace velmora::bench
