// Texts already decoded, kept by the offset where they start, so that a text that many ranges
// lead to is decoded once. Bounded: a fixed number of slots, each offset having one; a new
// text takes its slot from whatever was there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

class TextCache {
 public:
  static constexpr int kSlotBits = 12;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
  static constexpr std::int64_t kNoText = -1;  // the offset of a slot that holds nothing

  struct Slot {
    std::int64_t offset = kNoText;  // where the text starts
    std::int64_t end = 0;           // right behind its last byte
    std::u16string text;            // as the reader keeps it: trimmed and cut
  };

  // The one slot where the text at offset is kept, if it is: its offset tells.
  Slot& SlotFor(std::int64_t offset) {
    if (slots_.empty()) slots_.resize(kSlots);
    return slots_[Index(offset)];
  }
  // Forgets every text and gives their memory back.
  void Clear() { std::vector<Slot>().swap(slots_); }

 private:
  // Fibonacci hashing: nearby offsets, as texts stored one after another have, spread over
  // all the slots.
  static std::size_t Index(std::int64_t offset) {
    constexpr std::uint64_t kGoldenRatio = 0x9E3779B97F4A7C15ull;
    constexpr int kWordBits = 64;
    return static_cast<std::size_t>((static_cast<std::uint64_t>(offset) * kGoldenRatio) >>
                                    (kWordBits - kSlotBits));
  }

  std::vector<Slot> slots_;  // made at the first text kept
};

}  // namespace velmora
