// Kills a writer of a large IPTABLE with SIGKILL at seeded random moments, while it writes
// and while it commits, and opens every resulting target with every reader: IPTABLE must be
// empty (as the template left it) or hold every row, never anything in between. The seed is
// printed and can be set with VELMORA_CRASH_SEED to replay a run.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "convert/start.h"
#include "jet/ado.h"
#include "jet/check.h"
#include "jet/error.h"
#include "tests/support/fresh_target.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/realistic_ranges.h"

namespace velmora::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Micros = std::chrono::microseconds;

// Enough rows to outgrow the inline usage map (512 pages) several times over, few enough
// that the readers check a complete table quickly.
constexpr std::int64_t kRows = 40000;
constexpr int kKillsWhileWriting = 6;
constexpr int kKillsWhileCommitting = 2;
constexpr std::uint64_t kDefaultSeed = 20261218;
// mdb-reader's currency decoding is slow; mdbtools checks every value, mdb-reader the ends.
constexpr int kCurrencySample = 1000;

std::uint64_t Seed() {
  const char* text = std::getenv("VELMORA_CRASH_SEED");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : kDefaultSeed;
}

std::vector<OracleRow> ExpectedRows(std::uint64_t seed, std::int64_t count = kRows) {
  RealisticRanges ranges(count, seed);
  std::vector<RealisticRange> all;
  all.reserve(count);
  for (std::int64_t i = 0; i < count; ++i) all.push_back(ranges.Next());
  return IpTableRows(all);
}

// The child writer, its stdout read for the markers it prints as it goes.
class Writer {
 public:
  Writer(const std::string& target, std::uint64_t seed, std::int64_t count = kRows) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const std::string program = TestProgramFolder() + "/crash_writer";
    const std::string rows = std::to_string(count);
    const std::string seed_text = std::to_string(seed);
    started_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(program.c_str(), program.c_str(), target.c_str(), rows.c_str(), seed_text.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    out_ = fds[0];
  }
  ~Writer() {
    if (pid_ > 0) Kill();
    if (out_ >= 0) close(out_);
  }

