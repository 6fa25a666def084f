// The stream: short reads at the end, none past it, positions beyond the end, the failures
// of a closed stream and of an unreadable file, and a file read through its mapping: no copy
// of it, what is not a regular file refused, and a file that shrinks while it is read.
#include "source/stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <system_error>

#include "source/read_failure.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/source_builder.h"

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

Stream OpenWith(std::string bytes) {
  Stream stream;
  stream.SetMode(Stream::kModeReadWrite);
  stream.SetType(Stream::kTypeBinary);
  stream.Open();
  stream.LoadFromBytes(std::move(bytes));
  return stream;
}

TEST(StreamTest, ReadsReturnFewerBytesAtTheEndAndNonePastIt) {
  Stream stream = OpenWith("abcde");
  std::vector<std::uint8_t> bytes{9, 9, 9, 9, 9, 9, 9, 9};
  stream.Read(3, bytes);
  EXPECT_THAT(bytes, ElementsAre('a', 'b', 'c'));  // the whole array is replaced
  EXPECT_EQ(stream.Position(), 3);
  EXPECT_FALSE(stream.EOS());
  stream.Read(7, bytes);
  EXPECT_THAT(bytes, ElementsAre('d', 'e'));
  EXPECT_EQ(stream.Position(), 5);
  EXPECT_TRUE(stream.EOS());
  stream.Read(1, bytes);
  EXPECT_THAT(bytes, IsEmpty());
  EXPECT_EQ(stream.Position(), 5);

  stream.SetPosition(1000);  // beyond the end is a position, but no byte is there
  stream.Read(4, bytes);
  EXPECT_THAT(bytes, IsEmpty());
  EXPECT_EQ(stream.Position(), 1000);
  EXPECT_TRUE(stream.EOS());
  EXPECT_THROW(stream.ReadByte(), ReadFailure);

  stream.SetPosition(4);
  EXPECT_EQ(stream.ReadByte(), 'e');
  try {
    stream.ReadByte();
    FAIL() << "read past the end";
  } catch (const ReadFailure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("read past end of data at offset 5"));
  }
}

TEST(StreamTest, CloseReleasesTheContentAndOpenStartsEmpty) {
  Stream stream = OpenWith("xyz");
  EXPECT_EQ(stream.Size(), 3);
  EXPECT_THROW(stream.Open(), ReadFailure);  // already open
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_EQ(stream.Size(), 0);
  stream.Close();  // a second close does nothing

  std::vector<std::uint8_t> bytes;
  EXPECT_THROW(stream.Read(1, bytes), ReadFailure);
  EXPECT_THROW(stream.SetPosition(0), ReadFailure);
  EXPECT_THROW(stream.LoadFromBytes("a"), ReadFailure);

  stream.Open();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_TRUE(stream.EOS());
  EXPECT_EQ(stream.Mode(), Stream::kModeReadWrite);  // kept across close and open
  EXPECT_EQ(stream.Type(), Stream::kTypeBinary);
}

TEST(StreamTest, NegativePositionsAndCountsFail) {
  Stream stream = OpenWith("abc");
  EXPECT_THROW(stream.SetPosition(-1), ReadFailure);
  std::vector<std::uint8_t> bytes;
  EXPECT_THROW(stream.Read(-1, bytes), ReadFailure);
}

TEST(StreamTest, LoadFromFileOfAMissingFileNamesThePath) {
  Stream stream;
  stream.Open();
  const std::string path = ::testing::TempDir() + "/no-such-source.dat";
  try {
    stream.LoadFromFile(path);
    FAIL() << "loaded a missing file";
  } catch (const ReadFailure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("no-such-source.dat"));
  }
}

// A scratch folder of the test's own, removed afterwards.
class StreamFileTest : public ::testing::Test {
 protected:
  ~StreamFileTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

  std::string folder_ = testing::NewScratchFolder("velmora-stream");
};

TEST_F(StreamFileTest, AFileIsReadThroughItsMappingNotACopy) {
  const std::string path = File("source.dat");
  test::WriteBytes(path, std::string(10000, 'a'));
  Stream stream;
  stream.Open();
  stream.LoadFromFile(path);
  EXPECT_EQ(stream.Size(), 10000);
  {
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(9000);
    out.put('Z');
  }
  stream.SetPosition(9000);
  EXPECT_EQ(stream.ReadByte(), 'Z');  // what the file holds now: no copy was taken

  test::WriteBytes(File("empty.dat"), "");
  stream.Close();
  stream.Open();
  stream.LoadFromFile(File("empty.dat"));
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_TRUE(stream.EOS());
}

