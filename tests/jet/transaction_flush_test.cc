// The flushes a transaction asks for while it writes: they end before Finish returns, and a
// flush that failed makes Finish fail, so that the commit never claims what the disk refused.
#include "jet/transaction_flush.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "tests/jet/test_tables.h"

namespace jet {
namespace {

namespace platform = velmora::platform;

TEST(FlushAheadTest, FlushesEndBeforeFinishAndAFailureIsKept) {
  const std::string folder = testing::ScratchFolder("flush");
  platform::RandomAccessFile file(folder + "/copy", platform::RandomAccessFile::Mode::kCreateNew);
  {
    FlushAhead flush(file);
    flush.Finish();  // nothing asked
    const std::string page(4096, 'p');
    for (int i = 0; i < 8; ++i) {
      file.WriteAt(static_cast<std::uint64_t>(i) * page.size(), page.data(), page.size());
      flush.Request();
    }
    EXPECT_NO_THROW(flush.Finish());
    flush.Request();  // gone without Finish: the destructor waits for a flush under way
  }
  file.Close();
  FlushAhead failing(file);  // a closed file cannot be flushed
  failing.Request();
  EXPECT_THROW(failing.Finish(), platform::FileError);
  EXPECT_THROW(failing.Finish(), platform::FileError);  // and stays failed
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace jet
