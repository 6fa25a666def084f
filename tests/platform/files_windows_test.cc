// What only Windows has: share modes that keep an open file from being deleted, and the
// read-only, hidden and system attributes.
#include <windows.h>
// windows.h names its own ReplaceFile as a macro; ours is a function of this layer.
#undef ReplaceFile

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/mapped_file.h"
#include "platform/windows_file_path.h"
#include "tests/platform/long_folders.h"
#include "tests/platform/temp_folder.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;
using testing::FsPath;
using testing::TempFolder;
using testing::WriteFile;

std::wstring Wide(const std::string& path) { return FsPath(path).wstring(); }

void SetAttributes(const std::string& path, DWORD attributes) {
  ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), attributes)) << path;
}

TEST(WindowsFilesTest, AttributesDecideTheSourceTestButNotTheTargetTest) {
  TempFolder folder;
  struct Case {
    const char* name;
    DWORD attributes;
    bool source;
  };
  const Case cases[] = {
      {"normal.dat", FILE_ATTRIBUTE_NORMAL, true},
      {"archive.dat", FILE_ATTRIBUTE_ARCHIVE, true},
      {"readonly.dat", FILE_ATTRIBUTE_READONLY, true},
      {"hidden.dat", FILE_ATTRIBUTE_HIDDEN, false},
      {"system.dat", FILE_ATTRIBUTE_SYSTEM, false},
  };
  for (const Case& c : cases) {
    const std::string path = folder.File(c.name);
    WriteFile(FsPath(path), "data");
    SetAttributes(path, c.attributes);
    EXPECT_EQ(PassesSourceTest(path), c.source) << c.name;
    EXPECT_TRUE(PassesTargetTest(path)) << c.name;
  }
  EXPECT_FALSE(PassesSourceTest(std::string("bad\xff.dat")));  // not UTF-8: names no file
}

TEST(WindowsFilesTest, ReadOnlyHiddenSystemTargetIsRemovedOnlyAfterSettingNormalAttributes) {
  TempFolder folder;
  const std::string path = folder.File("old.mdb");
  WriteFile(FsPath(path), "old");
  SetAttributes(path, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);

  EXPECT_THROW(RemoveFile(path), FileError);  // read-only files refuse deletion
  EXPECT_TRUE(PassesTargetTest(path));
  SetNormalAttributes(path);
  constexpr DWORD kCleared =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  EXPECT_EQ(GetFileAttributesW(Wide(path).c_str()) & kCleared, 0u);
  RemoveFile(path);
  EXPECT_FALSE(PassesTargetTest(path));
}

TEST(WindowsFilesTest, FileHeldOpenWithoutDeleteSharingIsNotRemoved) {
  TempFolder folder;
  const std::string path = folder.File("held.mdb");
  WriteFile(FsPath(path), "held");
  const HANDLE other = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_THROW(RemoveFile(path), FileError);
  EXPECT_TRUE(PassesTargetTest(path));
  CloseHandle(other);
  RemoveFile(path);
  EXPECT_FALSE(PassesTargetTest(path));
}

TEST(WindowsFilesTest, OpenDatabaseCannotBeRemovedButCanBeRead) {
  TempFolder folder;
  const std::string path = folder.File("db.mdb");
  WriteFile(FsPath(path), "page");
  RandomAccessFile database(path, RandomAccessFile::Mode::kOpenExisting);
  ASSERT_TRUE(database.TryLock());
  EXPECT_THROW(RemoveFile(path), FileError);
  EXPECT_EQ(ReadWholeFile(path), "page");  // the lock keeps no reader from the data
  database.Close();
  RemoveFile(path);
}

// The engine must close its own handle before it replaces the database with a committed copy.
TEST(WindowsFilesTest, ReplaceFileFailsWhileTheTargetIsOpenAndChangesNothing) {
  TempFolder folder;
  const std::string target = folder.File("db.mdb");
  const std::string copy = folder.File("db.mdb.new");
  WriteFile(FsPath(target), "old");
  WriteFile(FsPath(copy), "new");
  {
    RandomAccessFile database(target, RandomAccessFile::Mode::kOpenExisting);
    EXPECT_THROW(ReplaceFile(copy, target), FileError);
  }
  EXPECT_EQ(ReadWholeFile(target), "old");
  EXPECT_EQ(ReadWholeFile(copy), "new");
  ReplaceFile(copy, target);
  EXPECT_EQ(ReadWholeFile(target), "new");
  EXPECT_FALSE(PassesTargetTest(copy));
}

TEST(WindowsFilesTest, NewFileLetsOthersReadButNotWrite) {
  TempFolder folder;
  const std::string path = folder.File("new.mdb");
  NewFileWriter writer(path);
  writer.Write("abc", 3);
  const HANDLE reader =
      CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  const HANDLE other_writer =
      CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other_writer, INVALID_HANDLE_VALUE);
  if (other_writer != INVALID_HANDLE_VALUE) CloseHandle(other_writer);
  writer.Close();
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

