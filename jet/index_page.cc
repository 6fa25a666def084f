/*
 * Converts index pages between their stored bytes and lists of entries. IndexPageWriter fills a
 * caller's buffer: its constructor lays down the header, each added entry marks its end in the
 * bitmask, and Finish must come last to record the space left. DecodeIndexPage walks that bitmask
 * and fills bytes and ends, which Entry, Key and the pointer accessors then slice. EncodeLeafPage
 * and DecodeLeafPage build on these for a single leaf.
 */
#include "jet/index_page.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "jet/bytes.h"
#include "jet/error.h"

namespace jet {
namespace {

using namespace index_page;
using format::kPageSize;

std::uint32_t GetBigEndian(const std::uint8_t* p, std::size_t n) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < n; ++i) value = value << 8 | p[i];
  return value;
}

// Bits count from the least significant end of each byte, as the writer sets them: bit 10 is bit 2
// of the mask's second byte.
bool MaskBit(std::span<const std::uint8_t> page, std::size_t bit) {
  return (page[kEntryMaskOffset + bit / 8] >> (bit % 8) & 1) != 0;
}

}  // namespace

IndexPageWriter::IndexPageWriter(std::uint8_t* out, const IndexPageHeader& header,
                                 std::size_t prefix_length)
    : page_(out), prefix_length_(prefix_length) {
  // Clearing comes first because adding an entry only ORs a bit into the mask: a bit left over in
  // the buffer would read as the end of an entry.
  std::memset(page_, 0, kPageSize);
  page_[format::kPageTypeOffset] = header.leaf ? format::kPageIndexLeaf : format::kPageIndexNode;
  page_[format::kPageMarkOffset] = format::kPageMark;
  Put32(page_ + kTablePageOffset, header.table_page);
  Put32(page_ + kPrevPageOffset, header.prev_page);
  Put32(page_ + kNextPageOffset, header.next_page);
  Put32(page_ + kTailPageOffset, header.tail_page);
  Put16(page_ + kPrefixLengthOffset, static_cast<std::uint16_t>(prefix_length));
  if (!header.leaf) page_[kNodeMarkOffset] = kNodeMark;
  Put16(page_ + kFreeSpaceOffset, static_cast<std::uint16_t>(kEntryAreaSize));
}

void IndexPageWriter::Refuse(std::size_t key_size) const {
  // A short key is ruled out first, so that the page is called full only when space is what ran
  // out.
  if (key_size < prefix_length_) throw Error("index page: an entry is shorter than its prefix");
  throw Error("index page: " + std::to_string(count_ + 1) + " entries do not fit one page");
}

// Until this runs the field still says the whole area is free, which DecodeIndexPage rejects once
// the page holds an entry.
void IndexPageWriter::Finish() {
  Put16(page_ + kFreeSpaceOffset, static_cast<std::uint16_t>(kEntryAreaSize - used_));
}

void EncodeEntryRowPointer(std::uint32_t page, std::uint8_t row, std::uint8_t* out) {
  if (page > kMaxRowPage) {
    throw Error("index page: row page " + std::to_string(page) + " beyond 24 bits");
  }
  // Page 0x012345 with row 7 becomes 01 23 45 07; the high byte goes first so that comparing bytes
  // orders pages by number.
  out[0] = static_cast<std::uint8_t>(page >> 16);
  out[1] = static_cast<std::uint8_t>(page >> 8);
  out[2] = static_cast<std::uint8_t>(page);
  out[3] = row;
}

void EncodeChildPage(std::uint32_t page, std::uint8_t* out) {
  for (std::size_t i = 0; i < kChildPageSize; ++i) {
    out[i] = static_cast<std::uint8_t>(page >> (8 * (kChildPageSize - 1 - i)));
  }
}

std::span<const std::uint8_t> IndexPage::Entry(std::size_t i) const {
  const std::size_t start = i == 0 ? 0 : ends[i - 1];
  return std::span<const std::uint8_t>(bytes).subspan(start, ends[i] - start);
}

std::size_t IndexPage::PointerSize() const {
  return header.leaf ? kLeafRowPointerSize : kNodePointerSize;
}

// The subtraction cannot wrap on a page from DecodeIndexPage, which refuses an entry no longer
// than its pointers.
std::span<const std::uint8_t> IndexPage::Key(std::size_t i) const {
  const auto entry = Entry(i);
  return entry.first(entry.size() - PointerSize());
}

// The row pointer starts 4 bytes before the end of a leaf entry but 8 before the end of a node
// entry, where the child page follows it.
std::uint32_t IndexPage::RowPage(std::size_t i) const {
  const auto entry = Entry(i);
  return GetBigEndian(entry.data() + entry.size() - PointerSize(), 3);
}

std::uint8_t IndexPage::RowNumber(std::size_t i) const {
  const auto entry = Entry(i);
  return entry[entry.size() - PointerSize() + 3];
}

// Meaningful on nodes only: the last four bytes of a leaf entry are its row pointer, so test
// header.leaf first.
std::uint32_t IndexPage::ChildPage(std::size_t i) const {
  const auto entry = Entry(i);
  return GetBigEndian(entry.data() + entry.size() - kChildPageSize, kChildPageSize);
}