  // Reads markers until the given one arrives (true) or the child ends (false).
  bool WaitFor(const std::string& marker) {
    while (!Saw(marker)) {
      if (!ReadSome(-1)) return false;
    }
    return true;
  }
  // Reads markers until the moment has come.
  void WaitUntil(Clock::time_point moment) {
    while (true) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(moment - Clock::now());
      if (left.count() <= 0) break;
      if (!ReadSome(static_cast<int>(left.count()))) {
        std::this_thread::sleep_until(moment);
        break;
      }
    }
    std::this_thread::sleep_until(moment);  // poll counts whole milliseconds
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Reap();
  }
  // Waits for the child to end on its own; its exit status.
  int Reap() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    while (ReadSome(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  bool Saw(const std::string& marker) const {
    return markers_.find(marker + "\n") != std::string::npos;
  }
  Clock::time_point started() const { return started_; }
  const std::string& markers() const { return markers_; }

 private:
  bool ReadSome(int timeout_ms) {
    pollfd fd = {out_, POLLIN, 0};
    if (poll(&fd, 1, timeout_ms) <= 0) return timeout_ms != 0 && pid_ > 0;
    char buffer[256];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    markers_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  Clock::time_point started_;
  std::string markers_;
};

class CrashTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = NewScratchFolder("velmora-crash"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A fresh target made from the template, as the run makes it.
  std::string FreshTarget(int number) {
    const std::string path = (folder_ / ("target" + std::to_string(number) + ".mdb")).string();
    PrepareFreshTarget(path);
    return path;
  }

  // What a killed writer left: IPTABLE empty or complete, and whichever it is must agree with
  // how far the writer had told us it got. Returns the number of rows found.
  std::size_t ExpectEmptyOrComplete(const std::string& path, const Writer& writer,
                                    const std::vector<OracleRow>& expected) {
    EXPECT_FALSE(jet::IsDatabaseHeld(path)) << "a killed writer still holds the target";
    // mdbtools reads an empty table in a few milliseconds, so it decides which of the two
    // the target should be; ExpectReadersAgree then holds every reader to that.
    std::size_t rows_read = 0;
    try {
      rows_read = ReadWithMdbtools(path, "IPTABLE").rows.size();
    } catch (const std::exception& failure) {
      ADD_FAILURE() << "mdbtools rejects the target: " << failure.what();
    }
    if (writer.Saw("committed")) {
      EXPECT_EQ(rows_read, expected.size()) << "killed after the commit returned";
    } else if (!writer.Saw("finishing")) {
      EXPECT_EQ(rows_read, 0u) << "killed before the commit began";
    }
    if (rows_read == 0) {
      ExpectReadersAgree(path, "IPTABLE", {});
    } else {
      ExpectReadersAgreeOnLargeTable(path, "IPTABLE", expected, kCurrencySample);
    }
    return rows_read;
  }

  std::filesystem::path folder_;
};

TEST_F(CrashTest, AKilledWriterLeavesIptableEmptyOrComplete) {
  const std::uint64_t seed = Seed();
  std::printf("crash test seed %llu (set VELMORA_CRASH_SEED to replay)\n",
              static_cast<unsigned long long>(seed));
  const std::vector<OracleRow> expected = ExpectedRows(seed);

  // An undisturbed run gives the complete table and the lengths of the two phases.
  const std::string whole = FreshTarget(0);
  Writer calibration(whole, seed);
  ASSERT_TRUE(calibration.WaitFor("finishing")) << calibration.markers();
  const Clock::time_point finishing = Clock::now();
  ASSERT_TRUE(calibration.WaitFor("committed")) << calibration.markers();
  const Micros writing = std::chrono::duration_cast<Micros>(finishing - calibration.started());
  const Micros committing = std::chrono::duration_cast<Micros>(Clock::now() - finishing);
  ASSERT_EQ(calibration.Reap(), 0) << calibration.markers();
  ExpectReadersAgreeOnLargeTable(whole, "IPTABLE", expected, kCurrencySample);
  std::printf("writing %lld us, committing %lld us\n", static_cast<long long>(writing.count()),
              static_cast<long long>(committing.count()));

  std::mt19937_64 random(seed);
  int outcomes[2] = {0, 0};  // empty, complete
  for (int kill = 0; kill < kKillsWhileWriting + kKillsWhileCommitting; ++kill) {
    const bool in_commit = kill >= kKillsWhileWriting;
    SCOPED_TRACE("kill " + std::to_string(kill) +
                 (in_commit ? " while committing" : " while writing"));
    const std::string path = FreshTarget(kill + 1);
    Writer writer(path, seed);
    if (in_commit) {
      ASSERT_TRUE(writer.WaitFor("finishing")) << writer.markers();
      const Micros delay(std::uniform_int_distribution<long long>(0, committing.count())(random));
      writer.WaitUntil(Clock::now() + delay);
    } else {
      const Micros delay(std::uniform_int_distribution<long long>(0, writing.count())(random));
      writer.WaitUntil(writer.started() + delay);
    }
    writer.Kill();
    ++outcomes[ExpectEmptyOrComplete(path, writer, expected) == 0 ? 0 : 1];
  }
  std::printf("targets left empty: %d, complete: %d\n", outcomes[0], outcomes[1]);
}

// A kill leaves a lock file and whatever the writer had begun beside the target; the next start
// removes them with the old target, and the run must then write normally and leave the target
// alone in its folder.
TEST_F(CrashTest, TheNextRunAfterAKillWritesNormally) {
  const std::uint64_t seed = Seed();
  const std::string path = FreshTarget(0);
  {
    Writer writer(path, seed);
    ASSERT_TRUE(writer.WaitFor("open")) << writer.markers();
    constexpr Micros kWhileWriting(10000);
    writer.WaitUntil(Clock::now() + kWhileWriting);
    writer.Kill();
  }
  {
    // The start needs a source to look at; only its name is read.
    const std::string source = (folder_ / "ip.dat").string();
    std::ofstream(source) << "source";
    const StartOutcome started = StartConversion(source, path, TemplatePath());
    std::filesystem::remove(source);
    ASSERT_TRUE(std::holds_alternative<PreparedTarget>(started))
        << std::get<StartRefusal>(started).reason;
    ASSERT_FALSE(std::filesystem::exists(path)) << "the start could not remove the target";
  }
  PrepareFreshTarget(path);
  constexpr std::int64_t kFewRows = 300;
  Writer again(path, seed, kFewRows);
  EXPECT_TRUE(again.WaitFor("closed")) << again.markers();
  EXPECT_EQ(again.Reap(), 0);
  ExpectReadersAgree(path, "IPTABLE", ExpectedRows(seed, kFewRows));
  // Nothing of the killed writer is left beside the target, and no lock file of this one.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{std::filesystem::path(path).filename().string()});
}

// How the child of a failing commit ended.
constexpr int kChildCommitted = 0;
constexpr int kChildFailedWriting = 1;
constexpr int kChildFailedCommitting = 2;
constexpr int kChildBroken = 3;

// In a child whose files may not grow past limit bytes (as on a full disk), appends rows to
// the database in one transaction and commits.
int AppendWithFileLimit(const std::string& path, const std::vector<RealisticRange>& rows,
                        rlim_t limit) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of killing
    const rlimit fsize = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &fsize) != 0) _exit(kChildBroken);
    int code = kChildBroken;
    try {
      jet::Connection c;
      c.Open(jet::BuildConnectionString(path));
      jet::Recordset rs;
      rs.Open("select * from IPTABLE T0", c, 1, 3, 1);
      c.BeginTrans();
      code = kChildFailedWriting;
      for (const RealisticRange& r : rows) {
        rs.AddNew();
        rs.Fields("StartIPNum").SetValue(jet::Currency{r.start * 10000});
        rs.Fields("Country").SetValue(r.country);
        rs.Fields("Local").SetValue(r.local);
        rs.Update();
      }
      code = kChildFailedCommitting;
      c.CommitTrans();
      code = kChildCommitted;
    } catch (const jet::Error&) {
    }
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return kChildBroken;
  return WEXITSTATUS(status);
}

