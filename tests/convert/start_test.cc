// The start in the process that runs it: what it removes and what it keeps, the hold it hands
// to the run, and the last word that a caller has before anything is removed. The refusals of
// files that are not ours are shown through velmora-convert in start_safety_test.cc.
#include "convert/start.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "jet/ado.h"
#include "jet/database.h"
#include "jet/lock_file.h"
#include "platform/files.h"
#include "target/prepare_target.h"
#include "tests/support/fresh_target.h"
#include "tests/target/scratch_folder.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::ScratchFolder;
using testing::WriteFileBytes;

TEST(LockFilePathTest, LastThreeCharactersBecomeLdb) {
  struct Case {
    const char* target;
    const char* lock;
  };
  const Case cases[] = {
      {"D:\\data\\ip.mdb", "D:\\data\\ip.ldb"},
      {"D:\\data\\ip.data", "D:\\data\\ip.dldb"},
      {"/data/ip", "/dataldb"},
      {"abc", "ldb"},
      {"ab", ""},
      {"", ""},
      // Characters, not bytes: three Chinese characters go, not three bytes of one.
      {"/数据/库文件", "/数据/ldb"},
      {"/d/ip.数据库", "/d/ip.ldb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jet::LockFilePath(c.target), c.lock) << c.target;
  }
}

// What a killed run leaves as its lock file: one record of another computer.
std::string StaleLockFile() {
  const jet::Bytes record = jet::LockRecord("another computer");
  return std::string(record.begin(), record.end());
}

// Every file of the folder with its content: two equal snapshots mean nothing was changed.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
  }
  return files;
}

class StartTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(source_, "a source"); }

  StartOutcome Start(const std::function<bool()>& go_on = {}) {
    return StartConversion(source_, target_, TemplatePath(), go_on);
  }

  ScratchFolder sources_;  // apart, so that a snapshot of folder_ shows the target's files only
  ScratchFolder folder_;
  std::string source_ = sources_.File("ip.dat");
  std::string target_ = folder_.File("old.mdb");
  std::string lock_ = jet::LockFilePath(target_);
  std::string copy_ = jet::Database::TransactionCopyPath(target_);
};

// A read-only old target, a read-only stale lock file and a stale transaction copy: the target
// and the copy go, the lock file is held with this computer's record until the hold is let go.
// Without an old target a stale copy goes all the same: the template is copied there next.
TEST_F(StartTest, RemovesTheOldFilesAndHoldsTheLockFileUntilLetGo) {
  for (const bool old_target : {true, false}) {
    SCOPED_TRACE(old_target ? "an old target" : "no old target");
    if (old_target) WriteFileBytes(target_, "old");
    WriteFileBytes(lock_, StaleLockFile());
    WriteFileBytes(copy_, "half a transaction");
    for (const std::string& path : {target_, lock_}) {
      if (FileExists(path)) {
        fs::permissions(path, fs::perms::owner_read, fs::perm_options::replace);
      }
    }
    StartOutcome started = Start();
    ASSERT_TRUE(std::holds_alternative<PreparedTarget>(started))
        << std::get<StartRefusal>(started).reason;
    PreparedTarget& prepared = std::get<PreparedTarget>(started);
    EXPECT_EQ(prepared.target, target_);
    EXPECT_FALSE(FileExists(target_));
    EXPECT_FALSE(FileExists(copy_));
    ASSERT_NE(prepared.hold, nullptr);
    EXPECT_EQ(ReadFileBytes(lock_).substr(32, 5), "Admin");
    EXPECT_TRUE(platform::IsLockedByConnection(lock_));
    prepared.hold.reset();
    EXPECT_FALSE(FileExists(lock_));
  }
}