IndexPage DecodeIndexPage(std::span<const std::uint8_t> page) {
  if (page.size() != kPageSize) throw Error("index page: wrong page size");
  const std::uint8_t type = page[format::kPageTypeOffset];
  if (type != format::kPageIndexLeaf && type != format::kPageIndexNode) {
    throw Error("index page: type " + std::to_string(type) + " is not an index page");
  }
  IndexPage out;
  out.header.leaf = type == format::kPageIndexLeaf;
  out.header.table_page = Get32(page.data() + kTablePageOffset);
  out.header.prev_page = Get32(page.data() + kPrevPageOffset);
  out.header.next_page = Get32(page.data() + kNextPageOffset);
  out.header.tail_page = Get32(page.data() + kTailPageOffset);
  out.prefix_length = Get16(page.data() + kPrefixLengthOffset);
  // Depends on header.leaf, so it can be taken only after the type has been stored.
  const std::size_t pointer_size = out.PointerSize();

  const std::uint8_t* area = page.data() + kFirstEntryOffset;
  std::size_t start = 0;
  // Each set bit closes one entry and opens the next: bits 9 and 15 give stored bytes 0 to 8 and 9
  // to 14.
  for (std::size_t end = 1; end <= kEntryAreaSize; ++end) {
    if (!MaskBit(page, end)) continue;
    // Every entry after the first leaves out the prefix it shares with the first.
    if (out.ends.empty()) {
      if (end < out.prefix_length) throw Error("index page: prefix longer than first entry");
    } else {
      out.bytes.insert(out.bytes.end(), out.bytes.begin(),
                       out.bytes.begin() + static_cast<std::ptrdiff_t>(out.prefix_length));
    }
    out.bytes.insert(out.bytes.end(), area + start, area + end);
    const std::size_t entry_start = out.ends.empty() ? 0 : out.ends.back();
    // At least one key byte is required: a leaf entry of 4 bytes is refused, one of 5 passes.
    if (out.bytes.size() - entry_start <= pointer_size) {
      throw Error("index page: entry without a key");
    }
    out.ends.push_back(out.bytes.size());
    start = end;
  }
  // Mask bits past the entry area would name entries that cannot exist.
  for (std::size_t bit = kEntryAreaSize + 1; bit < kEntryMaskSize * 8; ++bit) {
    if (MaskBit(page, bit)) throw Error("index page: mask bit past the page");
  }
  // A page without entries never reaches the prefix test inside the loop.
  if (out.ends.empty() && out.prefix_length != 0) {
    throw Error("index page: prefix longer than first entry");
  }
  // By now start is the end of the last entry, or 0 on an empty page, so this mirrors what Finish
  // writes.
  const std::size_t free_space = Get16(page.data() + kFreeSpaceOffset);
  if (free_space != kEntryAreaSize - start) {
    throw Error("index page: free space " + std::to_string(free_space) +
                " disagrees with entries ending at " + std::to_string(kFirstEntryOffset + start));
  }
  return out;
}

std::vector<std::uint8_t> LeafEntry::Encoded() const {
  std::vector<std::uint8_t> bytes = key;
  bytes.resize(key.size() + kLeafRowPointerSize);
  EncodeEntryRowPointer(page, row, bytes.data() + key.size());
  return bytes;
}

// Equal keys fall back to row page, then row number. The pointer takes part even when key lengths
// differ: key 10 with page 0x200000 gives 10 20 00 00, which sorts after key 10 05. Throws if
// either page exceeds 24 bits.
bool EntryLess(const LeafEntry& a, const LeafEntry& b) {
  const auto ea = a.Encoded();
  const auto eb = b.Encoded();
  return std::lexicographical_compare(ea.begin(), ea.end(), eb.begin(), eb.end());
}

std::vector<std::uint8_t> EncodeLeafPage(std::uint32_t table_page,
                                         const std::vector<LeafEntry>& entries) {
  std::vector<std::uint8_t> page(kPageSize, 0);
  IndexPageHeader header;
  header.table_page = table_page;
  IndexPageWriter writer(page.data(), header, 0);
  for (const LeafEntry& entry : entries) {
    std::uint8_t pointer[kLeafRowPointerSize];
    EncodeEntryRowPointer(entry.page, entry.row, pointer);
    writer.Add(entry.key.data(), entry.key.size(), pointer, sizeof pointer);
  }
  writer.Finish();
  return page;
}

LeafPage DecodeLeafPage(std::span<const std::uint8_t> page) {
  // The size is tested before the type byte is read; a page of the wrong size falls through to
  // DecodeIndexPage, which refuses it.
  if (page.size() == kPageSize && page[format::kPageTypeOffset] != format::kPageIndexLeaf) {
    throw Error("index page: type " + std::to_string(page[format::kPageTypeOffset]) +
                " is not a leaf");
  }
  const IndexPage decoded = DecodeIndexPage(page);
  LeafPage leaf;
  leaf.table_page = decoded.header.table_page;
  leaf.prev_page = decoded.header.prev_page;
  leaf.next_page = decoded.header.next_page;
  for (std::size_t i = 0; i < decoded.Count(); ++i) {
    const auto key = decoded.Key(i);
    leaf.entries.push_back(
        LeafEntry{{key.begin(), key.end()}, decoded.RowPage(i), decoded.RowNumber(i)});
  }
  return leaf;
}

}  // namespace jet
