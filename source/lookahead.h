// Warming the cache for the ranges ahead. Ranges are decoded in index order and their records
// lie in that order too, but the texts their redirects lead to are spread over the whole file.
// In a conversion the writer's pages push those texts out of the cache between two ranges, and
// a miss stalls the decoder, whose next step depends on the byte. So while one range is
// decoded, the places that ranges further on will read are fetched: the targets of a record's
// redirects and, one stage closer, what a shared location's own redirects lead to. Only hints:
// nothing here changes what is decoded, and anything outside the data is skipped. Each byte
// is read once, so that a file cut short meanwhile cannot send a hint outside the data.
//
// Every helper is forced inline: to the compiler a prefetch has no effect, so a helper left
// out of line is judged to do nothing and its call is removed.
#pragma once

#include <cstdint>

#include "platform/force_inline.h"
#include "source/source_bytes.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace velmora::lookahead {

inline constexpr std::int64_t kFarEntries = 16;    // ranges ahead whose records are followed
inline constexpr std::int64_t kNearEntries = 8;    // ranges ahead whose shared locations are
inline constexpr std::int64_t kEntrySize = 7;      // 4-byte start address, 3-byte record offset
inline constexpr std::int64_t kEntryRecordAt = 4;  // entry: the record offset
inline constexpr std::int64_t kModeAt = 4;         // record: the mode byte
inline constexpr std::int64_t kFieldSize = 4;      // a redirect: mode byte and 3-byte offset
// Bytes read at a location: two redirects, the second being the local field after mode 2.
inline constexpr std::int64_t kLocationSpan = 2 * kFieldSize;
// A text's start and the bytes of a long common one, which may lie in the next line.
inline constexpr std::int64_t kTextSpan = 20;
inline constexpr std::uint8_t kCountryAndLocal = 1;  // mode byte: both fields elsewhere
inline constexpr std::uint8_t kCountryOnly = 2;      // mode byte: the country elsewhere

VELMORA_FORCE_INLINE void Fetch(const std::uint8_t* at) {
#if defined(__SSE2__) || defined(_M_X64)
  _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
#elif defined(__GNUC__)
  __builtin_prefetch(at);
#else
  (void)at;
#endif
}

// Where the field at `at`, whose first byte is mode, leads: a redirect's target, or the field
// itself. `at` has kFieldSize bytes; a target without room for a text's start is not followed.
VELMORA_FORCE_INLINE std::int64_t Target(std::uint8_t mode, const std::uint8_t* data,
                                         std::int64_t size, std::int64_t at) {
  const std::int64_t target = source_bytes::Compose3After(data + at);
  const bool redirect = mode == kCountryAndLocal || mode == kCountryOnly;
  return redirect && target + kTextSpan <= size ? target : at;
}

// Fetches what the location at `at` leads to: its country field's target and, after a mode-2
// redirect, its local field's. `at` has kLocationSpan bytes.
VELMORA_FORCE_INLINE void FetchLocation(const std::uint8_t* data, std::int64_t size,
                                        std::int64_t at) {
  const std::uint8_t mode = data[at];
  const std::int64_t country = Target(mode, data, size, at);
  const std::int64_t local =
      mode == kCountryOnly ? Target(data[at + kFieldSize], data, size, at + kFieldSize) : country;
  Fetch(data + country);
  Fetch(data + country + kTextSpan - 1);
  Fetch(data + local);
  Fetch(data + local + kTextSpan - 1);
}

// The location field of the record of the entry at `entry`, or -1 if any of it lies outside.
VELMORA_FORCE_INLINE std::int64_t LocationOf(const std::uint8_t* data, std::int64_t size,
                                             std::int64_t entry) {
  if (entry < 0 || entry + kEntrySize > size) return -1;
  const std::int64_t at = source_bytes::Compose3After(data + entry + kEntryRecordAt - 1) + kModeAt;
  return at + kLocationSpan + kTextSpan <= size ? at : -1;
}

// Called while the entry at `entry` is decoded.
VELMORA_FORCE_INLINE void WarmAhead(const std::uint8_t* data, std::int64_t size,
                                    std::int64_t entry) {
  const std::int64_t far = LocationOf(data, size, entry + kFarEntries * kEntrySize);
  if (far >= 0) FetchLocation(data, size, far);
  // The shared location of the nearer range was fetched a stage ago; fetch what it leads to.
  const std::int64_t near = LocationOf(data, size, entry + kNearEntries * kEntrySize);
  if (near < 0) return;
  const std::uint8_t mode = data[near];
  if (mode != kCountryAndLocal) return;
  const std::int64_t shared = Target(mode, data, size, near);
  if (shared != near && shared + kLocationSpan + kTextSpan <= size)
    FetchLocation(data, size, shared);
}

}  // namespace velmora::lookahead
