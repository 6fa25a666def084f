#include "jet/index_page.h"

#include <algorithm>
#include <string>

#include "jet/error.h"

namespace jet {
namespace {

using namespace index_page;
using format::kPageSize;

// Largest page number a 3-byte row pointer can hold.
constexpr std::uint32_t kMaxRowPointerPage = 0xFFFFFF;

void PutU16(std::vector<std::uint8_t>& page, std::size_t offset, std::size_t value) {
  page[offset] = static_cast<std::uint8_t>(value);
  page[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& page, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i)
    page[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetU16(std::span<const std::uint8_t> page, std::size_t offset) {
  return static_cast<std::uint32_t>(page[offset] | (page[offset + 1] << 8));
}

std::uint32_t GetU32(std::span<const std::uint8_t> page, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(page[offset + i]) << (8 * i);
  return value;
}

}  // namespace

std::vector<std::uint8_t> LeafEntry::Encoded() const {
  std::vector<std::uint8_t> bytes = key;
  bytes.push_back(static_cast<std::uint8_t>(page >> 16));
  bytes.push_back(static_cast<std::uint8_t>(page >> 8));
  bytes.push_back(static_cast<std::uint8_t>(page));
  bytes.push_back(row);
  return bytes;
}

bool EntryLess(const LeafEntry& a, const LeafEntry& b) {
  const auto ea = a.Encoded();
  const auto eb = b.Encoded();
  return std::lexicographical_compare(ea.begin(), ea.end(), eb.begin(), eb.end());
}

std::vector<std::uint8_t> EncodeLeafPage(std::uint32_t table_page,
                                         const std::vector<LeafEntry>& entries) {
  std::vector<std::uint8_t> page(kPageSize, 0);
  page[format::kPageTypeOffset] = format::kPageIndexLeaf;
  page[format::kPageMarkOffset] = format::kPageMark;
  PutU32(page, kTablePageOffset, table_page);
  std::size_t used = 0;
  for (const LeafEntry& entry : entries) {
    if (entry.page > kMaxRowPointerPage) {
      throw Error("index page: row page " + std::to_string(entry.page) + " beyond 24 bits");
    }
    const auto bytes = entry.Encoded();
    if (used + bytes.size() > kEntryAreaSize) {
      throw Error("index page: " + std::to_string(entries.size()) +
                  " entries do not fit one leaf page");
    }
    std::copy(bytes.begin(), bytes.end(),
              page.begin() + static_cast<std::ptrdiff_t>(kFirstEntryOffset + used));
    used += bytes.size();
    page[kEntryMaskOffset + used / 8] |= static_cast<std::uint8_t>(1u << (used % 8));
  }
  PutU16(page, kFreeSpaceOffset, kEntryAreaSize - used);
  return page;
}

LeafPage DecodeLeafPage(std::span<const std::uint8_t> page) {
  if (page.size() != kPageSize) throw Error("index page: wrong page size");
  if (page[format::kPageTypeOffset] != format::kPageIndexLeaf) {
    throw Error("index page: type " + std::to_string(page[format::kPageTypeOffset]) +
                " is not a leaf");
  }
  LeafPage leaf;
  leaf.table_page = GetU32(page, kTablePageOffset);
  leaf.prev_page = GetU32(page, kPrevPageOffset);
  leaf.next_page = GetU32(page, kNextPageOffset);
  const std::size_t prefix_length = GetU16(page, kPrefixLengthOffset);

  std::vector<std::uint8_t> prefix;
  std::size_t start = 0;
  for (std::size_t end = 1; end <= kEntryAreaSize; ++end) {
    if ((page[kEntryMaskOffset + end / 8] >> (end % 8) & 1) == 0) continue;
    std::vector<std::uint8_t> bytes;
    // Every entry after the first leaves out the prefix it shares with the first.
    if (!leaf.entries.empty()) bytes = prefix;
    bytes.insert(bytes.end(), page.begin() + static_cast<std::ptrdiff_t>(kFirstEntryOffset + start),
                 page.begin() + static_cast<std::ptrdiff_t>(kFirstEntryOffset + end));
    if (leaf.entries.empty()) {
      if (bytes.size() < prefix_length) throw Error("index page: prefix longer than first entry");
      prefix.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(prefix_length));
    }
    if (bytes.size() <= kLeafRowPointerSize) throw Error("index page: entry without a key");
    LeafEntry entry;
    const std::size_t key_size = bytes.size() - kLeafRowPointerSize;
    entry.key.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(key_size));
    entry.page = static_cast<std::uint32_t>(bytes[key_size] << 16 | bytes[key_size + 1] << 8 |
                                            bytes[key_size + 2]);
    entry.row = bytes[key_size + 3];
    leaf.entries.push_back(std::move(entry));
    start = end;
  }
  // Mask bits past the entry area would name entries that cannot exist.
  for (std::size_t bit = kEntryAreaSize + 1; bit < kEntryMaskSize * 8; ++bit) {
    if (page[kEntryMaskOffset + bit / 8] >> (bit % 8) & 1)
      throw Error("index page: mask bit past the page");
  }
  if (GetU16(page, kFreeSpaceOffset) != kEntryAreaSize - start) {
    throw Error("index page: free space " + std::to_string(GetU16(page, kFreeSpaceOffset)) +
                " disagrees with entries ending at " + std::to_string(kFirstEntryOffset + start));
  }
  return leaf;
}

}  // namespace jet
