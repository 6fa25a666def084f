// What a kill (SIGKILL) and a Ctrl-C (SIGINT) leave at each moment of a start and its run.
// velmora-convert is told through VELMORA_PAUSE_AT to wait at one moment, is killed or
// interrupted exactly there (a Ctrl-C pressed twice never ends it by the signal), and the
// files beside the target are looked at; after a kill the next start must clear what was left
// and convert normally. The children are started with SIGINT blocked, as a careless parent
// may start them: the program must listen all the same.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/lock_file.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/realistic_ranges.h"
#include "tests/support/source_builder.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRanges = 20;
// Microseconds between the two presses of a double Ctrl-C.
constexpr useconds_t kBetweenPresses = 20000;
constexpr char kOldTarget[] = "old target";

// What is at the target's name afterwards.
enum class Target { kOld, kNone, kEmptyTable, kOneRow, kAllRows };

struct Moment {
  const char* name;  // as the program names it
  Target killed;     // after a kill there
  bool killed_lock;  // a kill leaves a stale lock file
  bool killed_copy;  // a kill leaves a file under the transaction copy's name
  int interrupted_exit;
  Target interrupted;  // after a Ctrl-C there, which never leaves a lock file or a copy
};

constexpr Moment kMoments[] = {
    // Before the hold: nothing has been touched.
    {"start", Target::kOld, false, false, 3, Target::kOld},
    // Held, nothing removed yet.
    {"held", Target::kOld, true, false, 3, Target::kOld},
    // The old target removed, the run not begun.
    {"removed", Target::kNone, true, false, 3, Target::kNone},
    // The run has begun: the template written and synced under the copy's name, not yet the
    // target's. A Ctrl-C from here on is the Stop button.
    {"template", Target::kNone, true, true, 130, Target::kOneRow},
    // The first range in hand, the transaction open.
    {"run", Target::kEmptyTable, true, true, 130, Target::kOneRow},
    // The completed copy about to replace the target: the last row was in hand already, so a
    // Ctrl-C no longer stops anything.
    {"commit", Target::kEmptyTable, true, true, 0, Target::kAllRows},
};

std::vector<RealisticRange> Ranges(int count) {
  std::vector<RealisticRange> ranges;
  for (int i = 0; i < count; ++i) {
    ranges.push_back({static_cast<std::int64_t>(i) * 0x01000000, u"中国", u"电信"});
  }
  return ranges;
}

std::string Source() {
  test::SourceBuilder builder;
  for (const RealisticRange& range : Ranges(kRanges)) {
    builder.Entry(static_cast<std::uint32_t>(range.start),
                  builder.Record(test::Text(range.country) + test::Text(range.local)));
  }
  return builder.Build();
}

