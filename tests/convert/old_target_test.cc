#include "convert/old_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "jet/ado.h"
#include "tests/support/fresh_target.h"
#include "tests/target/scratch_folder.h"

namespace velmora {
namespace {

using testing::FileExists;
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
    EXPECT_EQ(LockFilePath(c.target), c.lock) << c.target;
  }
}

TEST(RemoveOldTargetTest, RemovesTargetAndLockWhateverTheirAttributes) {
  ScratchFolder folder;
  const std::string target = folder.File("old.mdb");
  const std::string lock = folder.File("old.ldb");
  WriteFileBytes(target, "old");
  WriteFileBytes(lock, "lock");
  std::filesystem::permissions(target, std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  RemoveOldTarget(target);
  EXPECT_FALSE(FileExists(target));
  EXPECT_FALSE(FileExists(lock));
}

TEST(RemoveOldTargetTest, CopyLeftByAKilledRunGoesWithTheTarget) {
  ScratchFolder folder;
  const std::string target = folder.File("killed.mdb");
  const std::string copy = folder.File(".killed.mdb.velmora-tmp");
  WriteFileBytes(target, "old");
  WriteFileBytes(copy, "half a transaction");
  RemoveOldTarget(target);
  EXPECT_FALSE(FileExists(target));
  EXPECT_FALSE(FileExists(copy));
}

TEST(RemoveOldTargetTest, LockBesideMissingTargetIsLeftAlone) {
  ScratchFolder folder;
  const std::string lock = folder.File("gone.ldb");
  WriteFileBytes(lock, "lock");
  RemoveOldTarget(folder.File("gone.mdb"));
  EXPECT_TRUE(FileExists(lock));
  // A folder is not a target either.
  RemoveOldTarget(folder.Path());
  EXPECT_TRUE(FileExists(folder.Path()));
}

TEST(RemoveOldTargetTest, MissingLockFileIsNoFailure) {
  ScratchFolder folder;
  const std::string target = folder.File("t.mdb");
  WriteFileBytes(target, "x");
  RemoveOldTarget(target);  // no lock file: its two steps fail quietly
  EXPECT_FALSE(FileExists(target));
}

TEST(RemoveOldTargetTest, TargetHeldByOpenConnectionIsNotRemoved) {
  ScratchFolder folder;
  const std::string target = folder.File("held.mdb");
  testing::PrepareFreshTarget(target);

  jet::Connection connection;
  connection.Open(jet::BuildConnectionString(target));
  RemoveOldTarget(target);
  EXPECT_TRUE(FileExists(target));
  EXPECT_TRUE(FileExists(LockFilePath(target)));
  connection.Close();

  RemoveOldTarget(target);
  EXPECT_FALSE(FileExists(target));
  EXPECT_FALSE(FileExists(LockFilePath(target)));
}

}  // namespace
}  // namespace velmora
