// The Windows build of velmora-convert end to end: a folder with a Chinese name, an old target
// with every attribute set, and a target that another program holds open. The Linux readers
// read the result back.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "jet/database.h"
#include "jet/lock_file.h"
#include "platform/files.h"
#include "tests/platform/child_process.h"
#include "tests/platform/lock_probe.h"
#include "tests/platform/long_folders.h"
#include "tests/platform/temp_folder.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/source_builder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::DumpRows;
using testing::ExpectReadersAgree;
using testing::FsPath;
using testing::ProcessResult;
using testing::RunProcess;
using testing::TempFolder;

constexpr char kTable[] = "IPTABLE";
constexpr int kCurrencySample = 1000;  // mdb-reader decodes currency slowly
constexpr DWORD kPollMilliseconds = 5;
constexpr DWORD kHolderStartLimitMs = 30000;
constexpr DWORD kEveryAttribute = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

std::string Tool(const std::string& name) {
  return platform::ProgramFolder() + platform::PathSeparator() + name;
}

std::string Program() { return Tool("velmora-convert"); }

std::string LockFile(const std::string& target) {
  return target.substr(0, target.size() - 3) + "ldb";
}

// What a killed run leaves as its lock file: one record of another computer.
std::string StaleLockFile() {
  const jet::Bytes record = jet::LockRecord("ANOTHER-PC");
  return std::string(record.begin(), record.end());
}

// Two ranges with texts in place; the locals are not blank, so no filler is involved.
std::string TwoRangeSource() {
  test::SourceBuilder b;
  b.Entry(0, b.Record(test::Text(u"保留地址") + test::Text(u"本机")));
  b.Entry(0x01000000, b.Record(test::Text(u"中国") + test::Text(u"北京 海淀")));
  return b.Build();
}

const std::vector<testing::OracleRow> kTwoRangeRows = {
    {"0", "0.0.0.0", "16777215", "0.255.255.255", "保留地址", "本机"},
    {"16777216", "1.0.0.0", "4294967295", "255.255.255.255", "中国", "北京 海淀"},
};

class WindowsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteFile(FsPath(source_), TwoRangeSource()); }

  TempFolder folder_{"测试目录"};
  std::string source_ = folder_.File("源数据.dat");
  std::string target_ = folder_.File("目标.mdb");
};

TEST_F(WindowsEndToEndTest, ConversionInChineseFolderIsReadBackByLinuxReaders) {
  const ProcessResult result = RunProcess({Program(), source_, target_});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(platform::PassesTargetTest(LockFile(target_)));  // the engine removed it
  ExpectReadersAgree(target_, kTable, kTwoRangeRows);
}

// A generated source, every tool on a Chinese path: the rows in the target are those that
// velmora-dump reads from the source ("qel" in the target's name keeps the filler out).
TEST_F(WindowsEndToEndTest, GeneratedSourceConvertsAsTheDumpReadsIt) {
  const std::string source = folder_.File("生成的源.dat");
  const std::string target = folder_.File("qel生成的目标.mdb");
  const ProcessResult made =
      RunProcess({Tool("velmora-gensource"), "--ranges", "300", "--seed", "7", source});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::vector<testing::OracleRow> rows = DumpRows(source);
  ASSERT_EQ(rows.size(), 300u);

  const ProcessResult result = RunProcess({Program(), source, target});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  ExpectReadersAgree(target, kTable, rows);
}

