// velmora-convert as a process: its exit codes, its messages, and a Ctrl-C before the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/single_text.h"
#include "jet/ado.h"
#include "jet/lock_file.h"
#include "platform/files.h"
#include "tests/convert/source_fixture.h"
#include "tests/support/mdb_oracle.h"
#include "tests/target/scratch_folder.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velmora {
namespace {

using testing::ExpectReadersAgree;
using testing::FileExists;
using testing::ProcessResult;
using testing::RunProcess;
using testing::ScratchFolder;

constexpr char kTable[] = "IPTABLE";

// The path is built from ProgramFolder(), so the tests run the program from that folder and not
// one found through PATH.
std::string Program() {
  return platform::ProgramFolder() + platform::PathSeparator() + "velmora-convert";
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class VelmoraConvertTest : public ::testing::Test {
 protected:
  // Each range is given only its start, 1000 apart, and its end follows from the next start. With
  // count 2 the starts are 0 and 1000, and a converted table shows ends of 999 and 4294967295.
  void WriteRanges(int count) {
    std::vector<testing::FixtureRange> ranges;
    for (int i = 0; i < count; ++i) {
      ranges.push_back({static_cast<std::uint32_t>(i) * 1000, u"CN", u"x"});
    }
    testing::WriteFileBytes(source_, testing::SourceFixture{ranges}.Build());
  }

  // Must stay declared before the two paths: members are initialized in this order, and both paths
  // call folder_.File.
  ScratchFolder folder_;
  std::string source_ = folder_.File("ip.dat");
  std::string target_ = folder_.File("ip.mdb");
};

// Exactly two paths are accepted: none, one or three arguments exit with 2, which keeps a wrong
// call apart from the 1 of a failed run.
TEST_F(VelmoraConvertTest, UsageAndHelp) {
  EXPECT_EQ(RunProcess({Program()}).exit_code, 2);
  EXPECT_EQ(RunProcess({Program(), source_}).exit_code, 2);
  EXPECT_EQ(RunProcess({Program(), source_, target_, "extra"}).exit_code, 2);
  const ProcessResult help = RunProcess({Program(), "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(Contains(help.out, "SOURCE TARGET"));
  EXPECT_TRUE(Contains(help.out, "\"qel\""));
}

TEST_F(VelmoraConvertTest, CompletedRunReplacesOldTargetAndPrintsCompletion) {
  WriteRanges(2);
  testing::WriteFileBytes(target_, "old target");
  const jet::Bytes stale = jet::LockRecord("another computer");
  testing::WriteFileBytes(jet::LockFilePath(target_), std::string(stale.begin(), stale.end()));
  const ProcessResult result = RunProcess({Program(), source_, target_});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // rfind with position 0 can match only at the start, so this is a prefix test. The seconds
  // differ from run to run, so only the text around them is checked.
  EXPECT_EQ(result.out.rfind("完成！耗时", 0), 0u) << result.out;
  EXPECT_TRUE(Contains(result.out, "秒\n"));
  EXPECT_TRUE(Contains(result.err, "2 / 2")) << result.err;  // the final progress line
  EXPECT_FALSE(FileExists(jet::LockFilePath(target_)));
  // The dotted columns are the same numbers by bytes: 999 is 3 * 256 + 231, hence 0.0.3.231. The
  // last range has no successor and runs to the highest IPv4 address.
  ExpectReadersAgree(target_, kTable,
                     {{"0", "0.0.0.0", "999", "0.0.3.231", "CN", "x"},
                      {"1000", "0.0.3.232", "4294967295", "255.255.255.255", "CN", "x"}});
}

TEST_F(VelmoraConvertTest, MissingSourceIsReportedAndTargetKept) {
  testing::WriteFileBytes(target_, "keep me");
  // source_ is never written in this test, so the three cases are a missing file, a folder and an
  // empty path. The target is compared after the loop, so none of them may touch it.
  for (const std::string& source : {source_, folder_.Path(), std::string()}) {
    const ProcessResult result = RunProcess({Program(), source, target_});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(Contains(result.err, "no source database")) << result.err;
  }
  EXPECT_EQ(testing::ReadFileBytes(target_), "keep me");
}

TEST_F(VelmoraConvertTest, TargetHeldOpenIsReported) {
  WriteRanges(1);
  // A first run makes a real database, which the connection below can open. That connection stays
  // open while the second process runs, so the refusal comes from another process's hold.
  ASSERT_EQ(RunProcess({Program(), source_, target_}).exit_code, 0);
  const std::string before = testing::ReadFileBytes(target_);
  jet::Connection connection;
  connection.Open(jet::BuildConnectionString(target_));
  const std::string lock = testing::ReadFileBytes(jet::LockFilePath(target_));
  const ProcessResult result = RunProcess({Program(), source_, target_});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(Contains(result.err, "in use")) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(testing::ReadFileBytes(target_), before);
  // The refused process must leave the holder's lock file byte for byte as it was, with no record
  // of its own added.
  EXPECT_EQ(testing::ReadFileBytes(jet::LockFilePath(target_)), lock);
}

TEST_F(VelmoraConvertTest, FailurePrintsFixedMessageAndCause) {
  // The last index offset below the first: no range, and FinishRangeTable fails.
  testing::SourceFixture fixture{{{0, u"a", u"b"}}};
  fixture.last_index_offset = fixture.EntryOffset(0) - 7;
  testing::WriteFileBytes(source_, fixture.Build());
  const ProcessResult result = RunProcess({Program(), source_, target_});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(Contains(result.err, "不好意思，出错了！")) << result.err;
  EXPECT_TRUE(Contains(result.err, "遇到不明出错情况，请检查如下项目：\n1、"));
  EXPECT_TRUE(Contains(result.err, "cause: "));
  EXPECT_FALSE(Contains(result.err, "\r"));
  // The completion line is printed after a failure too, so only the exit code and stderr tell the
  // two apart.
  EXPECT_EQ(result.out.rfind("完成！耗时", 0), 0u);
  // The old-target checks do not apply here: the failure comes late enough that a readable target
  // with an empty table is left.
  ExpectReadersAgree(target_, kTable, {});
}

#ifndef _WIN32
// The child starts with SIGINT blocked and one already pending (a pending signal outlives
// exec), so the Ctrl-C arrives as soon as the program listens for it, before its start: the old
// target is kept, no lock file is left and the exit status says that nothing was committed.
TEST_F(VelmoraConvertTest, InterruptPendingAtLaunchKeepsTheOldTargetAndCommitsNothing) {
  WriteRanges(50);
  testing::WriteFileBytes(target_, "old target");
  const std::string program = Program();
  const pid_t child = fork();
  if (child == 0) {
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    // Has to precede the kill: with the default action, an unblocked SIGINT would end the child
    // before it reaches exec.
    sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    // An ignored SIGINT inherited from whoever runs the tests would discard the pending one.
    signal(SIGINT, SIG_DFL);
    kill(getpid(), SIGINT);
    execl(program.c_str(), program.c_str(), source_.c_str(), target_.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and 127 then fails the check for 3.
    _exit(127);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 3);
  EXPECT_EQ(testing::ReadFileBytes(target_), "old target");
  EXPECT_FALSE(FileExists(jet::LockFilePath(target_)));
}
#endif

TEST(CompletionTextTest, SecondsAsSinglePrecisionDefaultText) {
  struct Case {
    float seconds;
    const char* text;
  };
  // At most seven significant digits are shown: 12345.67f is really 12345.669921875 and prints as
  // 12345.67, while a whole number gets no decimal point.
  const Case cases[] = {
      {2.5f, "完成！耗时2.5秒"},
      {0.0f, "完成！耗时0秒"},
      {1.0f / 3.0f, "完成！耗时0.3333333秒"},
      {-1.25f, "完成！耗时-1.25秒"},
      {12345.67f, "完成！耗时12345.67秒"},
      {86399.5f, "完成！耗时86399.5秒"},
      // Never an exponent, as in the window.
      {2.13e-5f, "完成！耗时0.0000213秒"},
      {1.5e8f, "完成！耗时150000000秒"},
  };
  for (const Case& c : cases) EXPECT_EQ(CompletionText(c.seconds, "."), c.text);
}

}  // namespace
}  // namespace velmora
