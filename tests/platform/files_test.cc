#include "platform/files.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <climits>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/platform/child_process.h"
#include "tests/platform/lock_probe.h"
#include "tests/platform/temp_folder.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using testing::FsPath;
using testing::ReadFile;
using testing::TempFolder;
using testing::Utf8;
using testing::WriteFile;

class FilesTest : public ::testing::Test {
 protected:
  TempFolder folder_;
};

// What the start command relies on: which paths name a source, and which an old target.
TEST_F(FilesTest, SourceAndTargetTests) {
  WriteFile(folder_.path() / "ip.dat", "data");
  WriteFile(folder_.path() / ".hidden.dat", "data");
  WriteFile(folder_.path() / "readonly.dat", "data");
  fs::permissions(folder_.path() / "readonly.dat",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  fs::create_directory(folder_.path() / "folder");
  fs::create_directory(folder_.path() / ".hidden-folder");
  WriteFile(folder_.path() / ".hidden-folder" / "inside.dat", "data");

  struct Case {
    std::string path;
    bool source;
    bool target;
  };
  const Case cases[] = {
      {folder_.File("ip.dat"), true, true},
#ifndef _WIN32
      {folder_.File(".hidden.dat"), false, true},  // a dot name counts as hidden
#endif
      {folder_.File("readonly.dat"), true, true},
      {folder_.File(".hidden-folder/inside.dat"), true, true},  // only the file's own name counts
      {folder_.File("folder"), false, false},
      {folder_.File("missing.dat"), false, false},
      {"", false, false},
      {folder_.File("*.dat"), false, false},  // wildcards are never expanded
      {folder_.File("ip.da?"), false, false},
      {folder_.File("ip.dat/inside"), false, false},  // a file used as a folder cannot be tested
      {folder_.File(std::string(5000, 'x')), false, false},  // a name too long to test
  };
#ifndef _WIN32
  // POSIX names may hold wildcard characters: then they name that one file and no other.
  WriteFile(folder_.path() / "*.dat", "data");
  EXPECT_TRUE(PassesSourceTest(folder_.File("*.dat")));
  RemoveFile(folder_.File("*.dat"));
  EXPECT_TRUE(PassesSourceTest(folder_.File("ip.dat")));
#endif
  for (const Case& c : cases) {
    EXPECT_EQ(PassesSourceTest(c.path), c.source) << c.path;
    EXPECT_EQ(PassesTargetTest(c.path), c.target) << c.path;
  }
}

#ifndef _WIN32
// A FIFO is no source but is an old target; testing its lock, or reading it, must not wait for
// a writer.
TEST_F(FilesTest, FifoIsATargetWhoseLockTestDoesNotBlock) {
  const std::string path = folder_.File("pipe.mdb");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_FALSE(PassesSourceTest(path));
  EXPECT_TRUE(PassesTargetTest(path));
  EXPECT_FALSE(IsLockedByConnection(path));
  for (const std::string& other : {path, std::string("/dev/null")}) {
    try {
      ReadWholeFile(other);
      ADD_FAILURE() << "read " << other;
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
    }
  }
  RemoveFile(path);
  EXPECT_FALSE(PassesTargetTest(path));
}

// Setting the attributes of a link leaves the file it leads to as it was.
TEST_F(FilesTest, NormalAttributesOfALinkLeaveItsFileAlone) {
  WriteFile(folder_.path() / "victim", "another file");
  fs::permissions(folder_.path() / "victim", fs::perms::owner_read, fs::perm_options::replace);
  fs::create_symlink(folder_.path() / "victim", folder_.path() / "link.mdb");
  SetNormalAttributes(folder_.File("link.mdb"));
  EXPECT_EQ(fs::status(folder_.path() / "victim").permissions(), fs::perms::owner_read);
}
#endif

// Which file a name is, however it is spelled, and what kind of file: a final link is not
// followed by FactsOfName, and is by FactsOfFile.
TEST_F(FilesTest, FactsTellTheFileWhateverItsSpelling) {
  WriteFile(folder_.path() / "a.dat", "abc");
  WriteFile(folder_.path() / "c.dat", "abc");
  fs::create_directory(folder_.path() / "sub");
  fs::create_hard_link(folder_.path() / "a.dat", folder_.path() / "b.dat");
  const FileFacts a = FactsOfName(folder_.File("a.dat"));
  EXPECT_EQ(a.kind, FileKind::kRegular);
  EXPECT_EQ(a.size, 3u);
  for (const std::string& same :
       {folder_.File("sub/../a.dat"), folder_.File("./a.dat"), folder_.File("b.dat")}) {
    EXPECT_EQ(FactsOfName(same).identity, a.identity) << same;
    EXPECT_EQ(FactsOfFile(same).identity, a.identity) << same;
  }
  EXPECT_FALSE(FactsOfName(folder_.File("c.dat")).identity == a.identity);
  EXPECT_EQ(FactsOfName(folder_.File("sub")).kind, FileKind::kFolder);
  for (const std::string& nothing :
       {folder_.File("missing"), folder_.File("a.dat/x"), folder_.File("none/x"), std::string(),
        folder_.File(std::string(5000, 'x'))}) {
    EXPECT_EQ(FactsOfName(nothing).kind, FileKind::kMissing) << nothing;
    EXPECT_EQ(FactsOfFile(nothing).kind, FileKind::kMissing) << nothing;
  }
#ifndef _WIN32
  fs::create_symlink(folder_.path() / "a.dat", folder_.path() / "link");
  fs::create_symlink(folder_.path() / "missing", folder_.path() / "dangling");
  ASSERT_EQ(mkfifo(folder_.File("fifo").c_str(), 0600), 0);
  EXPECT_EQ(FactsOfName(folder_.File("link")).kind, FileKind::kLink);
  EXPECT_EQ(FactsOfFile(folder_.File("link")).identity, a.identity);
  EXPECT_EQ(FactsOfName(folder_.File("dangling")).kind, FileKind::kLink);
  EXPECT_EQ(FactsOfFile(folder_.File("dangling")).kind, FileKind::kMissing);
  EXPECT_EQ(FactsOfName(folder_.File("fifo")).kind, FileKind::kOther);
  EXPECT_EQ(FactsOfName("/dev/null").kind, FileKind::kOther);
#endif
}

// A lock file's hold: made or taken over, seen by every process, refused to a second holder
// (in this process too), and removed by its holder alone.
TEST_F(FilesTest, AHeldFileIsHeldUntilItsHolderRemovesIt) {
  const std::string path = folder_.File("x.ldb");
  const std::string probe = testing::ProbePath();
  std::unique_ptr<HeldFile> held = HeldFile::TryHold(path);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Size(), 0u);
  held->Rewrite("record", 6);
  held->Rewrite("rec", 3);
  EXPECT_EQ(ReadWholeFile(path), "rec");
  EXPECT_EQ(HeldFile::TryHold(path), nullptr);
  EXPECT_TRUE(IsLockedByConnection(path));
  EXPECT_EQ(testing::RunChild(probe, {"locked", path}), testing::kProbeYes);
  EXPECT_EQ(testing::RunChild(probe, {"take", path}), testing::kProbeNo);
#ifdef _WIN32
  EXPECT_THROW(RemoveFile(path), FileError);  // nobody but its holder removes it
#endif
  held->RemoveAndRelease();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(IsLockedByConnection(path));

  // Left as a crash leaves it: the next holder takes it over, content and all.
  HeldFile::TryHold(path)->Rewrite("stale", 5);
  EXPECT_EQ(testing::RunChild(probe, {"take", path}), testing::kProbeYes);
  held = HeldFile::TryHold(path);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->Size(), 5u);
  held->RemoveAndRelease();

  fs::create_directory(folder_.path() / "dir.ldb");
  EXPECT_THROW(HeldFile::TryHold(folder_.File("dir.ldb")), FileError);
