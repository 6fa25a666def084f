// velmora-dump SOURCE: prints the rows a completed conversion of SOURCE would commit (blank
// filler off), one tab-separated line per range, texts in UTF-8 with \\, \t, \n and \r
// escaped. A failure of the reading prints its cause on standard error and exits 1, after
// the rows completed before it; usage errors exit 2.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/arguments.h"
#include "platform/running_mark.h"
#include "source/read_failure.h"
#include "source/source_reader.h"
#include "target/range_table.h"
#include "tools/row_output/row_output.h"

namespace velmora {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct PendingRow {
  std::int64_t start = 0;
  std::u16string country;
  std::u16string local;
};

void WriteRow(RowOutput& out, const PendingRow& row, const range_table::RowEnd& end) {
  out.Range(row.start, end, row.country, row.local);
  out.MaybeFlush();
}

int Dump(const std::string& path) {
  RowOutput out;
  ReadingState state;
  AddressValue cursor;
  // A folder, a device or a FIFO is refused here at once, without waiting for a writer.
  try {
    OpenSource(state, path);
  } catch (const ReadFailure& failure) {
    std::fprintf(stderr, "velmora-dump: %s\n", failure.what());
    return kExitFailure;
  }
  cursor = state.FirstIndexOffset;
  if (cursor > state.LastIndexOffset) {
    std::fprintf(stderr,
                 "velmora-dump: %s: source has no ranges (first index offset %lld lies beyond "
                 "the last, %lld)\n",
                 path.c_str(), static_cast<long long>(state.FirstIndexOffset.Whole()),
                 static_cast<long long>(state.LastIndexOffset.Whole()));
    return kExitFailure;
  }
  // The field names, tab-separated.
  const std::vector<jet::ColumnShape>& fields = range_table::Shape().columns;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (f > 0) out.Append('\t');
    out.Append(fields[f].name);
  }
  out.Append('\n');
  const AddressValue step = AddressValue::FromWhole(kIndexEntrySize);
  PendingRow pending;
  bool have_pending = false;
  try {
    for (; cursor <= state.LastIndexOffset; cursor = cursor + step) {
      DecodeRange(state, cursor);
      if (have_pending) WriteRow(out, pending, range_table::EndBefore(state.StartAddress));
      pending.start = state.StartAddress.Whole();
      // Swapped, not copied: the reader refills the texts it gets back in their capacity.
      pending.country.swap(state.CountryText);
      pending.local.swap(state.LocalText);
      have_pending = true;
    }
  } catch (const ReadFailure& failure) {
    out.Finish();
    std::fprintf(stderr, "velmora-dump: %s: index entry at offset %lld: %s\n", path.c_str(),
                 static_cast<long long>(cursor.Whole()), failure.what());
    return kExitFailure;
  }
  WriteRow(out, pending, range_table::kLastRowEnd);
  if (!out.Finish()) {
    std::fprintf(stderr, "velmora-dump: cannot write standard output: %s\n", std::strerror(errno));
    return kExitFailure;
  }
  return 0;
}

constexpr char kUsage[] =
    "usage: velmora-dump SOURCE\n"
    "Prints every range of the IP location database SOURCE (.dat) as the rows a conversion\n"
    "writes: StartIPNum, StartIPText, EndIPNum, EndIPText, Country, Local, tab-separated,\n"
    "texts in UTF-8 with \\\\, \\t, \\n, \\r escaped. Exits 1 if the file cannot be read.\n";

int Main(const platform::CommandLine& args) {
  if (args.AnswerHelpOrVersion("velmora-dump", kUsage)) return 0;
  if (args.size() != 2 || args[1].empty() || args.IsOption(1)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  try {
    return Dump(args.Path(1));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "velmora-dump: %s\n", failure.what());
    return kExitFailure;
  }
}

}  // namespace
}  // namespace velmora

// Paths reach the program as UTF-8 on every platform, as the file services expect.
int main(int argc, char** argv) {
  velmora::platform::HoldRunningMark();  // no installer replaces or removes it while it runs
  return velmora::Main(velmora::platform::CommandLine(argc, argv));
}
