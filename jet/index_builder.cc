#include "jet/index_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_page.h"

namespace jet {
namespace {

using namespace format;
using index_page::kChildPageSize;
using index_page::kEntryAreaSize;
using index_page::kLeafRowPointerSize;
using index_page::kNodePointerSize;

// Byte order reversed; compilers make one instruction of it.
std::uint64_t SwapBytes(std::uint64_t x) {
  x = (x & 0x00000000FFFFFFFFull) << 32 | (x & 0xFFFFFFFF00000000ull) >> 32;
  x = (x & 0x0000FFFF0000FFFFull) << 16 | (x & 0xFFFF0000FFFF0000ull) >> 16;
  return (x & 0x00FF00FF00FF00FFull) << 8 | (x & 0xFF00FF00FF00FF00ull) >> 8;
}

// Unsigned comparison of n bytes, a word at a time: entries are compared millions of times.
int CompareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) {
      if constexpr (std::endian::native == std::endian::little) {
        x = SwapBytes(x);
        y = SwapBytes(y);
      }
      return x < y ? -1 : 1;
    }
  }
  for (; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

// How many of the first n bytes of a and b agree.
std::size_t MatchingBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) {
      const std::uint64_t diff = x ^ y;
      const int zeros = std::endian::native == std::endian::little ? std::countr_zero(diff)
                                                                   : std::countl_zero(diff);
      return i + static_cast<std::size_t>(zeros) / 8;
    }
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The key of a little-endian whole number of width bytes stored at value, written at out as
// EncodeIntegerKey writes it; out has room for a whole word after the flag when width is 8.
inline std::size_t StoreIntegerKey(const std::uint8_t* value, std::size_t width, bool is_signed,
                                   std::uint8_t* out) {
  if (width == sizeof(std::uint64_t)) {  // Currency: the common case, without a loop
    std::uint64_t bits;
    std::memcpy(&bits, value, sizeof bits);
    if constexpr (std::endian::native == std::endian::big) bits = SwapBytes(bits);
    if (is_signed) bits ^= std::uint64_t{1} << 63;
    if constexpr (std::endian::native == std::endian::little) bits = SwapBytes(bits);
    out[0] = kKeyValuePresent;
    std::memcpy(out + 1, &bits, sizeof bits);
    return 1 + sizeof bits;
  }
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < width; ++i) bits |= std::uint64_t{value[i]} << (8 * i);
  return EncodeIntegerKey(static_cast<std::int64_t>(bits), width, is_signed, out);
}

// Bytes of a whole-number column the engine can index, 0 for other types; and its sign.
std::size_t KeyWidth(std::uint8_t type) {
  switch (type) {
    case kTypeByte:
      return 1;
    case kTypeInteger:
      return 2;
    case kTypeLong:
      return 4;
    case kTypeCurrency:
      return 8;
    default:
      return 0;
  }
}

bool IsSigned(std::uint8_t type) { return type != kTypeByte; }

std::string WhyNotMaintained(const TableDefinition& table, const RealIndexDefinition& index) {
  if ((index.flags & kIndexFlagUnique) != 0) return "a unique index";
  if ((index.flags & kIndexFlagRequired) != 0) return "an index that refuses nulls";
  if (index.columns.empty()) return "an index without columns";
  for (const IndexColumn& ic : index.columns) {
    const ColumnDefinition* c = table.ColumnByNumber(ic.number);
    if (c == nullptr) return "an index over a column the table does not have";
    if (ic.flags != kIndexColumnAscending) return "a descending index";
    if (KeyWidth(c->type) == 0 || !c->IsFixed()) return "an index over a column of this type";
  }
  return "";
}

// One page of a level being built: its number and the entry that ends the keys below it.
struct Built {
  std::uint32_t page = 0;
  std::size_t last = 0;  // entry number
};

// A run of entries (a leaf) or children (a node page) that one page holds, and the prefix
// its entries share on the page.
struct Group {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t prefix = 0;
};

std::size_t CommonPrefix(const IndexEntries& entries, std::size_t a, std::size_t b) {
  const std::size_t limit = std::min(entries.KeyLength(a), entries.KeyLength(b));
  return std::min(limit, MatchingBytes(entries.Key(a), entries.Key(b), entries.KeySize()));
}