TEST_F(StreamFileTest, WhatIsNotARegularFileFailsAtOnce) {
  std::filesystem::create_directory(File("folder"));
  std::vector<std::string> paths = {File("folder")};
#ifndef _WIN32
  ASSERT_EQ(::mkfifo(File("pipe").c_str(), 0600), 0);  // would wait for a writer if opened
  paths.push_back(File("pipe"));
#endif
  for (const std::string& path : paths) {
    Stream stream;
    stream.Open();
    EXPECT_THROW(stream.LoadFromFile(path), ReadFailure) << path;
  }
}

TEST_F(StreamFileTest, AFileThatShrinksWhileItIsReadFailsEveryReadFromThen) {
  const std::string path = File("shrinking.dat");
  test::WriteBytes(path, std::string(5 * 4096, 'a'));
  Stream stream;
  stream.Open();
  stream.LoadFromFile(path);
  std::vector<std::uint8_t> bytes;
  stream.Read(10, bytes);
  EXPECT_EQ(bytes.size(), 10u);

  std::error_code refused;
  std::filesystem::resize_file(path, 100, refused);
  if (refused) return;  // Windows refuses to shorten a mapped file: nothing is lost
  stream.SetPosition(4 * 4096);
  try {
    stream.Read(10, bytes);
    FAIL() << "read a lost page";
  } catch (const ReadFailure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("shorter"));
  }
  stream.SetPosition(0);  // bytes still in the file fail too: the content is no longer whole
  EXPECT_THROW(stream.ReadByte(), ReadFailure);
  stream.Close();
  stream.Open();
  stream.LoadFromFile(path);  // loaded anew it is whole again
  EXPECT_EQ(stream.Size(), 100);
  stream.Read(200, bytes);
  EXPECT_EQ(bytes.size(), 100u);
}

#ifdef _WIN32
// A source on a share or a removable drive that goes away mid-run: the read of a page that
// cannot be served raises an in-page error, here raised as the system raises it. The run's
// reads fail from then on with the stream's message; the program does not end.
TEST_F(StreamFileTest, APageThatCannotBeReadFailsEveryReadFromThen) {
  const std::string path = File("gone.dat");
  test::WriteBytes(path, std::string(3 * 4096, 'a'));
  Stream stream;
  stream.Open();
  stream.LoadFromFile(path);
  std::vector<std::uint8_t> bytes;
  stream.Read(10, bytes);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(10, 'a'));

  constexpr ULONG_PTR kRead = 0;
  constexpr ULONG_PTR kDeviceNotConnected = 0xC000009D;  // the cause, an NTSTATUS
  const ULONG_PTR information[] = {kRead, reinterpret_cast<ULONG_PTR>(stream.Data() + 5000),
                                   kDeviceNotConnected};
  RaiseException(EXCEPTION_IN_PAGE_ERROR, 0, 3, information);
  stream.SetPosition(4096);
  try {
    stream.Read(10, bytes);
    FAIL() << "read a page that could not be read";
  } catch (const ReadFailure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("could not be read"));
  }
  stream.SetPosition(0);
  EXPECT_THROW(stream.ReadByte(), ReadFailure);
  stream.Close();
  stream.Open();
  stream.LoadFromFile(path);  // loaded anew it is whole again
  stream.Read(10, bytes);
  EXPECT_EQ(bytes, std::vector<std::uint8_t>(10, 'a'));
}

// The same with a real fault: under wine, a Linux program can cut the file short behind
// Windows' back, which no Windows program can while it is mapped, and the read of a lost page
// then faults as a page of a share that went away would.
TEST_F(StreamFileTest, AFileCutShortBehindTheSystemsBackFailsCleanly) {
  const std::string path = File("cut.dat");
  test::WriteBytes(path, std::string(5 * 4096, 'a'));
  Stream stream;
  stream.Open();
  stream.LoadFromFile(path);
  std::vector<std::uint8_t> bytes;
  stream.Read(10, bytes);
  const testing::ProcessResult cut = testing::RunProcess({"truncate", "-s", "100", path});
  if (cut.exit_code != 0) GTEST_SKIP() << "no Linux truncate to call: not under wine";
  stream.SetPosition(4 * 4096);
  try {
    stream.Read(10, bytes);
    FAIL() << "read a lost page";
  } catch (const ReadFailure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("could not be read"));
  }
}
#endif

}  // namespace
}  // namespace velmora
