/*
 * Gives tests a uniquely named folder under the system's temporary directory, and fixture helpers
 * that throw when a file cannot be opened or written. Names cross between UTF-8 strings and
 * filesystem paths as char8_t text, so the narrow code page of Windows plays no part.
 */
#include "tests/platform/temp_folder.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace velmora::testing {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path FsPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Flushing here brings a failed open or a full disk to light; the stream's destructor would hide
  // it.
  if (!out.flush()) throw std::runtime_error("cannot write fixture " + Utf8(path));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read fixture " + Utf8(path));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempFolder::TempFolder(const std::string& name) {
  // Tells apart folders made by one process even if stamp and salt repeat: the first name ends in
  // "-0", the next in "-1".
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  const unsigned salt = std::random_device{}();
  path_ =
      fs::temp_directory_path() / FsPath(name + "-" + std::to_string(stamp) + "-" +
                                         std::to_string(salt) + "-" + std::to_string(counter++));
  fs::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Read-only entries would stop the removal on some systems.
  for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  // With an error code, an entry that cannot be removed stays behind instead of throwing out of
  // the destructor.
  fs::remove_all(path_, ignored);
}

std::string TempFolder::File(const std::string& name) const { return Utf8(path_ / FsPath(name)); }

}  // namespace velmora::testing
