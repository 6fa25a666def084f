/*
 * Formats rows into a memory buffer and sends them to standard output in blocks. Range builds a
 * row from the smaller formatters, which all append to the same buffer. None of them writes out by
 * itself, so a caller has to use MaybeFlush between rows and Finish at the end. A failed write is
 * remembered in ok_ and reported by every later Flush.
 */
#include "tools/row_output/row_output.h"

#include <cstdio>

#include "jet/text_codec.h"
#include "source/address_text.h"
#include "source/address_value.h"

namespace velmora {
namespace {

constexpr std::size_t kFlushAt = 1 << 16;  // bytes of output gathered before each write
constexpr std::int64_t kCurrencyScale = AddressValue::kScale;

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

}  // namespace

// Twice the threshold, so a buffer just short of a flush can take another 64 KiB without growing.
RowOutput::RowOutput() { buffer_.reserve(2 * kFlushAt); }

void RowOutput::Number(std::int64_t value) {
  char digits[24];
  const int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  buffer_.append(digits, static_cast<std::size_t>(length));
}

void RowOutput::Currency(std::int64_t scaled) {
  // Division truncates toward zero and the remainder keeps the sign: -5000 splits into 0 and
  // -5000. The sign is therefore printed from scaled, giving "-0.5000", as the whole part alone
  // would lose it.
  const std::int64_t fraction = scaled % kCurrencyScale;
  if (fraction == 0) {
    Number(scaled / kCurrencyScale);
    return;
  }
  const auto magnitude = static_cast<unsigned long long>(scaled < 0 ? -(scaled / kCurrencyScale)
                                                                    : scaled / kCurrencyScale);
  char text[32];
  const int length =
      std::snprintf(text, sizeof text, "%s%llu.%04lld", scaled < 0 ? "-" : "", magnitude,
                    static_cast<long long>(fraction < 0 ? -fraction : fraction));
  buffer_.append(text, static_cast<std::size_t>(length));
}

void RowOutput::Address(std::int64_t value) {
  char text[kAddressTextMax];
  buffer_.append(text, AddressTextAscii(AddressValue::FromWhole(value), text));
}

void RowOutput::Text(std::u16string_view text) {
  // The escaped characters are ASCII, so the runs between them are encoded whole.
  std::size_t run = 0;
  // run marks the first character not yet encoded. For a, tab, b it encodes "a", appends the
  // escape, moves run to 2, and the call after the loop encodes "b".
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* escape = EscapeOf(text[i]);
    if (escape == nullptr) continue;
    jet::AppendUtf8(text.substr(run, i - run), buffer_);
    Append(escape);
    run = i + 1;
  }
  jet::AppendUtf8(text.substr(run), buffer_);
}

void RowOutput::Range(std::int64_t start, const range_table::RowEnd& end,
                      std::u16string_view country, std::u16string_view local) {
  Number(start);
  Append('\t');
  Address(start);
  Append('\t');
  Number(end.number.Whole());
  Append('\t');
  if (end.last) {
    Text(range_table::kTopAddressText);
  } else {
    Address(end.number.Whole());
  }
  Append('\t');
  Text(country);
  Append('\t');
  Text(local);
  Append('\n');
}

void RowOutput::MaybeFlush() {
  if (buffer_.size() >= kFlushAt) Flush();
}

// Emptying the buffer makes earlier Mark values stale, and it happens even when the write fails,
// so those bytes are not retried.
bool RowOutput::Flush() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size())
    ok_ = false;
  buffer_.clear();
  return ok_;
}

// fflush brings out errors that stdio buffering had held back; it is skipped once a write has
// failed.
bool RowOutput::Finish() { return Flush() && std::fflush(stdout) == 0; }

}  // namespace velmora