#ifndef _WIN32
  WriteFile(folder_.path() / "victim", "another file");
  fs::create_symlink(folder_.path() / "victim", folder_.path() / "link.ldb");
  ASSERT_EQ(mkfifo(folder_.File("fifo.ldb").c_str(), 0600), 0);
  EXPECT_THROW(HeldFile::TryHold(folder_.File("link.ldb")), FileError);
  EXPECT_THROW(HeldFile::TryHold(folder_.File("fifo.ldb")), FileError);
  EXPECT_EQ(ReadFile(folder_.path() / "victim"), "another file");
#endif
}

TEST_F(FilesTest, ReadOnlyTargetIsRemovedAfterSettingNormalAttributes) {
  const fs::path target = folder_.path() / "old.mdb";
  WriteFile(target, "old");
  fs::permissions(target, fs::perms::owner_read, fs::perm_options::replace);

  SetNormalAttributes(folder_.File("old.mdb"));
  EXPECT_NE(fs::status(target).permissions() & fs::perms::owner_write, fs::perms::none);
  RemoveFile(folder_.File("old.mdb"));
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(FilesTest, RemoveFileRemovesExactlyOneNamedFile) {
  WriteFile(folder_.path() / "a.mdb", "a");
  fs::create_directory(folder_.path() / "folder");

  EXPECT_THROW(RemoveFile(folder_.File("*.mdb")), FileError);
  EXPECT_THROW(RemoveFile(folder_.File("folder")), FileError);
  EXPECT_THROW(RemoveFile(folder_.File("missing.mdb")), FileError);
  EXPECT_THROW(SetNormalAttributes(folder_.File("missing.mdb")), FileError);
  EXPECT_TRUE(fs::exists(folder_.path() / "a.mdb"));
  EXPECT_TRUE(fs::is_directory(folder_.path() / "folder"));
}

TEST_F(FilesTest, NewFileWriterWritesExactlyTheBytesGiven) {
  const std::string path = folder_.File("new.mdb");
  const std::string bytes("\x00\x01\x00\x00 body \xff\x01\x00\x00\x00", 15);
  NewFileWriter writer(path);
  writer.Write(bytes.data(), 6);
  writer.Write(bytes.data() + 6, bytes.size() - 6);
  writer.Sync();
  EXPECT_EQ(ReadWholeFile(path), bytes);  // others may read while it is open
  writer.Close();
  writer.Close();  // a second close changes nothing
  EXPECT_EQ(ReadFile(FsPath(path)), bytes);
}

TEST_F(FilesTest, NewFileWriterRefusesExistingOrUncreatableFiles) {
  WriteFile(folder_.path() / "old.mdb", "keep");
  fs::create_directory(folder_.path() / "folder");
  for (const std::string& path : {folder_.File("old.mdb"), folder_.File("folder"),
                                  folder_.File("missing/new.mdb"), std::string()}) {
    try {
      NewFileWriter writer(path);
      ADD_FAILURE() << "created " << path;
    } catch (const FileError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(ReadFile(folder_.path() / "old.mdb"), "keep");
}

TEST_F(FilesTest, ReadWholeFileReadsEmptyAndLargeFilesAndFailsOnMissing) {
  std::string large(300000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  WriteFile(folder_.path() / "large", large);
  WriteFile(folder_.path() / "empty", "");
  EXPECT_EQ(ReadWholeFile(folder_.File("large")), large);
  EXPECT_EQ(ReadWholeFile(folder_.File("empty")), "");
  EXPECT_THROW(ReadWholeFile(folder_.File("missing")), FileError);
}

TEST_F(FilesTest, RandomAccessFileReadsAndWritesAtOffsets) {
  const std::string path = folder_.File("db.mdb");
  RandomAccessFile file(path, RandomAccessFile::Mode::kCreateNew);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 0u);
  file.WriteAt(4096, "page", 4);  // past the end: the gap reads as zeros
  file.WriteAt(0, "head", 4);
  file.Sync();
  EXPECT_EQ(file.Size(), 4100u);

  char buffer[8] = {};
  file.ReadAt(4094, buffer, 6);
  EXPECT_EQ(std::string(buffer, 6), std::string("\0\0page", 6));
  EXPECT_THROW(file.ReadAt(4097, buffer, 4), FileError);  // the file ends early
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_THROW(file.ReadAt(0, buffer, 1), FileError);

  EXPECT_THROW(RandomAccessFile(path, RandomAccessFile::Mode::kCreateNew), FileError);
  EXPECT_THROW(RandomAccessFile(folder_.File("missing.mdb"), RandomAccessFile::Mode::kOpenExisting),
               FileError);
  RandomAccessFile again(path, RandomAccessFile::Mode::kOpenExisting);
  again.ReadAt(0, buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "head");
}

// A reader opens a file nobody may write, reads it at offsets, and can change nothing.
TEST_F(FilesTest, ARandomAccessReaderOpensAReadOnlyFileAndNeverWrites) {
  const std::string path = folder_.File("readonly.mdb");
  const fs::path file = folder_.path() / "readonly.mdb";
  WriteFile(file, "head and page");
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  {
    RandomAccessFile reader(path, RandomAccessFile::Mode::kReadOnly);
    EXPECT_EQ(reader.Size(), 13u);
    char buffer[4] = {};
    reader.ReadAt(9, buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "page");
    // Refused by the system itself, whoever runs the test: the handle has no write access.
    EXPECT_THROW(reader.WriteAt(0, "XXXX", 4), FileError);
    EXPECT_THROW(reader.WriteAt(13, "more", 4), FileError);
  }
  EXPECT_EQ(ReadFile(file), "head and page");
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);  // so the folder goes
  EXPECT_THROW(RandomAccessFile(folder_.File("missing.mdb"), RandomAccessFile::Mode::kReadOnly),
               FileError);
}

// The lock must be visible to another program, and a test of it must not take it away.
TEST_F(FilesTest, DatabaseLockIsSeenByOtherConnectionsAndProcesses) {
  const std::string path = folder_.File("db.mdb");
  WriteFile(FsPath(path), std::string(4096, '\0'));
  const std::string probe = testing::ProbePath();
  EXPECT_FALSE(IsLockedByConnection(path));
  EXPECT_FALSE(IsLockedByConnection(folder_.File("missing.mdb")));

  RandomAccessFile holder(path, RandomAccessFile::Mode::kOpenExisting);
  ASSERT_TRUE(holder.TryLock());
  EXPECT_TRUE(holder.TryLock());  // taking it again keeps it
  EXPECT_TRUE(IsLockedByConnection(path));
  EXPECT_EQ(testing::RunChild(probe, {"locked", path}), testing::kProbeYes);
  EXPECT_EQ(testing::RunChild(probe, {"trylock", path}), testing::kProbeNo);
  RandomAccessFile other(path, RandomAccessFile::Mode::kOpenExisting);
  EXPECT_FALSE(other.TryLock());

  holder.Unlock();
  EXPECT_FALSE(IsLockedByConnection(path));
  EXPECT_EQ(testing::RunChild(probe, {"locked", path}), testing::kProbeNo);
  ASSERT_TRUE(other.TryLock());
  EXPECT_TRUE(IsLockedByConnection(path));
  other.Close();  // closing releases the lock
  EXPECT_FALSE(IsLockedByConnection(path));
  EXPECT_EQ(testing::RunChild(probe, {"trylock", path}), testing::kProbeYes);
  EXPECT_TRUE(holder.TryLock());
}

TEST_F(FilesTest, ReplaceFileSwapsInTheNewContent) {
  WriteFile(folder_.path() / "new.tmp", "new");
  WriteFile(folder_.path() / "db.mdb", "old");
  ReplaceFile(folder_.File("new.tmp"), folder_.File("db.mdb"));
  EXPECT_EQ(ReadFile(folder_.path() / "db.mdb"), "new");
  EXPECT_FALSE(fs::exists(folder_.path() / "new.tmp"));

  WriteFile(folder_.path() / "second.tmp", "second");
  ReplaceFile(folder_.File("second.tmp"), folder_.File("absent.mdb"));
  EXPECT_EQ(ReadFile(folder_.path() / "absent.mdb"), "second");

  WriteFile(folder_.path() / "synced.tmp", "synced");
  ReplaceDurableFile(folder_.File("synced.tmp"), folder_.File("absent.mdb"));
  EXPECT_EQ(ReadFile(folder_.path() / "absent.mdb"), "synced");
  EXPECT_FALSE(fs::exists(folder_.path() / "synced.tmp"));

  EXPECT_THROW(ReplaceFile(folder_.File("missing.tmp"), folder_.File("db.mdb")), FileError);
  EXPECT_THROW(ReplaceDurableFile(folder_.File("missing.tmp"), folder_.File("db.mdb")), FileError);
  EXPECT_EQ(ReadFile(folder_.path() / "db.mdb"), "new");
}

// A new name that is free is given in one step; one that is taken, by a file, a folder or a
// link, is never replaced, and both names stay as they were.
TEST_F(FilesTest, RenameWithoutReplacingNeverReplaces) {
  WriteFile(folder_.path() / "copy.tmp", "new");
  RenameWithoutReplacing(folder_.File("copy.tmp"), folder_.File("db.mdb"));
  EXPECT_EQ(ReadFile(folder_.path() / "db.mdb"), "new");
  EXPECT_FALSE(fs::exists(folder_.path() / "copy.tmp"));

  WriteFile(folder_.path() / "other.mdb", "someone's");
  fs::create_directory(folder_.path() / "folder.mdb");
  std::vector<std::string> taken = {"other.mdb", "folder.mdb"};
#ifndef _WIN32
  fs::create_symlink(folder_.path() / "nowhere", folder_.path() / "link.mdb");
  taken.push_back("link.mdb");
#endif
  for (const std::string& name : taken) {
    SCOPED_TRACE(name);
    EXPECT_THROW(RenameWithoutReplacing(folder_.File("db.mdb"), folder_.File(name)), FileError);
    EXPECT_EQ(ReadFile(folder_.path() / "db.mdb"), "new");
  }
  EXPECT_EQ(ReadFile(folder_.path() / "other.mdb"), "someone's");
  EXPECT_TRUE(fs::is_directory(folder_.path() / "folder.mdb"));
#ifndef _WIN32
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder_.path() / "link.mdb")));
#endif
  EXPECT_THROW(RenameWithoutReplacing(folder_.File("missing.tmp"), folder_.File("new.mdb")),
               FileError);
}

