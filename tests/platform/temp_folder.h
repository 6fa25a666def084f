// A fresh folder per test, removed with everything in it afterwards, and small file helpers
// that go through the standard library rather than through the code under test.
#pragma once

#include <filesystem>
#include <string>

namespace velmora::testing {

// A UTF-8 path for the file services, from a path of the standard library, and back.
std::string Utf8(const std::filesystem::path& path);
std::filesystem::path FsPath(const std::string& utf8);

void WriteFile(const std::filesystem::path& path, const std::string& content);
std::string ReadFile(const std::filesystem::path& path);

class TempFolder {
 public:
  // name may be given to test folder names outside ASCII; it is made unique by a suffix.
  explicit TempFolder(const std::string& name = "velmora-platform");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The UTF-8 path of an entry in the folder.
  std::string File(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace velmora::testing
