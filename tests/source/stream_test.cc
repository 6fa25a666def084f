// The stream: short reads at the end, none past it, positions beyond the end, and the
// failures of a closed stream and of an unreadable file.
#include "source/stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "source/read_failure.h"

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

}  // namespace
}  // namespace velmora
