// libFuzzer target over the source reader: OpenSource on any bytes, then every index entry
// decoded (up to a cap, so that huge headers do not time out) and a few location texts read,
// each by the fast reader and by the literal reference reader, which must agree on the
// failure and on the state. A crash, a hang, a sanitizer report or a disagreement is a bug.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "source/address_text.h"
#include "source/read_failure.h"
#include "source/source_reader.h"
#include "tests/support/reference_reader.h"

namespace {

constexpr int kMaxEntries = 256;  // index entries walked per input
constexpr int kTextProbes = 8;    // location texts read at offsets taken from the input

// Runs a step on both readers; a disagreement aborts. DecodeRange's texts must also come
// out trimmed and cut, unlike ReadLocationString's.
void ExpectSame(velmora::ReadingState& fast, velmora::ReadingState& slow,
                const std::function<void()>& fast_step, const std::function<void()>& slow_step,
                bool trimmed) {
  const velmora::test::StepOutcome outcome =
      velmora::test::StepBoth(fast, slow, fast_step, slow_step);
  if (!outcome.difference.empty()) {
    std::fprintf(stderr, "readers disagree: %s\n", outcome.difference.c_str());
    std::abort();
  }
  if (trimmed && !outcome.failed) {
    for (const std::u16string* text : {&fast.CountryText, &fast.LocalText}) {
      if (text->size() > velmora::kMaxTextLength ||
          (!text->empty() && (text->front() == u' ' || text->back() == u' ')))
        std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ReadingState fast, slow;
  try {
    OpenSourceFromBytes(fast, bytes);
  } catch (const ReadFailure&) {
    if (size >= static_cast<std::size_t>(kHeaderSize)) std::abort();
    return 0;
  }
  OpenSourceFromBytes(slow, bytes);
  (void)RangeCount(fast);

  int walked = 0;
  for (AddressValue cursor = fast.FirstIndexOffset;
       cursor <= fast.LastIndexOffset && walked < kMaxEntries;
       cursor = cursor + AddressValue::FromWhole(kIndexEntrySize), ++walked) {
    ExpectSame(
        fast, slow, [&] { DecodeRange(fast, cursor); },
        [&] { test::ReferenceDecodeRange(slow, cursor); }, true);
    (void)AddressText(fast.StartAddress);
  }
  for (int i = 0; i < kTextProbes && static_cast<std::size_t>(4 * i + 3) < size; ++i) {
    const std::int32_t offset =
        static_cast<std::int32_t>(data[4 * i] | data[4 * i + 1] << 8 | data[4 * i + 2] << 16);
    ExpectSame(
        fast, slow, [&] { fast.LocalText = ReadLocationString(fast, offset); },
        [&] { slow.LocalText = test::ReferenceReadLocationString(slow, offset); }, false);
  }
  return 0;
}