// Packs a page greedily. Entries are added while they fit, plainly or, once they no longer
// do, sharing the prefix common to the page's first and last keys (entries are sorted, so
// that prefix is common to all). entry(i) is the entry number of item i, pointer its bytes
// after the key. Returns the end of the run and the prefix the page needs (0 when the plain
// entries fit).
struct Packing {
  std::size_t end = 0;
  std::size_t prefix = 0;
};
template <typename EntryOf>
Packing Pack(const IndexEntries& entries, std::size_t begin, std::size_t limit, std::size_t pointer,
             EntryOf entry_of) {
  const std::size_t first = entry_of(begin);
  std::size_t plain = entries.KeyLength(first) + pointer;
  std::size_t shared = entries.KeyLength(first);
  std::size_t end = begin + 1;
  for (; end < limit; ++end) {
    const std::size_t e = entry_of(end);
    const std::size_t next_plain = plain + entries.KeyLength(e) + pointer;
    const std::size_t next_shared = std::min(shared, CommonPrefix(entries, first, e));
    const std::size_t count = end - begin + 1;
    if (next_plain > kEntryAreaSize && next_plain - (count - 1) * next_shared > kEntryAreaSize) {
      break;
    }
    plain = next_plain;
    shared = next_shared;
  }
  return {end, plain > kEntryAreaSize ? shared : 0};
}

void WriteEntries(IndexPageWriter& writer, const IndexEntries& entries, std::size_t entry,
                  const std::uint8_t* pointer, std::size_t pointer_size) {
  writer.Add(entries.Key(entry), entries.KeyLength(entry), pointer, pointer_size);
}

}  // namespace

std::string UnmaintainedIndexReason(const TableDefinition& table) {
  for (const RealIndexDefinition& index : table.real_indexes) {
    const std::string why = WhyNotMaintained(table, index);
    if (!why.empty()) return why;
  }
  return "";
}

IndexEntries::IndexEntries(const TableDefinition& table, std::size_t index) {
  if (index >= table.real_indexes.size()) throw Error("the table has no index of that number");
  const RealIndexDefinition& r = table.real_indexes[index];
  const std::string why = WhyNotMaintained(table, r);
  if (!why.empty()) throw Error("the engine does not keep " + why + " current");
  for (const IndexColumn& ic : r.columns) {
    const ColumnDefinition& c = *table.ColumnByNumber(ic.number);
    const auto width = static_cast<std::uint8_t>(KeyWidth(c.type));
    columns_.push_back(Column{c.number, c.fixed_offset, width, IsSigned(c.type)});
    key_size_ += 1 + width;
  }
  mask_size_ = (table.MaxColumns() + 7u) / 8u;
  ignore_nulls_ = (r.flags & kIndexFlagIgnoreNulls) != 0;
  stride_ = key_size_ + kPointerSize;
}

std::size_t IndexEntries::KeyLength(std::size_t i) const {
  const std::uint8_t* key = Record(i);
  std::size_t length = 0;
  for (const Column& c : columns_) length += key[length] == kKeyValueNull ? 1 : 1 + c.width;
  return length;
}

bool IndexEntries::SameKey(std::size_t i, std::size_t j) const {
  return CompareBytes(Record(i), Record(j), key_size_) == 0;
}

void IndexEntries::AddChunk() {
  chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(stride_ * kChunkRecords));
}

void IndexEntries::FinishRecord(std::uint8_t* record, std::size_t key_length, bool all_null,
                                std::uint32_t page, std::uint8_t slot) {
  if (all_null && ignore_nulls_) {
    --count_;
    return;
  }
  for (std::size_t i = key_length; i < key_size_; ++i) record[i] = 0;
  if (page > index_page::kMaxRowPage) EncodeEntryRowPointer(page, slot, record);  // refuses it
  std::uint8_t* pointer = record + key_size_;
  pointer[0] = static_cast<std::uint8_t>(page >> 16);
  pointer[1] = static_cast<std::uint8_t>(page >> 8);
  pointer[2] = static_cast<std::uint8_t>(page);
  pointer[3] = slot;
}

