/*
 * Holds page sets as bitmaps and turns stored usage maps into them and back. DecodeFrom parses a
 * map row and Pages expands it, reading bitmap pages through the caller's function. The other way,
 * Inline or pointers set by the caller go into a row with EncodeTo, and two encoders fill the
 * bitmap pages in the caller's buffer. The bit order is the same throughout: offset n is bit n % 8
 * of byte n / 8, lowest bit first.
 */
#include "jet/usage_map.h"

#include <algorithm>
#include <cstring>

#include "jet/error.h"

namespace jet {

using namespace format;

// Page 19 is bit 3 of byte 2. The limit is tested first so that a damaged number cannot make the
// bitmap huge; growing at least twofold keeps repeated adds cheap.
void PageSet::Add(std::uint32_t page) {
  if (page >= kMaxPages)
    throw Error("the database is damaged: a page lies past the format's limit");
  if (page / 8 >= bits_.size()) bits_.resize(std::max<std::size_t>(page / 8 + 1, bits_.size() * 2));
  bits_[page / 8] = static_cast<std::uint8_t>(bits_[page / 8] | (1u << (page % 8)));
}

std::vector<std::uint32_t> PageSet::Pages() const {
  std::vector<std::uint32_t> out;
  for (std::size_t j = 0; j < bits_.size(); ++j) {
    if (bits_[j] == 0) continue;
    for (unsigned k = 0; k < 8; ++k) {
      if (bits_[j] & (1u << k)) out.push_back(static_cast<std::uint32_t>(8 * j + k));
    }
  }
  return out;
}

std::uint32_t PageSet::End() const {
  // Searches from the top, past the zero bytes that growth leaves behind; page 19 as the highest
  // gives 8 * 2 + 3 + 1 = 20.
  for (std::size_t j = bits_.size(); j-- > 0;) {
    if (bits_[j] == 0) continue;
    for (unsigned k = 8; k-- > 0;) {
      if (bits_[j] & (1u << k)) return static_cast<std::uint32_t>(8 * j + k + 1);
    }
  }
  return 0;
}

UsageMap UsageMap::DecodeFrom(const std::uint8_t* row, std::size_t size) {
  if (size < 1) throw Error("a usage map is empty");
  UsageMap m;
  m.type = row[kMapTypeOffset];
  if (m.type == kMapInline) {
    if (size < kInlineBitmapOffset) throw Error("an inline usage map is truncated");
    m.start_page = Get32(row + kInlineStartOffset);
    m.bitmap.assign(row + kInlineBitmapOffset, row + size);
  } else if (m.type == kMapReference) {
    for (std::size_t at = kReferencePagesOffset; at + 4 <= size; at += 4) {
      // A word that is not a positive page number means no page (files hold such words).
      const auto page = static_cast<std::int32_t>(Get32(row + at));
      // The zero is stored, not skipped, since a pointer's index tells which pages it covers.
      m.bitmap_pages.push_back(page > 0 ? static_cast<std::uint32_t>(page) : 0);
    }
  } else {
    throw Error("a usage map has an unknown type");
  }
  return m;
}

std::size_t UsageMap::EncodedSize() const {
  if (type == kMapInline) return kInlineBitmapOffset + bitmap.size();
  // Trailing zero pointers need no space: {7, 0, 9, 0, 0} takes 3 pointers, 12 bytes after the
  // offset.
  std::size_t used = bitmap_pages.size();
  while (used > 0 && bitmap_pages[used - 1] == 0) --used;
  return kReferencePagesOffset + 4 * used;
}

void UsageMap::EncodeTo(std::uint8_t* row, std::size_t size) const {
  if (EncodedSize() > size) throw Error("a usage map does not fit its row");
  std::memset(row, 0, size);
  row[kMapTypeOffset] = type;
  if (type == kMapInline) {
    Put32(row + kInlineStartOffset, start_page);
    if (!bitmap.empty()) std::memcpy(row + kInlineBitmapOffset, bitmap.data(), bitmap.size());
  } else {
    for (std::size_t k = 0; k < bitmap_pages.size(); ++k) {
      if (kReferencePagesOffset + 4 * (k + 1) > size) break;  // trailing zeros only
      Put32(row + kReferencePagesOffset + 4 * k, bitmap_pages[k]);
    }
  }
}

PageSet UsageMap::Pages(const PageReadFunction& read) const {
  PageSet pages;
  // No file has a page at or past the format's limit; a map that names one is damaged, and
  // the set it would need is not built.
  if (type == kMapInline) {
    for (std::size_t j = 0; j < bitmap.size(); ++j) {
      for (unsigned k = 0; k < 8; ++k) {
        const std::uint64_t page = std::uint64_t{start_page} + 8 * j + k;
        if ((bitmap[j] & (1u << k)) && page < kMaxPages) {
          pages.Add(static_cast<std::uint32_t>(page));
        }
      }
    }
    return pages;
  }
  Bytes page(kPageSize);
  for (std::size_t slot = 0; slot < bitmap_pages.size(); ++slot) {
    if (bitmap_pages[slot] == 0) continue;
    read(bitmap_pages[slot], page.data());
    if (page[kPageTypeOffset] != kPageUsageBitmap) {
      throw Error("a usage map points to a page that is not a usage bitmap");
    }
    // Slot 1 starts at page 32736. The sum is kept in 64 bits so that a page number out of range
    // is skipped instead of wrapping.
    const std::uint64_t base = std::uint64_t{slot} * kBitmapPageBits;
    for (std::size_t j = kBitmapPageHeaderSize; j < kPageSize; ++j) {
      if (page[j] == 0) continue;
      for (unsigned k = 0; k < 8; ++k) {
        const std::uint64_t p = base + 8 * (j - kBitmapPageHeaderSize) + k;
        if ((page[j] & (1u << k)) && p < kMaxPages) pages.Add(static_cast<std::uint32_t>(p));
      }
    }
  }
  return pages;
}

bool UsageMap::InlineCovers(std::uint32_t start_page, std::size_t bitmap_bytes,
                            const PageSet& pages) {
  const std::vector<std::uint32_t> list = pages.Pages();
  // The list ascends, so its two ends decide. With 4 bytes from page 100, pages 100 to 131 fit.
  // Testing the front first keeps the subtraction from wrapping.
  return list.empty() ||
         (list.front() >= start_page && list.back() - start_page < 8 * bitmap_bytes);
}

UsageMap UsageMap::Inline(std::uint32_t start_page, std::size_t bitmap_bytes,
                          const PageSet& pages) {
  if (!InlineCovers(start_page, bitmap_bytes, pages)) {
    throw Error("an inline usage map cannot hold its pages");
  }
  UsageMap m;
  m.type = kMapInline;
  m.start_page = start_page;
  m.bitmap.assign(bitmap_bytes, 0);
  for (std::uint32_t p : pages.Pages()) {
    // Page 109 in a map from page 100 is bit 9, which is bit 1 of byte 1.
    const std::uint32_t bit = p - start_page;
    m.bitmap[bit / 8] = static_cast<std::uint8_t>(m.bitmap[bit / 8] | (1u << (bit % 8)));
  }
  return m;
}

// Rounds up: 0 pages need 0 slots, 32736 need 1 and 32737 need 2.
std::size_t ReferenceSlotsFor(std::uint32_t end) {
  return (static_cast<std::size_t>(end) + kBitmapPageBits - 1) / kBitmapPageBits;
}

namespace {

// Clears the whole page because the encoders only set bits, and a caller may reuse one buffer for
// slot after slot.
void StartBitmapPage(std::uint8_t* page) {
  std::memset(page, 0, kPageSize);
  page[kPageTypeOffset] = kPageUsageBitmap;
  page[kPageMarkOffset] = kPageMark;
}

}  // namespace

void EncodeBitmapPage(const PageSet& pages, std::size_t slot, std::uint8_t* page) {
  StartBitmapPage(page);
  const std::size_t base = slot * kBitmapPageBits;
  for (std::size_t i = 0; i < kBitmapPageBits; ++i) {
    if (pages.Contains(static_cast<std::uint32_t>(base + i))) {
      page[kBitmapPageHeaderSize + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    }
  }
}

void EncodeFreeBitmapPage(const PageSet& used, std::uint32_t file_pages, std::size_t slot,
                          std::uint8_t* page) {
  StartBitmapPage(page);
  const std::size_t base = slot * kBitmapPageBits;
  for (std::size_t i = 0; i < kBitmapPageBits; ++i) {
    const std::size_t p = base + i;
    // Pages past the end of the file count as free without asking used: with 40000 file pages,
    // slot 1 has all bits from 40000 - 32736 = 7264 on set.
    const bool free = p >= file_pages || !used.Contains(static_cast<std::uint32_t>(p));
    if (free) page[kBitmapPageHeaderSize + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  }
}

}  // namespace jet
