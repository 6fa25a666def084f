// How sorted entries are packed into index pages: greedily, as many as fit, plainly while
// they fit and, once they no longer do, storing the prefix common to the page's first and last
// keys once (entries are sorted, so that prefix is common to all), as Jet and Jackcess write
// their pages. Leaves and node pages are packed alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "jet/index_order.h"
#include "jet/index_page.h"

namespace jet::index_packing {

// A run of entries (a leaf) or children (a node page) that one page holds, and the prefix
// its entries share on the page.
struct Group {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t prefix = 0;
};

// How much of a and b agrees, within both.
inline std::size_t CommonPrefix(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return index_order::MatchingBytes(a.data(), b.data(), std::min(a.size(), b.size()));
}

// The prefix a page of entries of plain bytes in all needs when its keys share shared bytes:
// none while the plain entries fit.
inline std::size_t PrefixFor(std::size_t plain, std::size_t shared) {
  return plain > index_page::kEntryAreaSize ? shared : 0;
}

// The end of the run a page holds and the prefix the page needs.
struct Packing {
  std::size_t end = 0;
  std::size_t prefix = 0;
};

// Packs a page from item begin, items below limit: key_of(i) is the key of item i, pointer the
// bytes after each key.
template <typename KeyOf>
Packing Pack(std::size_t begin, std::size_t limit, std::size_t pointer, KeyOf key_of) {
  const std::span<const std::uint8_t> first = key_of(begin);
  std::size_t plain = first.size() + pointer;
  std::size_t shared = first.size();
  std::size_t end = begin + 1;
  for (; end < limit; ++end) {
    const std::span<const std::uint8_t> key = key_of(end);
    const std::size_t next_plain = plain + key.size() + pointer;
    const std::size_t next_shared = std::min(shared, CommonPrefix(first, key));
    if (!index_page::EntriesFit(next_plain, end - begin + 1, next_shared)) break;
    plain = next_plain;
    shared = next_shared;
  }
  return {end, PrefixFor(plain, shared)};
}

}  // namespace jet::index_packing
