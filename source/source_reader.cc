// OpenSource, RangeCount and DecodeRange. DecodeRange follows the record's mode byte to the
// place of the local field; ReadLocationString's two side effects (RedirectMode and
// RecordOffset, moved at every mode-2 redirect) tell it where that field lies.
#include "source/source_reader.h"

#include <cmath>
#include <limits>

#include "source/location_reader.h"
#include "source/lookahead.h"
#include "source/source_bytes.h"

namespace velmora {

namespace {

using source_bytes::Compose3After;
using source_bytes::Compose4;

constexpr std::int64_t kFirstIndexAt = 0;   // header: offset of the first index entry
constexpr std::int64_t kLastIndexAt = 4;    // header: offset of the last index entry
constexpr std::int64_t kFieldSize = 4;      // header field, or start address of an entry
constexpr std::int64_t kEntryStartAt = 0;   // entry: 4-byte start address
constexpr std::int64_t kEntryRecordAt = 4;  // entry: 3-byte record offset
constexpr std::int64_t kRecordModeAt = 4;   // record: the mode byte, after the end address
constexpr std::int32_t kModeLocalAt = 8;    // from RecordOffset: the local field after mode 2
constexpr char16_t kSpace = u' ';

// A stream position from an entry offset, as the conversion to a signed 32-bit integer
// rounds it (half to even); a value out of that range fails.
std::int32_t ToStreamPosition(AddressValue value) {
  const std::int64_t scaled = value.Scaled();
  std::int64_t whole = scaled / AddressValue::kScale;
  const std::int64_t rest = scaled % AddressValue::kScale;
  const std::int64_t twice = 2 * (rest < 0 ? -rest : rest);
  if (twice > AddressValue::kScale || (twice == AddressValue::kScale && whole % 2 != 0))
    whole += rest < 0 ? -1 : 1;
  if (whole > std::numeric_limits<std::int32_t>::max() ||
      whole < std::numeric_limits<std::int32_t>::min())
    throw ReadFailure("index entry offset " + std::to_string(whole) +
                      " is beyond the largest stream position 2147483647");
  return static_cast<std::int32_t>(whole);
}

// The current stream position, where a local field follows its country text, as the
// signed 32-bit offset of a text.
std::int32_t TextOffset(std::int64_t position) {
  if (position > std::numeric_limits<std::int32_t>::max())
    throw ReadFailure("text offset " + std::to_string(position) +
                      " is beyond the largest stream position 2147483647");
  return static_cast<std::int32_t>(position);
}

// Most texts have nothing to trim or cut; this spares them the call.
inline bool NeedsTrim(const std::u16string& text) {
  return !text.empty() &&
         (text.front() == kSpace || text.back() == kSpace || text.size() > kMaxTextLength);
}

// Removes U+0020 at both ends, cuts to kMaxTextLength characters, removes U+0020 at the end
// again.
void TrimLocationText(std::u16string& text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == kSpace) --end;
  std::size_t begin = 0;
  while (begin < end && text[begin] == kSpace) ++begin;
  if (end - begin > kMaxTextLength) {
    end = begin + kMaxTextLength;
    while (end > begin && text[end - 1] == kSpace) --end;
  }
  text.resize(end);
  if (begin > 0) text.erase(0, begin);
}

// The index of a large source is read once, from its first entry to its last, and every
// record and text lies within the first 16 MiB: the pages of the entries a run has passed
// leave its memory a MiB at a time, so that a source of any size costs only its records
// and a window of its index.
constexpr std::int64_t kForgetStep = std::int64_t{1} << 20;
constexpr std::int64_t kForgetMargin = std::int64_t{64} << 10;  // kept behind the entry read

void ForgetPassedEntries(TextMemory& memory, const Stream& stream, std::int64_t entry) {
  if (entry - memory.kept_below < kForgetStep + kForgetMargin) return;
  const std::int64_t keep_from = entry - kForgetMargin;
  stream.Forget(memory.kept_below, keep_from - memory.kept_below);
  memory.kept_below = keep_from;
}

void ReadHeader(ReadingState& state) {
  Stream& stream = *state.SourceStream;
  stream.SetPosition(0);
  stream.Read(kHeaderSize, state.ByteBuffer);
  const std::vector<std::uint8_t>& header = state.ByteBuffer;
  const auto got = static_cast<std::int64_t>(header.size());
  if (got >= kFirstIndexAt + kFieldSize)  // the first offset came, if not the second
    state.FirstIndexOffset = AddressValue::FromWhole(Compose4(header.data() + kFirstIndexAt));
  if (got < kHeaderSize)
    throw ReadFailure("source of " + std::to_string(stream.Size()) +
                      " bytes is shorter than its 8-byte header");
  state.LastIndexOffset = AddressValue::FromWhole(Compose4(header.data() + kLastIndexAt));
}

Stream& FreshStream(ReadingState& state) {
  if (!state.SourceStream) {
    state.SourceStream = std::make_unique<Stream>();
    state.SourceStream->SetMode(Stream::kModeReadWrite);
    state.SourceStream->SetType(Stream::kTypeBinary);
  }
  state.SourceStream->Open();
  return *state.SourceStream;
}

}  // namespace

