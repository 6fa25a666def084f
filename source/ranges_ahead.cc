// The second thread decodes into a ring of slots and publishes them in batches; the run takes
// them in order and releases them in batches, each side under the lock the two share. The two
// wait for each other only when the ring is full or empty, and each side hands over what it
// holds before it waits, so neither can wait for ranges the other holds back.
#include "source/ranges_ahead.h"

#include <cstring>
#include <system_error>
#include <utility>

#include "source/lookahead.h"
#include "source/source_bytes.h"
#include "source/source_reader.h"

namespace velmora {

namespace {

constexpr AddressValue kEntryStep = AddressValue::FromWhole(kIndexEntrySize);

// Copies the few bytes of a multi-byte read (at most 8) without a library call.
void CopyFewBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  constexpr std::size_t kHalf = 4;
  if (n >= kHalf) {
    std::memcpy(to, from, kHalf);
    std::memcpy(to + n - kHalf, from + n - kHalf, kHalf);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace

RangesAhead::RangesAhead(const ReadingState& state)
    : slots_(std::make_unique<Slot[]>(kSlots)), next_entry_(state.FirstIndexOffset) {
  if (!state.SourceStream || !state.SourceStream->IsOpen()) return;  // Decode fails as it would
  // Texts with memory of their own change hands by exchanging it; short ones held inside the
  // string would be copied at every exchange.
  for (std::size_t i = 0; i < kSlots; ++i) {
    slots_[i].country.reserve(kTextRoom);
    slots_[i].local.reserve(kTextRoom);
  }
  reader_.CountryText.reserve(kTextRoom);
  reader_.LocalText.reserve(kTextRoom);
  reader_.FirstIndexOffset = state.FirstIndexOffset;
  reader_.LastIndexOffset = state.LastIndexOffset;
  reader_.SourceStream = std::make_unique<Stream>();
  reader_.SourceStream->Open();
  reader_.SourceStream->LoadShared(*state.SourceStream);
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No second thread: every range is decoded by the run itself.
  }
}

RangesAhead::~RangesAhead() {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  room_.notify_one();
  thread_.join();
}

RangesAhead::Slot* RangesAhead::FreeSlot(std::uint64_t index) {
  if (seen_stop_) return nullptr;
  if (index - seen_released_ < kSlots) return &slots_[index % kSlots];
  std::unique_lock<std::mutex> lock(mutex_);
  // What is decoded goes to the run first, so that it never waits for ranges held back here.
  published_ = index;
  if (run_waits_) decoded_.notify_one();
  room_wanted_ = index - kSlots / 2;
  second_waits_ = true;
  room_.wait(lock, [&] { return stop_ || released_ >= room_wanted_; });
  second_waits_ = false;
  seen_released_ = released_;
  seen_stop_ = stop_;
  return seen_stop_ ? nullptr : &slots_[index % kSlots];
}

void RangesAhead::Publish(std::uint64_t count, bool finished) {
  const std::lock_guard<std::mutex> lock(mutex_);
  published_ = count;
  finished_ = finished;
  seen_released_ = released_;
  seen_stop_ = stop_;
  if (run_waits_) decoded_.notify_one();
}

void RangesAhead::Run() {
  std::uint64_t index = 0;
  for (AddressValue entry = reader_.FirstIndexOffset; !(entry > reader_.LastIndexOffset);
       entry = entry + kEntryStep) {
    Slot* slot = FreeSlot(index);
    if (slot == nullptr) break;
    bool failed = false;
    try {
      DecodeRange(reader_, entry);
      Keep(*slot);
    } catch (...) {
      slot->decoded = false;  // the run decodes it again, and fails there
      failed = true;
    }
    ++index;
    if (failed) break;
    if (index % kBatch == 0) Publish(index, false);
  }
  Publish(index, true);
}

void RangesAhead::Keep(Slot& slot) {
  slot.decoded = reader_.ByteBuffer.size() <= kBufferMax;
  if (!slot.decoded) return;
  slot.start = reader_.StartAddress;
  slot.position = reader_.SourceStream->Position();
  slot.record_offset = reader_.RecordOffset;
  slot.redirect_mode = reader_.RedirectMode;
  std::swap(slot.country, reader_.CountryText);
  std::swap(slot.local, reader_.LocalText);
  slot.buffer_size = static_cast<std::uint8_t>(reader_.ByteBuffer.size());
  CopyFewBytes(slot.buffer.data(), reader_.ByteBuffer.data(), slot.buffer_size);
}

bool RangesAhead::NextDecoded() {
  if (next_ < seen_published_) return true;
  if (seen_finished_) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  released_ = next_;
  if (second_waits_ && released_ >= room_wanted_) room_.notify_one();
  run_waits_ = true;
  decoded_.wait(lock, [&] { return finished_ || published_ > next_; });
  run_waits_ = false;
  seen_published_ = published_;
  seen_finished_ = finished_;
  return next_ < seen_published_;
}

void RangesAhead::Advance() {
  ++next_;
  next_entry_ = next_entry_ + kEntryStep;
  if (next_ % kBatch != 0) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  released_ = next_;
  seen_published_ = published_;
  seen_finished_ = finished_;
  if (second_waits_ && released_ >= room_wanted_) room_.notify_one();
}

void RangesAhead::Decode(ReadingState& state, AddressValue entry_offset) {
  if (!thread_.joinable() || entry_offset != next_entry_ || !NextDecoded()) {
    DecodeRange(state, entry_offset);
    return;
  }
  Slot& slot = slots_[next_ % kSlots];
  // The slots a few ranges on were written on another core; fetching them now hides that.
  const Slot& ahead = slots_[(next_ + kFetchAhead) % kSlots];
  for (std::size_t line = 0; line < sizeof(Slot); line += kCacheLine) {
    lookahead::Fetch(reinterpret_cast<const std::uint8_t*>(&ahead) + line);
  }
  const bool decoded = slot.decoded;
  if (decoded) {
    state.StartAddress = slot.start;
    state.RecordOffset = slot.record_offset;
    state.RedirectMode = slot.redirect_mode;
    std::swap(state.CountryText, slot.country);
    std::swap(state.LocalText, slot.local);
    source_bytes::SetBuffer(state.ByteBuffer, slot.buffer.data(), slot.buffer_size);
    state.SourceStream->SetPosition(slot.position);
  }
  // The slot goes back to the second thread only now that it has been read.
  Advance();
  if (!decoded) DecodeRange(state, entry_offset);
}

}  // namespace velmora