// velmora-convert waiting at a moment, its stdin and stderr in our hands.
class PausedConvert {
 public:
  PausedConvert(const std::string& source, const std::string& target, const char* moment) {
    int in[2];
    int err[2];
    if (pipe(in) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
    const std::string program = TestProgramFolder() + "/velmora-convert";
    std::vector<std::string> environment = {std::string("VELMORA_PAUSE_AT=") + moment};
    for (char** variable = environ; *variable != nullptr; ++variable) {
      if (std::strncmp(*variable, "VELMORA_PAUSE_AT=", 17) != 0) environment.push_back(*variable);
    }
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = {program, source, target};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(err[1], STDERR_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      for (const int fd : {in[0], in[1], err[0], err[1], null}) close(fd);
      sigset_t interrupt;
      sigemptyset(&interrupt);
      sigaddset(&interrupt, SIGINT);
      sigprocmask(SIG_BLOCK, &interrupt, nullptr);
      signal(SIGINT, SIG_DFL);
      execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(err[1]);
    in_ = in[1];
    err_ = err[0];
    marker_ = std::string("paused at ") + moment + "\n";
  }
  ~PausedConvert() {
    if (pid_ > 0) Kill();
    if (in_ >= 0) close(in_);
    close(err_);
  }

  // Reads stderr until the program says it waits; false when it ended first.
  bool WaitForPause() {
    while (err_text_.find(marker_) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  // Its exit status, or 128 and the signal that ended it.
  int Kill() {
    kill(pid_, SIGKILL);
    return Reap();
  }
  // The Ctrl-C is pending before the program goes on: it reads its input only to wait. Pressed
  // twice, as an impatient user does: the second asks nothing more than the first.
  int Interrupt() {
    kill(pid_, SIGINT);
    usleep(kBetweenPresses);
    kill(pid_, SIGINT);
    close(in_);
    in_ = -1;
    return Reap();
  }
  const std::string& Err() const { return err_text_; }

 private:
  bool ReadSome() {
    char buffer[256];
    const ssize_t n = read(err_, buffer, sizeof buffer);
    if (n <= 0) return false;
    err_text_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  int Reap() {
    while (ReadSome()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int err_ = -1;
  std::string marker_;
  std::string err_text_;
};

class StartMomentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = NewScratchFolder("velmora-moments");
    sources_ = NewScratchFolder("velmora-moments-source");
    // Named only now that its folder is: every test process has a folder of its own.
    source_ = (sources_ / "ip.dat").string();
    test::WriteBytes(source_, Source());
  }
  void TearDown() override {
    fs::remove_all(folder_);
    fs::remove_all(sources_);
  }

  void ExpectTarget(Target expected) {
    switch (expected) {
      case Target::kOld:
        EXPECT_EQ(ReadFileBytesOf(target_), kOldTarget);
        return;
      case Target::kNone:
        EXPECT_FALSE(fs::exists(target_));
        return;
      case Target::kEmptyTable:
        ExpectReadersAgree(target_, "IPTABLE", {});
        return;
      case Target::kOneRow:
        ExpectReadersAgree(target_, "IPTABLE", IpTableRows(Ranges(1)));
        return;
      case Target::kAllRows:
        ExpectReadersAgree(target_, "IPTABLE", IpTableRows(Ranges(kRanges)));
        return;
    }
  }
  // The names in the target's folder: the target's files and nothing else.
  std::set<std::string> Left() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().string());
    return names;
  }
  std::set<std::string> Expected(bool target, bool lock, bool copy) const {
    std::set<std::string> names;
    if (target) names.insert(target_);
    if (lock) names.insert(lock_);
    if (copy) names.insert(copy_);
    return names;
  }
  static std::string ReadFileBytesOf(const std::string& path) {
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
      char buffer[256];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        bytes.append(buffer, n);
      }
      std::fclose(file);
    }
    return bytes;
  }

  fs::path folder_;
  fs::path sources_;
  std::string source_;
  std::string target_;
  std::string lock_;
  std::string copy_;

  void NameTarget(const char* moment, const char* how) {
    target_ = (folder_ / (std::string(moment) + "-" + how + ".mdb")).string();
    lock_ = jet::LockFilePath(target_);
    copy_ = jet::Database::TransactionCopyPath(target_);
    test::WriteBytes(target_, kOldTarget);
  }
};

TEST_F(StartMomentsTest, AKillLeavesNoHalfMadeTargetAndTheNextStartClearsWhatItLeft) {
  for (const Moment& moment : kMoments) {
    SCOPED_TRACE(std::string("killed at ") + moment.name);
    NameTarget(moment.name, "killed");
    {
      PausedConvert child(source_, target_, moment.name);
      ASSERT_TRUE(child.WaitForPause()) << child.Err();
      EXPECT_EQ(child.Kill(), 128 + SIGKILL);
    }
    EXPECT_EQ(Left(),
              Expected(moment.killed != Target::kNone, moment.killed_lock, moment.killed_copy));
    ExpectTarget(moment.killed);

    const ProcessResult again =
        RunProcess({TestProgramFolder() + "/velmora-convert", source_, target_});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(Left(), Expected(true, false, false));
    ExpectTarget(Target::kAllRows);
    fs::remove(target_);
  }
}

TEST_F(StartMomentsTest, ACtrlCCommitsNothingBeforeTheRunAndStopsItOnceBegun) {
  for (const Moment& moment : kMoments) {
    SCOPED_TRACE(std::string("interrupted at ") + moment.name);
    NameTarget(moment.name, "interrupted");
    PausedConvert child(source_, target_, moment.name);
    ASSERT_TRUE(child.WaitForPause()) << child.Err();
    EXPECT_EQ(child.Interrupt(), moment.interrupted_exit) << child.Err();
    EXPECT_EQ(Left(), Expected(moment.interrupted != Target::kNone, false, false));
    ExpectTarget(moment.interrupted);
    fs::remove(target_);
  }
}

}  // namespace
}  // namespace velmora::testing
