// Usage maps: which pages belong to a table, an index or the file. A map is a row on a data
// page: type 0 holds a start page and a bitmap inline; type 1 holds pointers to bitmap pages
// (type 0x05), pointer k covering pages [k × 32736, (k + 1) × 32736).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "jet/bytes.h"
#include "jet/format.h"

namespace jet {

// A set of page numbers as a plain bitmap from page 0; grows as pages are added.
class PageSet {
 public:
  bool Contains(std::uint32_t page) const {
    return page / 8 < bits_.size() && (bits_[page / 8] & (1u << (page % 8))) != 0;
  }
  void Add(std::uint32_t page);
  // Pages in ascending order.
  std::vector<std::uint32_t> Pages() const;
  // One past the highest page in the set; 0 when empty.
  std::uint32_t End() const;

 private:
  Bytes bits_;
};

// Reads page n of the file into a kPageSize buffer.
using PageReadFunction = std::function<void(std::uint32_t page, std::uint8_t* out)>;

struct UsageMap {
  std::uint8_t type = format::kMapInline;
  std::uint32_t start_page = 0;             // type 0
  Bytes bitmap;                             // type 0: bit k of byte j ↔ start + 8j + k
  std::vector<std::uint32_t> bitmap_pages;  // type 1: 0 = no page for that range

  // Reads a map row. Fails clearly on an unknown type.
  static UsageMap DecodeFrom(const std::uint8_t* row, std::size_t size);
  // Writes the map into a row of exactly size bytes (zero-filled past the map); fails if it
  // needs more.
  void EncodeTo(std::uint8_t* row, std::size_t size) const;
  // Bytes the map needs as a row.
  std::size_t EncodedSize() const;

  // The pages the map marks, reading a type-1 map's bitmap pages through read.
  PageSet Pages(const PageReadFunction& read) const;
  // An inline map from start_page with a bitmap of bitmap_bytes bytes marking pages.
  static UsageMap Inline(std::uint32_t start_page, std::size_t bitmap_bytes, const PageSet& pages);
  // Whether an inline map of bitmap_bytes from start_page can hold pages.
  static bool InlineCovers(std::uint32_t start_page, std::size_t bitmap_bytes,
                           const PageSet& pages);
};

// Bitmap pages for a type-1 map: how many pointers a map covering pages [0, end) needs.
std::size_t ReferenceSlotsFor(std::uint32_t end);
// Fills a bitmap page (type 0x05) for slot k: bit i set when pages contains k × 32736 + i.
void EncodeBitmapPage(const PageSet& pages, std::size_t slot, std::uint8_t* page);
// Same, but a bit is set when the page is not in used (the global map's sense: 1 = free).
void EncodeFreeBitmapPage(const PageSet& used, std::uint32_t file_pages, std::size_t slot,
                          std::uint8_t* page);

}  // namespace jet
