// Folders with paths longer than MAX_PATH for the Windows tests. Windows builds only.
#pragma once

#include <string>
#include <vector>

namespace velmora::testing {

// Folders made one by one, and removed with the files in them when it goes, in the
// extended-length form that Windows needs for paths longer than MAX_PATH; the standard
// library's own removal (TempFolder's) does not reach them under wine either. Made inside a
// TempFolder, after it, so that they are gone before it is removed.
class LongFolders {
 public:
  explicit LongFolders(const std::string& first) { Make(first); }
  ~LongFolders();
  LongFolders(const LongFolders&) = delete;
  LongFolders& operator=(const LongFolders&) = delete;

  // Makes the folder at path, inside the last one made; a failure is a test failure.
  void Make(const std::string& path);

 private:
  std::vector<std::wstring> made_;
};

}  // namespace velmora::testing