// A path longer than the system's usual limit (PATH_MAX) in a folder whose own path is not goes
// through every call, as the engine's transaction copy beside a target at the limit does; a
// name longer than any folder takes does not fit.
TEST_F(FilesTest, PathsLongerThanTheUsualLimitWork) {
  constexpr std::size_t kFolderName = 100;
  constexpr std::size_t kNameLength = 40;
#ifdef _WIN32
  // Folders are made by the standard library, which Windows limits to the ordinary form.
  constexpr std::size_t kFolderLength = 240;
#else
  constexpr std::size_t kFolderLength = PATH_MAX - kNameLength / 2;
#endif
  fs::path deep = folder_.path();
  while (Utf8(deep).size() + 1 + kFolderName < kFolderLength) deep /= std::string(kFolderName, 'f');
  deep /= std::string(kFolderLength - Utf8(deep).size() - 1, 'g');
  fs::create_directories(deep);
  const std::string folder = Utf8(deep) + PathSeparator();
  const std::string a = folder + std::string(kNameLength, 'a');
  const std::string b = folder + std::string(kNameLength, 'b');
  ASSERT_GE(a.size(), static_cast<std::size_t>(PATH_MAX));
  const std::string probe = testing::ProbePath();

  EXPECT_TRUE(NameFits(a));
  {
    NewFileWriter writer(a);
    writer.Write("new", 3);
    writer.Close();
  }
  EXPECT_EQ(FactsOfName(a).kind, FileKind::kRegular);
  EXPECT_EQ(FactsOfFile(a).size, 3u);
  EXPECT_TRUE(PassesSourceTest(a));
  EXPECT_TRUE(PassesTargetTest(a));
  EXPECT_EQ(ReadWholeFile(a), "new");
  {
    RandomAccessFile copy(b, RandomAccessFile::Mode::kCreateNew);
    copy.WriteAt(0, "copy", 4);
    ASSERT_TRUE(copy.TryLock());
    EXPECT_TRUE(IsLockedByConnection(b));
    EXPECT_EQ(testing::RunChild(probe, {"locked", b}), testing::kProbeYes);
    copy.Sync();
    copy.Close();
  }
  EXPECT_FALSE(IsLockedByConnection(b));
  ReplaceDurableFile(b, a);
  EXPECT_EQ(ReadWholeFile(a), "copy");
  EXPECT_EQ(FactsOfName(b).kind, FileKind::kMissing);
  RenameWithoutReplacing(a, b);
  RenameWithoutReplacing(b, a);
  EXPECT_EQ(ReadWholeFile(a), "copy");
  std::unique_ptr<HeldFile> held = HeldFile::TryHold(b);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(testing::RunChild(probe, {"take", b}), testing::kProbeNo);
  held->RemoveAndRelease();
  EXPECT_EQ(FactsOfName(b).kind, FileKind::kMissing);
  SetNormalAttributes(a);
  RemoveFile(a);
  EXPECT_EQ(FactsOfName(a).kind, FileKind::kMissing);
  EXPECT_FALSE(NameFits(folder + std::string(300, 'n')));
  EXPECT_TRUE(NameFits(folder_.File("missing") + PathSeparator() + "x.mdb"));
}