void IndexEntries::AddEncodedRow(const std::uint8_t* row, std::size_t size, std::uint32_t page,
                                 std::uint8_t slot) {
  std::uint8_t* record = NewRecord();
  const std::uint8_t* mask = row + size - mask_size_;
  std::size_t length = 0;
  bool all_null = true;
  for (const Column& c : columns_) {
    if ((mask[c.number / 8] >> (c.number % 8) & 1) == 0) {
      record[length++] = kKeyValueNull;
      continue;
    }
    all_null = false;
    length += StoreIntegerKey(row + kRowFixedStart + c.fixed_offset, c.width, c.is_signed,
                              record + length);
  }
  FinishRecord(record, length, all_null, page, slot);
}

void IndexEntries::AddStoredRow(const RowReader& row, std::uint32_t page, std::uint8_t slot) {
  std::array<std::int64_t, kRealIndexColumnSlots> values{};
  std::array<bool, kRealIndexColumnSlots> present{};
  bool all_null = true;
  // Read every value first, so that a failure leaves no half record behind.
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    present[i] = !row.IsNull(columns_[i].number);
    if (present[i]) values[i] = row.Integer(columns_[i].number);
    all_null = all_null && !present[i];
  }
  std::uint8_t* record = NewRecord();
  std::size_t length = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (!present[i]) {
      record[length++] = kKeyValueNull;
    } else {
      length +=
          EncodeIntegerKey(values[i], columns_[i].width, columns_[i].is_signed, record + length);
    }
  }
  FinishRecord(record, length, all_null, page, slot);
}

void IndexEntries::Append(const IndexEntries& other) {
  if (other.stride_ != stride_) throw Error("index entries of another shape");
  for (std::size_t i = 0; i < other.Count(); ++i) {
    std::memcpy(NewRecord(), other.Record(i), stride_);
  }
}

bool IndexEntries::Scan(std::uint32_t* unique_keys) const {
  bool sorted = true;
  std::uint32_t unique = count_ > 0 ? 1 : 0;
  for (std::size_t i = 1; i < count_; ++i) {
    const std::uint8_t* a = Record(i - 1);
    const std::uint8_t* b = Record(i);
    const int keys = CompareBytes(a, b, key_size_);
    if (keys != 0) ++unique;
    if (keys > 0 || (keys == 0 && CompareBytes(a + key_size_, b + key_size_, kPointerSize) >= 0)) {
      sorted = false;
    }
  }
  if (unique_keys != nullptr) *unique_keys = unique;
  return sorted;
}

void IndexEntries::Sort() {
  // Sources are converted in address order, so the entries usually arrive sorted.
  if (Scan(nullptr)) return;
  std::vector<std::uint32_t> order(Count());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return CompareBytes(Record(a), Record(b), stride_) < 0;
  });
  std::vector<std::unique_ptr<std::uint8_t[]>> sorted;
  for (std::size_t i = 0; i < order.size(); ++i) {
    if ((i & (kChunkRecords - 1)) == 0) {
      sorted.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(stride_ * kChunkRecords));
    }
    std::memcpy(sorted.back().get() + (i & (kChunkRecords - 1)) * stride_, Record(order[i]),
                stride_);
  }
  chunks_.swap(sorted);
}