// A commit that fails part way, as when the disk fills while it writes the index, leaves the
// database as the last commit left it: the old rows and the old index over them, consistent.
// The limit grows a page at a time until the commit goes through, so that some failures fall
// among the index's own pages.
TEST_F(CrashTest, ACommitThatFailsLeavesTheOldIndexWithTheOldRows) {
  const std::uint64_t seed = Seed();
  const std::string path = FreshTarget(0);
  constexpr std::int64_t kFirstRows = 20000;
  {
    Writer first(path, seed, kFirstRows);
    ASSERT_EQ(first.Reap(), 0) << first.markers();
  }
  std::string before;
  {
    std::ifstream in(path, std::ios::binary);
    before.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_TRUE(jet::CheckDatabase(path).empty());

  // Rows with starts among the old ones, so that the new index differs all through.
  std::vector<RealisticRange> more;
  RealisticRanges ranges(3000, seed + 1);
  for (int i = 0; i < 3000; ++i) more.push_back(ranges.Next());
  const std::size_t page = 4096;
  int failed_committing = 0;
  bool committed = false;
  for (rlim_t limit = before.size(); limit < before.size() + 400 * page && !committed;
       limit += page) {
    const int result = AppendWithFileLimit(path, more, limit);
    ASSERT_NE(result, kChildBroken) << "limit " << limit;
    if (result == kChildCommitted) {
      committed = true;
      break;
    }
    if (result == kChildFailedCommitting) ++failed_committing;
    std::ifstream in(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(after == before) << "a failed commit at limit " << limit << " changed the file";
  }
  ASSERT_TRUE(committed);
  EXPECT_GT(failed_committing, 0);
  const jet::CheckReport report = jet::CheckDatabaseReport(path);
  for (const std::string& p : report.problems) ADD_FAILURE() << p;
  ASSERT_FALSE(report.tables.empty());
  EXPECT_EQ(report.tables.back().rows, static_cast<std::uint64_t>(kFirstRows) + more.size());
}

}  // namespace
}  // namespace velmora::testing
