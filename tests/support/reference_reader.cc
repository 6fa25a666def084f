/*
 * Decodes one range by going from an index entry to its record and from there to two texts, then
 * compares the resulting state with another reader's. ReadingState steers the decoding as well as
 * holding its results: reading the country text can change RedirectMode and RecordOffset, and the
 * stream's position afterwards can be where the local text starts. The country is therefore read
 * first, and the local text's place follows from what that read left behind.
 */
#include "tests/support/reference_reader.h"

#include <cmath>
#include <limits>
#include <vector>

#include "source/cp936.h"
#include "source/read_failure.h"
#include "source/source_reader.h"

namespace velmora::test {

namespace {

// The access to a byte that a read may not have returned.
std::uint8_t At(const std::vector<std::uint8_t>& bytes, std::size_t i, const Stream& stream) {
  if (i >= bytes.size()) Stream::ThrowPastEnd(stream.Position(), stream.Size());
  return bytes[i];
}

std::int64_t Compose(const std::vector<std::uint8_t>& bytes, std::size_t first, std::size_t n,
                     const Stream& stream) {
  std::int64_t value = 0;
  // Little-endian, taken from the highest byte down: 01 02 03 gives 3, then 3 * 256 + 2 = 770,
  // then 770 * 256 + 1 = 197121.
  for (std::size_t i = n; i-- > 0;) value = value * 256 + At(bytes, first + i, stream);
  return value;
}

std::int32_t ToInt32(double value) {
  const double rounded = std::nearbyint(value);
  if (rounded > std::numeric_limits<std::int32_t>::max() ||
      rounded < std::numeric_limits<std::int32_t>::min())
    throw ReadFailure("overflow");
  return static_cast<std::int32_t>(rounded);
}

void Trim(std::u16string& text) {
  auto strip = [](std::u16string& t) {
    while (!t.empty() && t.back() == u' ') t.pop_back();
    while (!t.empty() && t.front() == u' ') t.erase(0, 1);
  };
  strip(text);
  if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
  // The cut can leave a space at the new end, so the text is stripped again.
  strip(text);
}

}  // namespace

std::u16string ReferenceReadLocationString(ReadingState& state, std::int32_t offset) {
  Stream& stream = *state.SourceStream;
  std::vector<std::uint8_t> one;
  std::int64_t p = offset;
  int redirects = 0;
  for (;;) {
    stream.SetPosition(p);
    stream.Read(1, one);
    const std::uint8_t m = At(one, 0, stream);
    if (m != 1 && m != 2) break;
    // Exactly kMaxRedirects hops are followed and the next one throws; a field that points at
    // itself would otherwise loop forever.
    if (++redirects > kMaxRedirects) throw ReadFailure("redirect chain too long");
    stream.Read(3, state.ByteBuffer);
    if (m == 2) {
      state.RedirectMode = 2;
      // Makes RecordOffset + 8 the byte after this 4-byte field: a field at 200 sets 196, and
      // ReferenceDecodeRange then looks for the local text at 204.
      state.RecordOffset = static_cast<std::int32_t>(p - 4);
    }
    p = Compose(state.ByteBuffer, 0, 3, stream);
  }
  if (p < kFirstTextOffset) return u"";
  stream.SetPosition(p);
  std::u16string result;
  for (;;) {
    stream.Read(1, one);
    const std::uint8_t c = At(one, 0, stream);
    if (c == 0) break;
    if (c <= 0x7F) {
      result.push_back(c);
      continue;
    }
    // A lead byte at the end of the stream is dropped and ends the text without a failure.
    // Otherwise the next byte completes the pair even when it is zero, so that zero does not end
    // the text.
    if (stream.EOS()) break;
    stream.Read(1, one);
    result.push_back(DecodeCp936Pair(c, At(one, 0, stream)));
  }
  return result;
}

void ReferenceDecodeRange(ReadingState& state, AddressValue entry_offset) {
  Stream& stream = *state.SourceStream;
  stream.SetPosition(ToInt32(entry_offset.ToDouble()));
  stream.Read(7, state.ByteBuffer);
  state.StartAddress = AddressValue::FromWhole(Compose(state.ByteBuffer, 0, 4, stream));
  state.RecordOffset = static_cast<std::int32_t>(Compose(state.ByteBuffer, 4, 3, stream));
  stream.SetPosition(state.RecordOffset);
  stream.Read(5, state.ByteBuffer);
  state.RedirectMode = At(state.ByteBuffer, 4, stream);
  if (state.RedirectMode == 1 || state.RedirectMode == 2) {
    state.CountryText = ReferenceReadLocationString(state, state.RecordOffset + 4);
    // Tested again because a mode 1 field may lead to a mode 2 field, which sets RedirectMode to
    // 2; the local text then follows that field, not the country text.
    if (state.RedirectMode == 1) {
      state.LocalText =
          ReferenceReadLocationString(state, ToInt32(static_cast<double>(stream.Position())));
      if (state.StartAddress > AddressValue::FromWhole(4294967039) &&
          state.StartAddress < AddressValue::FromWhole(4294967296)) {
        // The order matters: a mode 2 field met here moves RecordOffset, from which the country
        // read then counts its 12.
        state.LocalText = ReferenceReadLocationString(state, state.RecordOffset + 21);
        state.CountryText = ReferenceReadLocationString(state, state.RecordOffset + 12);
      }
    } else {
      state.LocalText = ReferenceReadLocationString(state, state.RecordOffset + 8);
    }
  } else {
    state.CountryText = ReferenceReadLocationString(state, state.RecordOffset + 4);
    state.LocalText =
        ReferenceReadLocationString(state, ToInt32(static_cast<double>(stream.Position())));
  }
  Trim(state.CountryText);
  Trim(state.LocalText);
}

std::string CompareReadingStates(const ReadingState& a, const ReadingState& b, bool after_failure) {
  std::string differences;
  auto check = [&](bool same, const char* what) {
    if (!same) differences += std::string(differences.empty() ? "" : ", ") + what;
  };
  check(a.StartAddress == b.StartAddress, "StartAddress");
  check(a.RecordOffset == b.RecordOffset, "RecordOffset");
  check(a.RedirectMode == b.RedirectMode, "RedirectMode");
  check(a.ByteBuffer == b.ByteBuffer, "ByteBuffer");
  check(a.SourceStream->Position() == b.SourceStream->Position(), "Position");
  if (!after_failure) {
    check(a.CountryText == b.CountryText, "CountryText");
    check(a.LocalText == b.LocalText, "LocalText");
  }
  return differences;
}

StepOutcome StepBoth(ReadingState& fast, ReadingState& slow, const std::function<void()>& fast_step,
                     const std::function<void()>& slow_step) {
  bool fast_failed = false, slow_failed = false;
  try {
    fast_step();
  } catch (const ReadFailure&) {
    fast_failed = true;
  }
  try {
    slow_step();
  } catch (const ReadFailure&) {
    slow_failed = true;
  }
  StepOutcome outcome{fast_failed, CompareReadingStates(fast, slow, fast_failed)};
  // A one-sided failure goes before the state differences, as in "only the fast reader failed,
  // Position".
  if (fast_failed != slow_failed) {
    outcome.difference = std::string(fast_failed ? "only the fast reader failed"
                                                 : "only the reference reader failed") +
                         (outcome.difference.empty() ? "" : ", " + outcome.difference);
  }
  if (fast_failed) {
    slow.CountryText = fast.CountryText;
    slow.LocalText = fast.LocalText;
  }
  return outcome;
}

}  // namespace velmora::test
