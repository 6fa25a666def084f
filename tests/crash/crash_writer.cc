// The child of the crash test: writes a large IPTABLE into an existing target through the
// range table writer, committing once, and tells its parent on stdout where it is, so that
// the parent can kill it while it writes and while it commits.
//
//   crash_writer TARGET ROWS SEED
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "source/address_value.h"
#include "target/range_table_writer.h"
#include "tests/support/realistic_ranges.h"

namespace {

// Unbuffered, so that a marker is in the pipe before the next step begins.
void Tell(const char* marker) {
  const std::string line = std::string(marker) + "\n";
  if (write(STDOUT_FILENO, line.data(), line.size()) < 0) std::_Exit(3);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: crash_writer TARGET ROWS SEED\n");
    return 2;
  }
  const std::string target = argv[1];
  const std::int64_t rows = std::atoll(argv[2]);
  const std::uint64_t seed = std::strtoull(argv[3], nullptr, 10);
  try {
    velmora::RangeTableWriter writer;
    writer.OpenRangeTable(target, nullptr);
    Tell("open");
    velmora::testing::RealisticRanges ranges(rows, seed);
    for (std::int64_t i = 0; i < rows; ++i) {
      const velmora::testing::RealisticRange range = ranges.Next();
      writer.AddRange(velmora::AddressValue::FromWhole(range.start), range.country, range.local);
    }
    Tell("finishing");
    writer.FinishRangeTable();
    Tell("committed");
    writer.CloseRangeTable();
    Tell("closed");
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "crash_writer: %s\n", failure.what());
    return 1;
  }
  return 0;
}
