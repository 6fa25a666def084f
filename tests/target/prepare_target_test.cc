#include "target/prepare_target.h"

#include <gtest/gtest.h>

#include <string>

#include "jet/database.h"
#include "platform/files.h"
#include "source/stream.h"
#include "tests/support/fresh_target.h"
#include "tests/support/source_builder.h"
#include "tests/target/scratch_folder.h"

namespace velmora {
namespace {

using test::Raw;
using testing::FileExists;
using testing::FreshReadingState;
using testing::PrepareFreshTarget;
using testing::ReadFileBytes;
using testing::ScratchFolder;
using testing::WriteFileBytes;

struct PatchCase {
  const char* name;
  std::string template_bytes;
  std::string expected;
};

class PatchTest : public ::testing::TestWithParam<PatchCase> {};

TEST_P(PatchTest, TargetIsThePatchedTemplateAndBufferHoldsIt) {
  const PatchCase& c = GetParam();
  ScratchFolder folder;
  const std::string template_path = folder.File("template.tpl");
  const std::string target_path = folder.File("target.mdb");
  WriteFileBytes(template_path, c.template_bytes);

  const ReadingState state = PrepareFreshTarget(target_path, template_path);

  EXPECT_EQ(ReadFileBytes(target_path), c.expected);
  // Written under the transaction copy's name, then renamed: nothing is left under it.
  EXPECT_FALSE(FileExists(jet::Database::TransactionCopyPath(target_path)));
  EXPECT_EQ(std::string(state.ByteBuffer.begin(), state.ByteBuffer.end()), c.expected);
  // The source's loading reopens the same stream and relies on its mode and type.
  EXPECT_FALSE(state.SourceStream->IsOpen());
  EXPECT_EQ(state.SourceStream->Mode(), Stream::kModeReadWrite);
  EXPECT_EQ(state.SourceStream->Type(), Stream::kTypeBinary);
}

// The head patch 00 01 00 00 goes at offset 0 and the tail patch 01 00 00 00 at size minus 4. With
// 4096 bytes, 4088 stay untouched between them; with 8 they just touch; with 4 the tail covers the
// whole head.
INSTANTIATE_TEST_SUITE_P(
    Cases, PatchTest,
    ::testing::Values(PatchCase{"AllFF4096", std::string(4096, '\xFF'),
                                Raw({0x00, 0x01, 0x00, 0x00}) + std::string(4088, '\xFF') +
                                    Raw({0x01, 0x00, 0x00, 0x00})},
                      // The two patches overlap; the tail one, applied last, wins bytes 2 and 3.
                      PatchCase{"SixBytesOverlap", Raw({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}),
                                Raw({0x00, 0x01, 0x01, 0x00, 0x00, 0x00})},
                      PatchCase{"FourBytes", Raw({0x11, 0x22, 0x33, 0x44}),
                                Raw({0x01, 0x00, 0x00, 0x00})},
                      PatchCase{"EightBytesMeet", std::string(8, '\x77'),
                                Raw({0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00})}),
    [](const ::testing::TestParamInfo<PatchCase>& case_info) {
      // GoogleTest builds the test's name from this, so each case name must be unique and free of
      // spaces and punctuation.
      return std::string(case_info.param.name);
    });

TEST(PrepareTargetTest, TemplateTooShortOrMissingFailsWithoutTargetFile) {
  struct Case {
    const char* name;
    bool present;
    std::string bytes;
  };
  // Three bytes is one short of the smallest template that PatchTest accepts.
  const Case cases[] = {
      {"three bytes", true, "\xAA\xBB\xCC"},
      {"empty", true, ""},
      {"missing", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps files of an earlier case from affecting the check for a
    // target.
    ScratchFolder folder;
    const std::string template_path = folder.File("template.tpl");
    const std::string target_path = folder.File("target.mdb");
    if (c.present) WriteFileBytes(template_path, c.bytes);

    ReadingState state = FreshReadingState();
    EXPECT_ANY_THROW(PrepareTarget(state, target_path, template_path));
    // The template must be rejected before the target is created, or an unusable file would stay
    // behind.
    EXPECT_FALSE(FileExists(target_path));
  }
}

TEST(PrepareTargetTest, TargetInMissingFolderFails) {
  ScratchFolder folder;
  const std::string template_path = folder.File("template.tpl");
  // Sixteen bytes are enough for both patches, so the template's length cannot be what fails here.
  WriteFileBytes(template_path, std::string(16, '\x01'));
  ReadingState state = FreshReadingState();
  EXPECT_THROW(PrepareTarget(state, folder.File("absent/target.mdb"), template_path),
               platform::FileError);
}

// Whatever has the target's name, or the copy's, when the template is to be written is not
// ours: it stays as it is, the target is not made, and no copy of ours is left.
TEST(PrepareTargetTest, ANameTakenMeanwhileIsNeverReplaced) {
  for (const bool copy_taken : {false, true}) {
    SCOPED_TRACE(copy_taken ? "the copy's name taken" : "the target's name taken");
    ScratchFolder folder;
    const std::string template_path = folder.File("template.tpl");
    const std::string target_path = folder.File("target.mdb");
    const std::string copy = jet::Database::TransactionCopyPath(target_path);
    WriteFileBytes(template_path, std::string(16, '\x01'));
    WriteFileBytes(copy_taken ? copy : target_path, "somebody else's");
    ReadingState state = FreshReadingState();
    EXPECT_THROW(PrepareTarget(state, target_path, template_path), platform::FileError);
    EXPECT_EQ(ReadFileBytes(copy_taken ? copy : target_path), "somebody else's");
    EXPECT_FALSE(FileExists(copy_taken ? target_path : copy));
  }
}

}  // namespace
}  // namespace velmora