TEST(ProgramFolderTest, HoldsTheProgramsBuiltBesideIt) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), PathSeparator());
  EXPECT_TRUE(PassesSourceTest(testing::ProbePath()));
  EXPECT_FALSE(ComputerName().empty());
}

// Folder names outside ASCII go through every call unharmed.
TEST(ChineseFolderTest, FileServicesWorkEndToEnd) {
  TempFolder folder("测试目录");
  const std::string target = folder.File("目标.mdb");
  {
    NewFileWriter writer(target);
    writer.Write("模板", std::string("模板").size());
    writer.Close();
  }
  EXPECT_TRUE(PassesSourceTest(target));
  EXPECT_TRUE(PassesTargetTest(target));
  EXPECT_EQ(ReadWholeFile(target), "模板");
  EXPECT_TRUE(fs::exists(folder.path() / FsPath("目标.mdb")));
  {
    RandomAccessFile file(target, RandomAccessFile::Mode::kOpenExisting);
    ASSERT_TRUE(file.TryLock());
    EXPECT_TRUE(IsLockedByConnection(target));
    EXPECT_EQ(testing::RunChild(testing::ProbePath(), {"locked", target}), testing::kProbeYes);
  }
  EXPECT_FALSE(IsLockedByConnection(target));
  WriteFile(folder.path() / FsPath("新.tmp"), "新");
  ReplaceFile(folder.File("新.tmp"), target);
  EXPECT_EQ(ReadWholeFile(target), "新");
  SetNormalAttributes(target);
  RemoveFile(target);
  EXPECT_FALSE(PassesTargetTest(target));
}

}  // namespace
}  // namespace velmora::platform
