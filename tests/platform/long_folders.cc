/*
 * Makes nested folders one at a time through the wide Win32 calls, keeping each extended-length
 * path so that destruction can empty and remove them from the innermost outwards.
 */
#include "tests/platform/long_folders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/windows_file_path.h"

namespace velmora::testing {

LongFolders::~LongFolders() {
  // RemoveDirectoryW takes only an empty folder, so a child must go before its parent.
  for (auto level = made_.rbegin(); level != made_.rend(); ++level) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((*level + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const std::wstring file = *level + L"\\" + found.cFileName;
        // DeleteFileW refuses a read-only file.
        SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(file.c_str());
      } while (FindNextFileW(search, &found));
      FindClose(search);
    }
    RemoveDirectoryW(level->c_str());
  }
}

void LongFolders::Make(const std::string& path) {
  std::wstring wide;
  ASSERT_TRUE(platform::TryFilePath(path, wide)) << path;
  const std::wstring extended = platform::ExtendedLengthPath(wide);
  ASSERT_TRUE(CreateDirectoryW(extended.c_str(), nullptr)) << path;
  // A failed ASSERT_TRUE returns before this, so only folders made here are removed later.
  made_.push_back(extended);
}

}  // namespace velmora::testing