// The hold is what the run's connection opens the target with: one without it is refused, and
// so is a second start. The lock file stays until both have let go.
TEST_F(StartTest, TheHoldIsHandedToTheConnectionAndNothingElseGetsIn) {
  StartOutcome started = Start();
  ASSERT_TRUE(std::holds_alternative<PreparedTarget>(started));
  PreparedTarget& prepared = std::get<PreparedTarget>(started);
  testing::PrepareFreshTarget(target_);

  const StartOutcome second = Start();
  ASSERT_TRUE(std::holds_alternative<StartRefusal>(second));
  EXPECT_NE(std::get<StartRefusal>(second).reason.find("in use"), std::string::npos);
  jet::Connection other;
  EXPECT_THROW(other.Open(jet::BuildConnectionString(target_)), jet::InUseError);

  jet::Connection run;
  run.Open(jet::BuildConnectionString(target_), "", "", jet::Connection::kConnectUnspecified,
           prepared.hold);
  // A hold on another database's lock file opens nothing.
  jet::Connection wrong;
  const std::string elsewhere = folder_.File("elsewhere.mdb");
  testing::PrepareFreshTarget(elsewhere);
  EXPECT_THROW(wrong.Open(jet::BuildConnectionString(elsewhere), "", "",
                          jet::Connection::kConnectUnspecified, prepared.hold),
               jet::Error);
  run.Close();
  EXPECT_TRUE(FileExists(lock_));
  prepared.hold.reset();
  EXPECT_FALSE(FileExists(lock_));
  EXPECT_FALSE(jet::IsDatabaseHeld(target_));
}

// Another start's run giving its copy the target's name, where a rename is a second name made
// and then the first removed: for a moment the copy and the target are one file. A start that
// looks then is refused as in use, which the target is, and changes nothing.
TEST_F(StartTest, AStartDuringAnotherOnesRenameIsRefusedAsInUse) {
  testing::PrepareFreshTarget(target_);
  fs::create_hard_link(target_, copy_);
  const std::shared_ptr<jet::LockFileHold> other = jet::HoldLockFile(target_, lock_);
  const auto before = Snapshot(folder_.Path());
  const StartOutcome started = Start();
  ASSERT_TRUE(std::holds_alternative<StartRefusal>(started));
  EXPECT_NE(std::get<StartRefusal>(started).reason.find("in use"), std::string::npos)
      << std::get<StartRefusal>(started).reason;
  EXPECT_EQ(Snapshot(folder_.Path()), before);
}

// A start that does not go on changes nothing, and leaves no lock file of its own: a start
// told to stop before the removal, and one on a target that an open connection holds, which
// goes through once the connection is closed.
TEST_F(StartTest, AStartThatDoesNotGoOnRemovesNothing) {
  WriteFileBytes(target_, "old");
  const auto before = Snapshot(folder_.Path());
  int asked = 0;
  const StartOutcome stopped = Start([&] {
    ++asked;
    EXPECT_TRUE(FileExists(lock_)) << "asked once the target is held";
    return false;
  });
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(std::holds_alternative<StartRefusal>(stopped));
  EXPECT_NE(std::get<StartRefusal>(stopped).reason.find("interrupted"), std::string::npos);
  EXPECT_EQ(Snapshot(folder_.Path()), before);

  fs::remove(target_);
  testing::PrepareFreshTarget(target_);
  const auto fresh = Snapshot(folder_.Path());
  {
    jet::Connection holder;
    holder.Open(jet::BuildConnectionString(target_));
    const std::string lock = ReadFileBytes(lock_);
    const StartOutcome held = Start([] { return true; });
    ASSERT_TRUE(std::holds_alternative<StartRefusal>(held));
    EXPECT_NE(std::get<StartRefusal>(held).reason.find("in use"), std::string::npos);
    EXPECT_TRUE(FileExists(target_));
    EXPECT_EQ(ReadFileBytes(lock_), lock);
  }
  EXPECT_EQ(Snapshot(folder_.Path()), fresh);
  EXPECT_TRUE(std::holds_alternative<PreparedTarget>(Start()));
  EXPECT_FALSE(FileExists(target_));
}

}  // namespace
}  // namespace velmora