// A run killed while it writes leaves a target that every reader opens with IPTABLE empty
// (or, killed after its commit, complete); the next start removes it and its lock file and
// converts normally, and nothing of the killed runs is left in the folder.
//
// What a kill may leave at each step of a start, all of which the next start replaces:
//   before the start holds the target's lock file: nothing changed;
//   while it removes the old target: the old target (or none), a stale lock file, perhaps
//     the stale transaction copy of an earlier kill;
//   before the new target is made: no target, and the stale lock file;
//   while the template is written: a prefix of the template, which no reader opens;
//   once the engine has the target open: IPTABLE empty, and a stale copy once the
//     transaction has begun;
//   during the commit: IPTABLE empty before the copy replaces the target, complete after.
// The kills here land once the transaction has begun, so IPTABLE is found empty or complete.
// A new transaction copy (not the one the previous kill left behind) beside the target tells
// that moment; the lock file cannot, since a killed run leaves it and a start takes it before
// anything else, and the copy alone cannot either, since the template is written under its
// name before it becomes the target.
TEST_F(WindowsEndToEndTest, KilledRunLeavesTargetEmptyOrCompleteAndTheNextRunWorks) {
  const std::string source = folder_.File("大源.dat");
  const std::string target = folder_.File("qel中断.mdb");
  ASSERT_EQ(RunProcess({Tool("velmora-gensource"), "--ranges", "100000", "--seed", "5", source})
                .exit_code,
            0);
  const std::vector<testing::OracleRow> rows = DumpRows(source);
  ASSERT_EQ(rows.size(), 100000u);

  // Milliseconds between the transaction's beginning and the kill; the run writes for longer
  // than the largest.
  const std::string copy = jet::Database::TransactionCopyPath(target);
  const DWORD kill_after_ms[] = {0, 5, 15, 30};
  for (const DWORD ms : kill_after_ms) {
    SCOPED_TRACE("killed " + std::to_string(ms) + " ms after the transaction began");
    {
      const platform::FileFacts stale = platform::FactsOfName(copy);
      const auto began = [&] {
        const platform::FileFacts now = platform::FactsOfName(copy);
        return platform::PassesTargetTest(target) && now.kind == platform::FileKind::kRegular &&
               (stale.kind == platform::FileKind::kMissing || !(now.identity == stale.identity));
      };
      testing::Child run(Program() + ".exe", {source, target});
      while (!began() && !run.HasExited()) Sleep(1);
      Sleep(ms);
      run.Kill();
    }
    ASSERT_TRUE(platform::PassesTargetTest(target));
    const testing::OracleTable seen = testing::ReadWithMdbtools(target, kTable);
    if (seen.rows.empty()) {
      ExpectReadersAgree(target, kTable, {});
    } else {
      testing::ExpectReadersAgreeOnLargeTable(target, kTable, rows, kCurrencySample);
    }
  }

  const ProcessResult result = RunProcess({Program(), source, target});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  testing::ExpectReadersAgreeOnLargeTable(target, kTable, rows, kCurrencySample);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder_.path())) {
    left.push_back(testing::Utf8(entry.path().filename()));
  }
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {"qel中断.mdb", "大源.dat", "源数据.dat"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

TEST_F(WindowsEndToEndTest, ReadOnlyHiddenOldTargetIsRemovedWithItsLockFile) {
  testing::WriteFile(FsPath(target_), "old");
  testing::WriteFile(FsPath(LockFile(target_)), StaleLockFile());
  for (const std::string& path : {target_, LockFile(target_)}) {
    ASSERT_TRUE(SetFileAttributesW(FsPath(path).wstring().c_str(), kEveryAttribute));
  }
  const ProcessResult result = RunProcess({Program(), source_, target_});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(platform::PassesTargetTest(LockFile(target_)));
  ExpectReadersAgree(target_, kTable, kTwoRangeRows);
}

// A stale lock file beside a missing target, read-only and hidden, is taken over and removed
// at the end, as on every other platform.
TEST_F(WindowsEndToEndTest, StaleReadOnlyLockFileDoesNotStopANewTarget) {
  testing::WriteFile(FsPath(LockFile(target_)), StaleLockFile());
  ASSERT_TRUE(SetFileAttributesW(FsPath(LockFile(target_)).wstring().c_str(), kEveryAttribute));
  const ProcessResult result = RunProcess({Program(), source_, target_});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(platform::PassesTargetTest(LockFile(target_)));
  ExpectReadersAgree(target_, kTable, kTwoRangeRows);
}

TEST_F(WindowsEndToEndTest, TargetHeldOpenByAnotherProgramIsNotRemoved) {
  testing::WriteFile(FsPath(target_), "old");
  testing::WriteFile(FsPath(LockFile(target_)), StaleLockFile());
  const fs::path marker = FsPath(target_ + testing::kHeldMarker);
  testing::Child holder(testing::ProbePath(), {"hold", target_});
  // Released on every way out, or a failed assertion would wait for the holder's time limit.
  struct Release {
    const fs::path& marker;
    ~Release() {
      std::error_code ignored;
      fs::remove(marker, ignored);
    }
  } release{marker};
  for (DWORD waited = 0; !fs::exists(marker); waited += kPollMilliseconds) {
    ASSERT_LT(waited, kHolderStartLimitMs) << "the holder did not open the target";
    Sleep(kPollMilliseconds);
  }

  const ProcessResult result = RunProcess({Program(), source_, target_});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("cannot remove"), std::string::npos) << result.err;
  fs::remove(marker);
  EXPECT_EQ(holder.Wait(), testing::kProbeYes);
  EXPECT_EQ(testing::ReadFile(FsPath(target_)), "old");
  // The lock file was in nobody's use: its removal is attempted whatever became of the target.
  EXPECT_FALSE(platform::PassesTargetTest(LockFile(target_)));
}

// A target in a folder whose path is longer than MAX_PATH, with a short name, so that the
// transaction copy's path is longer still: the target, its lock file and the copy reach the
// system in the extended-length form. The folders are made in that form, as Windows needs
// (wine takes long paths in either form).
TEST_F(WindowsEndToEndTest, ConversionIntoAFolderPathLongerThanMaxPath) {
  std::string deep = folder_.File("长路径");
  testing::LongFolders levels(deep);
  while (deep.size() <= MAX_PATH + 20) levels.Make(deep += "\\" + std::string(50, 'd'));
  const std::string target = deep + "\\ip.mdb";
  ASSERT_GT(jet::Database::TransactionCopyPath(target).size(), target.size());
  for (const char* run : {"new target", "old target replaced"}) {
    SCOPED_TRACE(run);
    const ProcessResult result = RunProcess({Program(), source_, target});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    ExpectReadersAgree(target, kTable, kTwoRangeRows);
    EXPECT_EQ(platform::FactsOfName(LockFile(target)).kind, platform::FileKind::kMissing);
    EXPECT_EQ(platform::FactsOfName(jet::Database::TransactionCopyPath(target)).kind,
              platform::FileKind::kMissing);
  }
}

}  // namespace
}  // namespace velmora
