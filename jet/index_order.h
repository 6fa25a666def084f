// The order of index entries: by their key bytes, compared unsigned, then by the row pointer
// that follows the key. Keys of one index are prefix-free, so keys padded with zeros to one
// length compare as the keys do. Inline: entries are compared millions of times, as rows
// stream in and as the entries of a table are sorted.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace jet {

// Bytes of the row pointer after a key, in entries and in the engine's records of them.
inline constexpr std::size_t kEntryPointerSize = 4;

namespace index_order {

inline constexpr std::size_t kWord = sizeof(std::uint64_t);  // bytes compared at once

// Byte order reversed; compilers make one instruction of it.
inline std::uint64_t SwapBytes(std::uint64_t x) {
  x = (x & 0x00000000FFFFFFFFull) << 32 | (x & 0xFFFFFFFF00000000ull) >> 32;
  x = (x & 0x0000FFFF0000FFFFull) << 16 | (x & 0xFFFF0000FFFF0000ull) >> 16;
  return (x & 0x00FF00FF00FF00FFull) << 8 | (x & 0xFF00FF00FF00FF00ull) >> 8;
}

// The word of eight bytes as a number that orders as the bytes do.
inline std::uint64_t OrderedWord(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = SwapBytes(word);
  return word;
}

// Unsigned comparison of n bytes, a word at a time: -1, 0 or 1. The sort of a table's entries
// spends most of its time here, so it orders by whole words rather than finding the byte that
// differs first, as MatchingBytes does. Bytes past a whole word are compared as the last word
// of the n bytes, which overlaps the one before, where n allows.
inline int CompareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + kWord <= n; i += kWord) {
    const std::uint64_t x = OrderedWord(a + i);
    const std::uint64_t y = OrderedWord(b + i);
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < n && n >= kWord) {
    const std::uint64_t x = OrderedWord(a + n - kWord);
    const std::uint64_t y = OrderedWord(b + n - kWord);
    return x == y ? 0 : x < y ? -1 : 1;
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// How many of the first n bytes of a and b agree.
inline std::size_t MatchingBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  const auto agreeing = [](std::uint64_t x, std::uint64_t y) {
    const std::uint64_t diff = x ^ y;
    const int zeros = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                 : std::countl_zero(diff);
    return static_cast<std::size_t>(zeros) / 8;
  };
  std::size_t i = 0;
  for (; i + kWord <= n; i += kWord) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) return i + agreeing(x, y);
  }
  if (i < n && n >= kWord) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + n - kWord, sizeof x);
    std::memcpy(&y, b + n - kWord, sizeof y);
    return x == y ? n : n - kWord + agreeing(x, y);
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The order of the key a (a_length bytes) and the key b: -1, 0 or 1; of two keys where one
// begins the other, the shorter comes first.
inline int CompareKeys(const std::uint8_t* a, std::size_t a_length, const std::uint8_t* b,
                       std::size_t b_length) {
  const int order = CompareBytes(a, b, std::min(a_length, b_length));
  if (order != 0 || a_length == b_length) return order;
  return a_length < b_length ? -1 : 1;
}

}  // namespace index_order
}  // namespace jet