void OpenSource(ReadingState& state, const std::string& path) {
  FreshStream(state).LoadFromFile(path);
  ReadHeader(state);
}

void OpenSourceFromBytes(ReadingState& state, const std::string& bytes) {
  FreshStream(state).LoadFromBytes(bytes);
  ReadHeader(state);
}

std::int32_t RangeCount(const ReadingState& state) {
  const double entries = (state.LastIndexOffset - state.FirstIndexOffset).ToDouble() /
                         static_cast<double>(kIndexEntrySize);
  const double count = std::nearbyint(entries) + 1;
  if (!(count <= std::numeric_limits<std::int32_t>::max() &&
        count >= std::numeric_limits<std::int32_t>::min()))
    throw ReadFailure("range count does not fit a 32-bit integer");
  return static_cast<std::int32_t>(count);
}

void DecodeRange(ReadingState& state, AddressValue entry_offset) {
  using location_reader::ReadExactly;
  using location_reader::ReadKeptLocationInto;
  Stream& stream = source_bytes::OpenStream(state);
  state.Memory.Follow(stream);
  const std::int32_t entry = ToStreamPosition(entry_offset);
  stream.SetPosition(entry);
  location_reader::Trail trail;
  try {
    const std::uint8_t* bytes = location_reader::ReadUpTo(stream, entry, kIndexEntrySize, trail);
    if (trail.buffer_count < kIndexEntrySize) {
      // A short entry still gives its start address if the four bytes of it came.
      if (trail.buffer_count >= kEntryStartAt + kFieldSize)
        state.StartAddress = AddressValue::FromWhole(Compose4(bytes + kEntryStartAt));
      Stream::ThrowPastEnd(trail.position, stream.Size());
    }
    state.StartAddress = AddressValue::FromWhole(Compose4(bytes + kEntryStartAt));
    state.RecordOffset = Compose3After(bytes + kEntryRecordAt - 1);
    lookahead::WarmAhead(stream.Data(), stream.Size(), entry);
    ForgetPassedEntries(state.Memory, stream, entry);

    const std::int32_t record = state.RecordOffset;
    bytes = ReadExactly(stream, record, kRecordHeadSize, trail);
    state.RedirectMode = bytes[kRecordModeAt];
    const std::int32_t mode_at = record + static_cast<std::int32_t>(kRecordModeAt);

    if (state.RedirectMode == kModeCountryAndLocal || state.RedirectMode == kModeCountryOnly) {
      ReadKeptLocationInto(state, stream, mode_at, state.CountryText, trail);
      if (state.RedirectMode == kModeCountryAndLocal) {
        ReadKeptLocationInto(state, stream, TextOffset(trail.position), state.LocalText, trail);
        if (state.StartAddress > AddressValue::FromWhole(kTopRangeAbove) &&
            state.StartAddress < AddressValue::FromWhole(kTopRangeBelow)) {
          ReadKeptLocationInto(state, stream, state.RecordOffset + kTopRangeLocalAt,
                               state.LocalText, trail);
          ReadKeptLocationInto(state, stream, state.RecordOffset + kTopRangeCountryAt,
                               state.CountryText, trail);
        }
      } else {
        ReadKeptLocationInto(state, stream, state.RecordOffset + kModeLocalAt, state.LocalText,
                             trail);
      }
    } else {
      ReadKeptLocationInto(state, stream, mode_at, state.CountryText, trail);
      ReadKeptLocationInto(state, stream, TextOffset(trail.position), state.LocalText, trail);
    }
  } catch (const ReadFailure&) {
    trail.Apply(state, stream);
    stream.RequireIntact();  // a failure on bytes that stood in for lost ones is that loss
    throw;
  }
  trail.Apply(state, stream);
  stream.RequireIntact();

  if (NeedsTrim(state.CountryText)) TrimLocationText(state.CountryText);
  if (NeedsTrim(state.LocalText)) TrimLocationText(state.LocalText);
}

}  // namespace velmora