// The extended-length form that paths too long for MAX_PATH are handed over in: the full path
// after "\\?\", or "\\?\UNC\" for a share; what is in that form, or names a device,
// already stays as it is.
TEST(WindowsFilesTest, ExtendedLengthFormOfEveryKindOfPath) {
  std::wstring current(MAX_PATH, L'\0');
  current.resize(GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()));
  ASSERT_FALSE(current.empty());
  if (current.back() == L'\\') current.pop_back();  // a drive's root
  const std::wstring parent = current.substr(0, current.find_last_of(L'\\'));
  struct Case {
    std::wstring path;
    std::wstring extended;
  };
  const Case cases[] = {
      {L"C:\\data\\ip.mdb", L"\\\\?\\C:\\data\\ip.mdb"},
      {L"C:/data/./old/../ip.mdb", L"\\\\?\\C:\\data\\ip.mdb"},
      {L"ip.mdb", L"\\\\?\\" + current + L"\\ip.mdb"},
      {L"..\\ip.mdb", L"\\\\?\\" + parent + L"\\ip.mdb"},
      {L"\\\\server\\share\\data\\ip.mdb", L"\\\\?\\UNC\\server\\share\\data\\ip.mdb"},
      {L"//server/share/data/../ip.mdb", L"\\\\?\\UNC\\server\\share\\ip.mdb"},
      {L"\\\\?\\C:\\data\\ip.mdb", L"\\\\?\\C:\\data\\ip.mdb"},
      {L"\\\\?\\UNC\\server\\share\\ip.mdb", L"\\\\?\\UNC\\server\\share\\ip.mdb"},
      {L"\\\\.\\NUL", L"\\\\.\\NUL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtendedLengthPath(c.path), c.extended) << testing::Utf8(c.path);
  }

  // Handed over as given while they fit; in the extended-length form when they do not.
  const std::string long_name = std::string(300, 'x') + ".mdb";
  struct Given {
    std::string path;
    std::wstring wide;
  };
  const Given given[] = {
      {"C:\\data\\ip.mdb", L"C:\\data\\ip.mdb"},
      {"C:/data/ip.mdb", L"C:/data/ip.mdb"},
      {"ip.mdb", L"ip.mdb"},
      {"NUL", L"NUL"},
      {"C:\\数据\\目标.mdb", L"C:\\数据\\目标.mdb"},
      {"C:/data/" + long_name,
       L"\\\\?\\C:\\data\\" + std::wstring(long_name.begin(), long_name.end())},
      {"\\\\server\\share\\" + long_name,
       L"\\\\?\\UNC\\server\\share\\" + std::wstring(long_name.begin(), long_name.end())},
      {long_name, L"\\\\?\\" + current + L"\\" + std::wstring(long_name.begin(), long_name.end())},
  };
  for (const Given& g : given) {
    std::wstring wide;
    EXPECT_TRUE(TryFilePath(g.path, wide)) << g.path;
    EXPECT_EQ(wide, g.wide) << g.path;
  }
  std::wstring wide = L"left over";
  EXPECT_FALSE(TryFilePath(std::string("bad\xff.mdb"), wide));
  EXPECT_TRUE(wide.empty());
}

// Every file call takes a folder path longer than MAX_PATH, made here in the extended-length
// form that Windows needs for it (wine takes either).
TEST(WindowsFilesTest, FilesInAFolderPathLongerThanMaxPath) {
  TempFolder folder;
  std::string deep = testing::Utf8(folder.path()) + "\\long";
  testing::LongFolders levels(deep);
  while (deep.size() <= MAX_PATH + 40) levels.Make(deep += "\\" + std::string(60, 'f'));
  ASSERT_EQ(FactsOfName(deep).kind, FileKind::kFolder);
  const std::string path = deep + "\\目标.mdb";
  {
    NewFileWriter writer(path);
    writer.Write("abc", 3);
    writer.Close();
  }
  EXPECT_TRUE(PassesSourceTest(path));
  EXPECT_EQ(ReadWholeFile(path), "abc");
  EXPECT_EQ(MappedFile(path).Size(), 3);
  SetAttributes(path, FILE_ATTRIBUTE_READONLY);
  SetNormalAttributes(path);
  RemoveFile(path);
  EXPECT_FALSE(PassesTargetTest(path));
  EXPECT_TRUE(NameFits(path));
  EXPECT_FALSE(NameFits(deep + "\\" + std::string(300, 'n')));
  EXPECT_FALSE(NameFits("C:\\" + std::string(40000, 'n')));
}

}  // namespace
}  // namespace velmora::platform