BuiltIndex BuildIndex(IndexEntries& entries, std::uint32_t table_page, std::uint32_t root_page,
                      const IndexPageSink& sink) {
  BuiltIndex built;
  if (!entries.Scan(&built.unique_keys)) {
    entries.Sort();
    entries.Scan(&built.unique_keys);
  }
  const std::size_t n = entries.Count();
  std::vector<std::uint8_t> page(kPageSize);
  IndexPageHeader header;
  header.table_page = table_page;
  built.levels = 1;

  // The leaves.
  std::vector<Group> leaves;
  for (std::size_t begin = 0; begin < n;) {
    const Packing p = Pack(entries, begin, n, kLeafRowPointerSize, [](std::size_t i) { return i; });
    leaves.push_back(Group{begin, p.end, p.prefix});
    begin = p.end;
  }
  if (leaves.size() <= 1) {
    IndexPageWriter writer(page.data(), header, leaves.empty() ? 0 : leaves[0].prefix);
    for (std::size_t i = 0; i < n; ++i) {
      WriteEntries(writer, entries, i, entries.RowPointer(i), kLeafRowPointerSize);
    }
    writer.Finish();
    sink.write(root_page, page.data());
    built.pages.push_back(root_page);
    return built;
  }
  std::vector<Built> level(leaves.size());
  for (Built& b : level) {
    b.page = sink.allocate();
    built.pages.push_back(b.page);
  }
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    // Leaves are linked from the first to the last.
    header.prev_page = k > 0 ? level[k - 1].page : 0;
    header.next_page = k + 1 < leaves.size() ? level[k + 1].page : 0;
    IndexPageWriter writer(page.data(), header, leaves[k].prefix);
    for (std::size_t i = leaves[k].begin; i < leaves[k].end; ++i) {
      WriteEntries(writer, entries, i, entries.RowPointer(i), kLeafRowPointerSize);
    }
    writer.Finish();
    sink.write(level[k].page, page.data());
    level[k].last = leaves[k].end - 1;
  }

  // Node levels: a node page holds an entry for each child but its last, the tail. Node pages
  // are linked only to those of the same parent, as Jackcess keeps them; the pages of a level
  // wait for the level above to know their parents.
  header.leaf = false;
  std::vector<std::vector<std::uint8_t>> waiting;  // node pages of the level below
  std::vector<Built> waiting_pages;
  for (;;) {
    ++built.levels;
    const std::size_t m = level.size();
    const auto child_entry = [&](std::size_t j) { return level[j].last; };
    std::vector<Group> groups;
    for (std::size_t begin = 0; begin < m;) {
      // Entries for children begin..end-2, the tail end-1.
      Packing p = Pack(entries, begin, m - 1, kNodePointerSize, child_entry);
      std::size_t end = p.end + 1;
      if (m - end == 1) {
        // One child left over would make a page of its own: this page gives up its tail to it.
        if (end - begin < 3) throw Error("index: the keys are too long for a node page");
        end -= 1;
        p = Pack(entries, begin, end - 1, kNodePointerSize, child_entry);
      }
      groups.push_back(Group{begin, end, p.prefix});
      begin = end;
    }
    const bool root = groups.size() == 1;
    std::vector<Built> above(groups.size());
    for (Built& b : above) {
      b.page = root ? root_page : sink.allocate();
      built.pages.push_back(b.page);
    }
    // The pages below learn their siblings now.
    for (std::size_t g = 0; g < groups.size() && !waiting.empty(); ++g) {
      for (std::size_t j = groups[g].begin; j < groups[g].end; ++j) {
        std::uint8_t* below = waiting[j].data();
        Put32(below + index_page::kPrevPageOffset, j > groups[g].begin ? level[j - 1].page : 0);
        Put32(below + index_page::kNextPageOffset, j + 1 < groups[g].end ? level[j + 1].page : 0);
        sink.write(level[j].page, below);
      }
    }
    std::vector<std::vector<std::uint8_t>> pages(groups.size(),
                                                 std::vector<std::uint8_t>(kPageSize));
    for (std::size_t g = 0; g < groups.size(); ++g) {
      header.prev_page = 0;
      header.next_page = 0;
      header.tail_page = level[groups[g].end - 1].page;
      IndexPageWriter writer(pages[g].data(), header, groups[g].prefix);
      for (std::size_t j = groups[g].begin; j + 1 < groups[g].end; ++j) {
        std::uint8_t pointer[kNodePointerSize];
        std::memcpy(pointer, entries.RowPointer(level[j].last), kLeafRowPointerSize);
        EncodeChildPage(level[j].page, pointer + kLeafRowPointerSize);
        WriteEntries(writer, entries, level[j].last, pointer, kNodePointerSize);
      }
      writer.Finish();
      above[g].last = level[groups[g].end - 1].last;
    }
    if (root) {
      sink.write(root_page, pages[0].data());
      return built;
    }
    waiting = std::move(pages);
    level = std::move(above);
  }
}

std::uint64_t IndexPageBound(std::uint64_t entry_count, std::size_t key_size) {
  const std::uint64_t per_leaf = kEntryAreaSize / (key_size + kLeafRowPointerSize);
  // A node page holds at least this many entries and a tail, and gives up at most one child
  // to the page after it.
  const std::uint64_t per_node = kEntryAreaSize / (key_size + kNodePointerSize);
  std::uint64_t level = std::max<std::uint64_t>(1, (entry_count + per_leaf - 1) / per_leaf);
  std::uint64_t pages = level;
  while (level > 1) {
    level = (level + per_node - 1) / per_node;
    pages += level;
  }
  return pages;
}

}  // namespace jet
