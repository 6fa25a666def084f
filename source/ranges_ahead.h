// The ranges of a source decoded ahead of the run, on a second thread, so that decoding the
// next ranges overlaps the writing of the last ones. The run takes them in index order and
// sees exactly what decoding them itself would give: each range's values as DecodeRange
// leaves them in the reading state, and each failure at the range where it arises, never
// earlier. A range the second thread could not decode is decoded again on the run's thread,
// so that its failure, and what it leaves behind, are the run's own; what the second thread
// decoded beyond the last range the run takes is dropped.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "source/address_value.h"
#include "source/reading_state.h"
#include "source/source_reader.h"

namespace velmora {

class RangesAhead {
 public:
  // Starts decoding the entries of the source open in state, from FirstIndexOffset on in steps
  // of one entry while they are not past LastIndexOffset. The source must stay open in state
  // until this is gone. When no thread can be started, Decode decodes each range itself.
  explicit RangesAhead(const ReadingState& state);
  // Stops the second thread and waits for it.
  ~RangesAhead();
  RangesAhead(const RangesAhead&) = delete;
  RangesAhead& operator=(const RangesAhead&) = delete;

  // DecodeRange(state, entry_offset), from what the second thread decoded when the entry is
  // the next one it took; otherwise, and for a range it could not decode, by DecodeRange.
  void Decode(ReadingState& state, AddressValue entry_offset);

 private:
  // Ranges decoded and not yet taken, at most. A side that waits for the other is woken only
  // once half of the ring is free, or a batch is ready, so that waits are few.
  static constexpr std::uint64_t kSlots = 4096;
  // Ranges made known to the other side at once, under the lock the two sides share.
  static constexpr std::uint64_t kBatch = 256;
  // The longest multi-byte read of a range: an index entry.
  static constexpr std::size_t kBufferMax = kIndexEntrySize;
  static constexpr std::size_t kCacheLine = 64;
  static constexpr std::size_t kSlotAlignment = kCacheLine;  // a slot starts a cache line
  static constexpr std::uint64_t kFetchAhead = 4;            // slots fetched this far ahead
  static constexpr std::size_t kTextRoom = 32;  // characters each text holds without growing

  // One decoded range: the values DecodeRange leaves in the reading state. The texts change
  // hands without a copy, their memory going round between the two sides.
  struct alignas(kSlotAlignment) Slot {
    AddressValue start;
    std::int64_t position = 0;
    std::int32_t record_offset = 0;
    bool decoded = false;  // false: left to the run
    std::uint8_t redirect_mode = 0;
    std::uint8_t buffer_size = 0;
    std::array<std::uint8_t, kBufferMax> buffer{};
    std::u16string country;
    std::u16string local;
  };
  void Run();
  // Keeps what DecodeRange left in reader_ in slot.
  void Keep(Slot& slot);
  // The slot for the second thread's range index, once the run has left room; nullptr once
  // the run stops.
  Slot* FreeSlot(std::uint64_t index);
  // The second thread has decoded count ranges; with finished, it decodes no more.
  void Publish(std::uint64_t count, bool finished);
  // Whether the run's next range has been decoded, waiting for it if need be; false when the
  // second thread will not decode it.
  bool NextDecoded();
  // The run has taken its next range.
  void Advance();

  // Each side's data lies on cache lines of its own (the object's size is a whole number of
  // lines), so that neither slows the other by writing next to what it reads.

  // Set before the second thread starts, and only read from then on.
  std::unique_ptr<Slot[]> slots_;
  std::thread thread_;

  // Shared by the two sides, under mutex_.
  alignas(kCacheLine) std::mutex mutex_;
  std::condition_variable room_;     // the second thread waits here for free slots
  std::condition_variable decoded_;  // the run waits here for decoded ranges
  std::uint64_t published_ = 0;      // ranges the second thread has decoded
  std::uint64_t released_ = 0;       // ranges the run has taken
  std::uint64_t room_wanted_ = 0;    // while it waits: the ranges the run must have taken
  bool finished_ = false;            // the second thread decodes no more
  bool stop_ = false;                // the run takes no more
  bool second_waits_ = false;
  bool run_waits_ = false;

  // The second thread's own.
  alignas(kCacheLine) ReadingState reader_;  // over the run's source
  std::uint64_t seen_released_ = 0;
  bool seen_stop_ = false;

  // The run's own.
  alignas(kCacheLine) std::uint64_t next_ = 0;  // the run's next range
  std::uint64_t seen_published_ = 0;
  bool seen_finished_ = false;
  AddressValue next_entry_;  // the entry of the run's next range
};

}  // namespace velmora
