// Index leaf pages of a Jet 4 file: a header, a bitmask marking where each entry ends, and the
// entries packed in ascending order. Each leaf entry is a key (see jet/index_key.h) followed by
// the row it points at. The builder writes what Jet writes for a small index held in one leaf
// (no shared prefix, no sibling pages); the reader also accepts a shared prefix, so that the
// consistency check can read leaves written by others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jet/format.h"

namespace jet {

namespace index_page {
// Offset of the 2-byte free space: page size minus the end of the last entry.
inline constexpr std::size_t kFreeSpaceOffset = 0x02;
// Offset of the 4-byte TDEF page of the indexed table.
inline constexpr std::size_t kTablePageOffset = 0x04;
// Offset of the 4-byte previous page at this level (0 = none).
inline constexpr std::size_t kPrevPageOffset = 0x0C;
// Offset of the 4-byte next page at this level (0 = none).
inline constexpr std::size_t kNextPageOffset = 0x10;
// Offset of the 4-byte tail page of the leaf chain (0 = none).
inline constexpr std::size_t kTailPageOffset = 0x14;
// Offset of the 2-byte length of the prefix shared by all entries of the page.
inline constexpr std::size_t kPrefixLengthOffset = 0x18;
// Offset of the bitmask: bit n set = an entry ends n bytes after the first entry's start.
inline constexpr std::size_t kEntryMaskOffset = 0x1B;
// Offset of the first entry; the mask fills the bytes before it.
inline constexpr std::size_t kFirstEntryOffset = 0x1E0;
// Bytes of the entry-end bitmask.
inline constexpr std::size_t kEntryMaskSize = kFirstEntryOffset - kEntryMaskOffset;
// Bytes available to entries.
inline constexpr std::size_t kEntryAreaSize = format::kPageSize - kFirstEntryOffset;
// Bytes of the row pointer closing a leaf entry: 3-byte page big-endian, 1-byte row.
inline constexpr std::size_t kLeafRowPointerSize = 4;
}  // namespace index_page

// One leaf entry: the key bytes and the row they point at.
struct LeafEntry {
  std::vector<std::uint8_t> key;
  std::uint32_t page = 0;  // data page of the row (24 bits)
  std::uint8_t row = 0;    // row number on that page

  // The entry as stored: key, page big-endian in 3 bytes, row. Entries sort by these bytes.
  std::vector<std::uint8_t> Encoded() const;
  friend bool operator==(const LeafEntry&, const LeafEntry&) = default;
};

// True if a sorts before b in an index (unsigned comparison of the stored bytes).
bool EntryLess(const LeafEntry& a, const LeafEntry& b);

// A decoded leaf page.
struct LeafPage {
  std::uint32_t table_page = 0;
  std::uint32_t prev_page = 0;
  std::uint32_t next_page = 0;
  std::vector<LeafEntry> entries;
};

// Writes a single leaf page holding entries in the order given (the caller sorts them; use
// EntryLess). Throws jet::Error if they do not fit one page or a row page exceeds 24 bits.
std::vector<std::uint8_t> EncodeLeafPage(std::uint32_t table_page,
                                         const std::vector<LeafEntry>& entries);

// Reads a leaf page. Throws jet::Error if the page is not a leaf, its mask and free space
// disagree, or an entry is too short to hold a row pointer.
LeafPage DecodeLeafPage(std::span<const std::uint8_t> page);

}  // namespace jet
