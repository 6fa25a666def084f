// Index pages of a Jet 4 file, leaves (type 0x04) and nodes (type 0x03): a header, a bitmask
// marking where each entry ends, and the entries packed in ascending order. A leaf entry is a
// key (see jet/index_key.h) followed by the row it points at; a node entry is the last leaf
// entry under one child page followed by that child page. A node's last child, its "tail",
// has no entry: the header names it. The entries of a page may share a prefix, stored only
// in the first of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jet/bytes.h"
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
// Offset of the 4-byte tail page: a node's last child (0 on leaves).
inline constexpr std::size_t kTailPageOffset = 0x14;
// Offset of the 2-byte length of the prefix shared by all entries of the page.
inline constexpr std::size_t kPrefixLengthOffset = 0x18;
// Offset of a byte Jet sets on node pages and leaves 0 on leaves; its meaning is unknown.
inline constexpr std::size_t kNodeMarkOffset = 0x1A;
inline constexpr std::uint8_t kNodeMark = 0x01;
// Offset of the bitmask: bit n set = an entry ends n bytes after the first entry's start.
inline constexpr std::size_t kEntryMaskOffset = 0x1B;
// Offset of the first entry; the mask fills the bytes before it.
inline constexpr std::size_t kFirstEntryOffset = 0x1E0;
// Bytes of the entry-end bitmask.
inline constexpr std::size_t kEntryMaskSize = kFirstEntryOffset - kEntryMaskOffset;
// Bytes available to entries.
inline constexpr std::size_t kEntryAreaSize = format::kPageSize - kFirstEntryOffset;
// Bytes of the row pointer after a key: 3-byte page big-endian, 1-byte row.
inline constexpr std::size_t kLeafRowPointerSize = 4;
// Bytes of the child page that closes a node entry, big-endian.
inline constexpr std::size_t kChildPageSize = 4;
// What follows the key in a node entry: the row pointer and the child page.
inline constexpr std::size_t kNodePointerSize = kLeafRowPointerSize + kChildPageSize;
// Largest page number a 3-byte row pointer can hold.
inline constexpr std::uint32_t kMaxRowPage = 0xFFFFFF;

// Whether entries of plain bytes, count of them sharing their first shared bytes, fit one
// page: plainly, or storing the shared bytes once.
inline bool EntriesFit(std::size_t plain, std::size_t count, std::size_t shared) {
  return plain <= kEntryAreaSize || plain - (count - 1) * shared <= kEntryAreaSize;
}
}  // namespace index_page

// The header fields of an index page.
struct IndexPageHeader {
  bool leaf = true;
  std::uint32_t table_page = 0;
  std::uint32_t prev_page = 0;
  std::uint32_t next_page = 0;
  std::uint32_t tail_page = 0;
};

// Writes one index page in place, entry by entry, in the order given (the caller sorts).
class IndexPageWriter {
 public:
  // Starts the page in out (kPageSize bytes). Every entry after the first leaves out its first
  // prefix_length bytes, which all entries of the page share.
  IndexPageWriter(std::uint8_t* out, const IndexPageHeader& header, std::size_t prefix_length);
  // Appends the entry key + pointer (a leaf's row pointer; a node's row pointer and child
  // page); its first prefix_length bytes must be those of the page's first entry. Throws
  // jet::Error if it does not fit or is shorter than the prefix. Inline: indexes of millions
  // of rows are written through it.
  void Add(const std::uint8_t* key, std::size_t key_size, const std::uint8_t* pointer,
           std::size_t pointer_size) {
    const std::size_t skip = count_ == 0 ? 0 : prefix_length_;
    const std::size_t size = key_size - skip + pointer_size;
    if (key_size < prefix_length_ || used_ + size > index_page::kEntryAreaSize) Refuse(key_size);
    std::uint8_t* at = page_ + index_page::kFirstEntryOffset + used_;
    for (std::size_t i = skip; i < key_size; ++i) *at++ = key[i];
    for (std::size_t i = 0; i < pointer_size; ++i) *at++ = pointer[i];
    used_ += size;
    ++count_;
    page_[index_page::kEntryMaskOffset + used_ / 8] |= static_cast<std::uint8_t>(1u << (used_ % 8));
  }
  // The same for an entry given whole, its key of key_size bytes then its pointer.
  void AddEntry(const std::uint8_t* entry, std::size_t size, std::size_t key_size) {
    const std::size_t skip = count_ == 0 ? 0 : prefix_length_;
    if (key_size < prefix_length_ || used_ + size - skip > index_page::kEntryAreaSize) {
      Refuse(key_size);
    }
    CopyFewBytes(page_ + index_page::kFirstEntryOffset + used_, entry + skip, size - skip);
    used_ += size - skip;
    ++count_;
    page_[index_page::kEntryMaskOffset + used_ / 8] |= static_cast<std::uint8_t>(1u << (used_ % 8));
  }
  // Writes the free space; the page is complete.
  void Finish();

 private:
  [[noreturn]] void Refuse(std::size_t key_size) const;

  std::uint8_t* page_;
  std::size_t prefix_length_;
  std::size_t used_ = 0;
  std::size_t count_ = 0;
};

// Writes a row pointer as index entries hold it: the page big-endian in 3 bytes, the row.
// Throws jet::Error if the page exceeds 24 bits.
void EncodeEntryRowPointer(std::uint32_t page, std::uint8_t row, std::uint8_t* out);
// Writes a node entry's child page, big-endian.
void EncodeChildPage(std::uint32_t page, std::uint8_t* out);

// A decoded index page: its header and every entry in full, the shared prefix restored.
struct IndexPage {
  IndexPageHeader header;
  std::size_t prefix_length = 0;
  std::vector<std::uint8_t> bytes;  // the entries one after the other
  std::vector<std::size_t> ends;    // where entry i ends in bytes

  std::size_t Count() const { return ends.size(); }
  std::span<const std::uint8_t> Entry(std::size_t i) const;
  // The entry without what follows the key.
  std::span<const std::uint8_t> Key(std::size_t i) const;
  // The row the entry points at (for a node entry: the row of the last leaf entry below).
  std::uint32_t RowPage(std::size_t i) const;
  std::uint8_t RowNumber(std::size_t i) const;
  // A node entry's child page.
  std::uint32_t ChildPage(std::size_t i) const;
  // Bytes after the key: kLeafRowPointerSize or kNodePointerSize.
  std::size_t PointerSize() const;
};

// Reads a leaf or node page. Throws jet::Error if the page is of another type, its mask and
// free space disagree, its prefix is longer than its first entry, or an entry is too short
// to hold its key and pointers.
IndexPage DecodeIndexPage(std::span<const std::uint8_t> page);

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

// Writes a single leaf page, without a shared prefix, holding entries in the order given (the
// caller sorts them; use EntryLess). Throws jet::Error if they do not fit one page or a row
// page exceeds 24 bits.
std::vector<std::uint8_t> EncodeLeafPage(std::uint32_t table_page,
                                         const std::vector<LeafEntry>& entries);

// Reads a leaf page; fails as DecodeIndexPage does, and on a node page.
LeafPage DecodeLeafPage(std::span<const std::uint8_t> page);

}  // namespace jet
