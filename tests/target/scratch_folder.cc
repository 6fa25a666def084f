/*
 * Names a directory after the running test plus a random number per process and a counter, so that
 * repeated objects and parallel runs stay apart, and deletes the tree when the object goes; the
 * read and write helpers report trouble as test failures, not exceptions.
 */
#include "tests/target/scratch_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace velmora::testing {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  static std::atomic<int> counter{0};
  // Two test runs at once (a plain and a sanitizer build, say) must not share folders.
  static const std::string run = std::to_string(std::random_device{}());
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The info pointer is null when no test is running, hence the fallback name.
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
  for (char& c : name) {
    // Parameterized names contain slashes, which would otherwise turn one folder name into nested
    // directories.
    if (c == '/') c = '_';
  }
  fs::path path = fs::path(::testing::TempDir()) /
                  ("velmora-" + name + "-" + run + "-" + std::to_string(++counter));
  fs::remove_all(path);
  fs::create_directories(path);
  path_ = path.string();
}

ScratchFolder::~ScratchFolder() {
  // A destructor must not throw, so a failed removal is dropped.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string ScratchFolder::File(const std::string& name) const {
  return (fs::path(path_) / name).string();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // ASSERT_TRUE returns from this function only; the calling test carries on.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

}  // namespace velmora::testing
