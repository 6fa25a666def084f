// A fresh folder per test under the test temporary directory, removed with everything in it
// when the test ends.
#pragma once

#include <string>

namespace velmora::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The path of name inside the folder.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Writes bytes as the whole content of a file, replacing it.
void WriteFileBytes(const std::string& path, const std::string& bytes);
// The whole content of a file; fails the test when it cannot be read.
std::string ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace velmora::testing
