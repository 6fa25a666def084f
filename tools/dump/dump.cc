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

#include "jet/text_codec.h"
#include "platform/arguments.h"
#include "platform/files.h"
#include "source/address_text.h"
#include "source/read_failure.h"
#include "source/source_reader.h"

namespace velmora {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr std::int64_t kTopAddress = 4294967295;
constexpr std::string_view kTopAddressText = "255.255.255.255";
constexpr std::size_t kFlushAt = 1 << 16;  // bytes of output gathered before each write
constexpr std::string_view kHeaderLine =
    "StartIPNum\tStartIPText\tEndIPNum\tEndIPText\tCountry\tLocal\n";

// The escape of a character the output may not hold as it is, or nullptr.
const char* EscapeOf(char16_t c) {
  switch (c) {
    case u'\\':
      return "\\\\";
    case u'\t':
      return "\\t";
    case u'\n':
      return "\\n";
    case u'\r':
      return "\\r";
    default:
      return nullptr;
  }
}

class Output {
 public:
  Output() { buffer_.reserve(2 * kFlushAt); }
  void Append(std::string_view text) { buffer_.append(text); }
  void Append(char c) { buffer_.push_back(c); }
  void Number(std::int64_t value) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
    buffer_.append(digits, static_cast<std::size_t>(length));
  }
  void Address(std::int64_t value) {
    char text[kAddressTextMax];
    buffer_.append(text, AddressTextAscii(AddressValue::FromWhole(value), text));
  }
  // UTF-8 with the four escapes; a lone surrogate becomes U+FFFD. The escaped characters are
  // ASCII, so the runs between them are encoded whole.
  void Text(std::u16string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char* escape = EscapeOf(text[i]);
      if (escape == nullptr) continue;
      jet::AppendUtf8(text.substr(run, i - run), buffer_);
      Append(escape);
      run = i + 1;
    }
    jet::AppendUtf8(text.substr(run), buffer_);
  }
  void MaybeFlush() {
    if (buffer_.size() >= kFlushAt) Flush();
  }
  // False once a write to standard output has failed.
  bool Flush() {
    if (!buffer_.empty() &&
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
      ok_ = false;
    buffer_.clear();
    return ok_;
  }
  bool Finish() { return Flush() && std::fflush(stdout) == 0; }

 private:
  std::string buffer_;
  bool ok_ = true;
};

struct PendingRow {
  std::int64_t start = 0;
  std::u16string country;
  std::u16string local;
};

void WriteRow(Output& out, const PendingRow& row, std::int64_t end, bool top) {
  out.Number(row.start);
  out.Append('\t');
  out.Address(row.start);
  out.Append('\t');
  out.Number(end);
  out.Append('\t');
  if (top)
    out.Append(kTopAddressText);
  else
    out.Address(end);
  out.Append('\t');
  out.Text(row.country);
  out.Append('\t');
  out.Text(row.local);
  out.Append('\n');
  out.MaybeFlush();
}

int Dump(const std::string& path) {
  Output out;
  ReadingState state;
  AddressValue cursor;
  // A FIFO would keep the dump waiting for a writer; a missing file is OpenSource's to report.
  try {
    const platform::FileKind kind = platform::FactsOfFile(path).kind;
    if (kind != platform::FileKind::kMissing && kind != platform::FileKind::kRegular) {
      std::fprintf(stderr,
                   "velmora-dump: %s is not a regular file (a folder, a device, a FIFO or a "
                   "socket)\n",
                   path.c_str());
      return kExitFailure;
    }
  } catch (const platform::FileError& failure) {
    std::fprintf(stderr, "velmora-dump: %s\n", failure.what());
    return kExitFailure;
  }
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
  out.Append(kHeaderLine);
  const AddressValue step = AddressValue::FromWhole(kIndexEntrySize);
  PendingRow pending;
  bool have_pending = false;
  try {
    for (; cursor <= state.LastIndexOffset; cursor = cursor + step) {
      DecodeRange(state, cursor);
      if (have_pending) WriteRow(out, pending, state.StartAddress.Whole() - 1, false);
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
  WriteRow(out, pending, kTopAddress, true);
  if (!out.Finish()) {
    std::fprintf(stderr, "velmora-dump: cannot write standard output: %s\n", std::strerror(errno));
    return kExitFailure;
  }
  return 0;
}

void Usage(std::FILE* to) {
  std::fputs(
      "usage: velmora-dump SOURCE\n"
      "Prints every range of the IP location database SOURCE (.dat) as the rows a conversion\n"
      "writes: StartIPNum, StartIPText, EndIPNum, EndIPText, Country, Local, tab-separated,\n"
      "texts in UTF-8 with \\\\, \\t, \\n, \\r escaped. Exits 1 if the file cannot be read.\n",
      to);
}

int Main(int argc, const std::string* argv) {
  if (argc == 2 && (argv[1] == "-h" || argv[1] == "--help")) {
    Usage(stdout);
    return 0;
  }
  if (argc != 2 || argv[1].empty() || argv[1][0] == '-') {
    Usage(stderr);
    return kExitUsage;
  }
  try {
    return Dump(argv[1]);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "velmora-dump: %s\n", failure.what());
    return kExitFailure;
  }
}

}  // namespace
}  // namespace velmora

// Paths reach the program as UTF-8 on every platform, as the file services expect.
int main(int argc, char** argv) {
  velmora::platform::UseUtf8StandardStreams();
  const std::vector<std::string> args = velmora::platform::Utf8Arguments(argc, argv);
  return velmora::Main(static_cast<int>(args.size()), args.data());
}
