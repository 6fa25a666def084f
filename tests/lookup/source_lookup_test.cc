// The lookup in a source, where it reads the file's bytes itself: the starts of the index are
// read from the mapped file at once, and a file that shrank under the mapping fails as the
// reader fails instead of giving starts of zero.
#include "tools/lookup/source_lookup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "source/read_failure.h"
#include "source/source_reader.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/source_builder.h"

namespace velmora {
namespace {

using test::Text;
using ::testing::HasSubstr;

constexpr std::size_t kPage = 4096;

TEST(SourceLookupTest, ASourceThatShrankBeforeItsStartsWereReadFails) {
  test::SourceBuilder b;
  b.Add(std::string(3 * kPage, 'p'));  // the index lies pages away from the header
  for (std::uint32_t i = 0; i < 100; ++i) b.Entry(i * 256, b.Record(Text(u"中国") + Text(u"北京")));
  const std::string folder = testing::NewScratchFolder("velmora-source-lookup");
  const std::string path = folder + "/shrinking.dat";
  test::WriteBytes(path, b.Build());
  ReadingState state;
  OpenSource(state, path);

  std::error_code refused;
  std::filesystem::resize_file(path, kPage, refused);
  if (refused) {
    // Windows refuses to shorten a mapped file: the source stays whole.
    EXPECT_NO_THROW(SourceLookup{std::move(state)});
  } else {
    try {
      SourceLookup lookup(std::move(state));
      ADD_FAILURE() << "read the starts of a lost page";
    } catch (const ReadFailure& failure) {
      EXPECT_THAT(failure.what(), HasSubstr("shorter"));
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace velmora
