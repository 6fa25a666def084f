#include "convert/old_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "jet/ado.h"
#include "jet/database.h"
#include "jet/lock_file.h"
#include "platform/files.h"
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

// What a killed run leaves as its lock file: one record of another computer.
std::string StaleLockFile() {
  const jet::Bytes record = jet::LockRecord("another computer");
  return std::string(record.begin(), record.end());
}

TEST(RemoveOldTargetTest, RemovesTargetAndLockWhateverTheirAttributes) {
  ScratchFolder folder;
  const std::string target = folder.File("old.mdb");
  const std::string lock = folder.File("old.ldb");
  WriteFileBytes(target, "old");
  WriteFileBytes(lock, StaleLockFile());
  for (const std::string& path : {target, lock}) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
  }
  RemoveOldTarget(target);
  EXPECT_FALSE(FileExists(target));
  EXPECT_FALSE(FileExists(lock));
}

// Only our own files go: a file at the lock file's name that is no lock file, a lock file that
// another connection holds, and (where links are made) a link in the target's place, with the
// file it leads to.
TEST(RemoveOldTargetTest, WhatIsNotOursStays) {
  ScratchFolder folder;
  const std::string notes = folder.File("notes.ldb");
  WriteFileBytes(folder.File("notes.mdb"), "old");
  WriteFileBytes(notes, "somebody's notes");
  RemoveOldTarget(folder.File("notes.mdb"));
  EXPECT_FALSE(FileExists(folder.File("notes.mdb")));
  EXPECT_EQ(testing::ReadFileBytes(notes), "somebody's notes");

  const std::string held = folder.File("held.mdb");
  WriteFileBytes(held, "old");
  const auto holder = platform::HeldFile::TryHold(LockFilePath(held));
  ASSERT_NE(holder, nullptr);
  RemoveOldTarget(held);  // held through its lock file: in use, not old
  EXPECT_TRUE(FileExists(held));
  EXPECT_TRUE(FileExists(LockFilePath(held)));

#ifndef _WIN32
  const std::string victim = folder.File("victim.txt");
  const std::string link = folder.File("link.mdb");
  WriteFileBytes(victim, "another file");
  std::filesystem::permissions(victim, std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);
  std::filesystem::create_symlink(victim, link);
  RemoveOldTarget(link);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::status(victim).permissions(), std::filesystem::perms::owner_read);
#endif
}

TEST(RemoveOldTargetTest, CopyLeftByAKilledRunGoesWithTheTarget) {
  ScratchFolder folder;
  const std::string target = folder.File("killed.mdb");
  const std::string copy = jet::Database::TransactionCopyPath(target);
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
