// Decoding a short text in one step. Almost every location text is a few characters long and
// either all single bytes or all pairs; for those, the 32 bytes from the text's start are
// classified at once and the end is found without a branch per character, whose outcome the
// processor could not predict. Anything else is left to the byte-by-byte decoder.
#pragma once

#include <bit>
#include <cstdint>

#include "source/cp936.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define VELMORA_TEXT_BLOCK 1
#endif

namespace velmora::text_block {

inline constexpr std::int64_t kBlockSize = 32;  // bytes classified at once
inline constexpr int kHalfBlock = 16;           // bytes in one vector register
inline constexpr int kByteBits = 8;             // a lead and its trail swap by this shift
inline constexpr unsigned kPairSize = 2;        // a lead byte and its trail
// The characters a block can give: one per byte for a text of single bytes.
inline constexpr std::int64_t kMaxBlockCharacters = kBlockSize;
inline constexpr unsigned kRegisterPairs = kHalfBlock / kPairSize;  // the pairs of one register
// Pairs decoded unconditionally, covering the common texts; longer ones take a short loop.
inline constexpr unsigned kEagerPairs = kRegisterPairs;
// A pair's index in the table, from the pair read as a big-endian 16-bit number.
inline constexpr short kPairIndexMask = 0x7FFF;
inline constexpr std::uint32_t kEvenBytes = 0x55555555u;  // one bit per byte at even positions

// A decoded block: the characters and how many bytes of the data the text took, its end
// included.
struct Block {
  unsigned length = 0;
  unsigned consumed = 0;
};

#if defined(VELMORA_TEXT_BLOCK)

// Each 16-bit lane's two bytes swapped: a lead and its trail as the big-endian pair.
inline __m128i SwapPairs(__m128i bytes) {
  return _mm_or_si128(_mm_slli_epi16(bytes, kByteBits), _mm_srli_epi16(bytes, kByteBits));
}

// Decodes the text at bytes into out (room for kMaxBlockCharacters) if it ends within the
// block and is all single bytes or all pairs; kBlockSize bytes must be readable at bytes.
// Returns false, having decided nothing, for any other text. The bytes are read once: a
// mapped file cut short meanwhile turns what is read later into zeros, and no decision may
// rest on a second look at them.
inline bool DecodeBlock(const std::uint8_t* bytes, char16_t* out, Block& block) {
  const __m128i zero_bytes = _mm_setzero_si128();
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + kHalfBlock));
  // Bit i tells about byte i: whether it may open a pair, whether it is zero.
  const std::uint32_t leads = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                              (static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << kHalfBlock);
  const std::uint32_t zeros =
      static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, zero_bytes))) |
      (static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, zero_bytes)))
       << kHalfBlock);

  // All pairs: a lead byte at every even position up to a zero at an even position. Whatever
  // follows a lead byte is its trail, a zero included.
  const std::uint32_t even_zeros = zeros & kEvenBytes;
  if (even_zeros != 0) {
    const unsigned end = static_cast<unsigned>(std::countr_zero(even_zeros));
    const std::uint32_t before = (1u << end) - 1;
    if ((leads & kEvenBytes & before) == (kEvenBytes & before)) {
      const unsigned pairs = end / kPairSize;
      // The table row and column of every pair at once, from the bytes already loaded (never
      // from the data again, which may have changed since): each 16-bit lane holds a lead and
      // its trail; swapped, with the lead's top bit cleared, it is the pair's index, inside the
      // table whatever the lane holds. Lanes past the end give some index too, harmlessly.
      alignas(16) std::uint16_t index[2 * kRegisterPairs];
      const __m128i mask = _mm_set1_epi16(kPairIndexMask);
      _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_and_si128(SwapPairs(low), mask));
      _mm_store_si128(reinterpret_cast<__m128i*>(index + kRegisterPairs),
                      _mm_and_si128(SwapPairs(high), mask));
      for (unsigned k = 0; k < kEagerPairs; ++k) out[k] = kCp936Pairs[index[k]];
      for (unsigned k = kEagerPairs; k < pairs; ++k) out[k] = kCp936Pairs[index[k]];
      block.length = pairs;
      block.consumed = end + 1;
      return true;
    }
  }
  // All single bytes: no lead byte before the first zero.
  if (zeros != 0) {
    const unsigned end = static_cast<unsigned>(std::countr_zero(zeros));
    if ((leads & ((1u << end) - 1)) == 0) {
      // Each byte widened to its character, all 32 of them.
      __m128i* store = reinterpret_cast<__m128i*>(out);
      _mm_storeu_si128(store, _mm_unpacklo_epi8(low, zero_bytes));
      _mm_storeu_si128(store + 1, _mm_unpackhi_epi8(low, zero_bytes));
      _mm_storeu_si128(store + 2, _mm_unpacklo_epi8(high, zero_bytes));
      _mm_storeu_si128(store + 3, _mm_unpackhi_epi8(high, zero_bytes));
      block.length = end;
      block.consumed = end + 1;
      return true;
    }
  }
  return false;
}

#else

// Without the vector instructions every text takes the byte-by-byte decoder.
inline bool DecodeBlock(const std::uint8_t*, char16_t*, Block&) { return false; }

#endif

}  // namespace velmora::text_block
