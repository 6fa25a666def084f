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
// The sort of a table's entries spends most of its time here, so it orders by whole words
// rather than finding the byte that differs first, as MatchingBytes does.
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

// Whether a whole-number column's values have a sign: all but Byte.
bool IsSigned(std::uint8_t type) { return type != kTypeByte; }

std::string WhyNotMaintained(const TableDefinition& table, const RealIndexDefinition& index) {
  if ((index.flags & kIndexFlagUnique) != 0) return "a unique index";
  if ((index.flags & kIndexFlagRequired) != 0) return "an index that refuses nulls";
  if (index.columns.empty()) return "an index without columns";
  for (const IndexColumn& ic : index.columns) {
    const ColumnDefinition* c = table.ColumnByNumber(ic.number);
    if (c == nullptr) return "an index over a column the table does not have";
    if (ic.flags != kIndexColumnAscending) return "a descending index";
    if (IntegerWidth(c->type) == 0 || !c->IsFixed()) return "an index over a column of this type";
  }
  return "";
}

// A run of entries (a leaf) or children (a node page) that one page holds, and the prefix
// its entries share on the page.
struct Group {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t prefix = 0;
};

// How much of a and b agrees, within both.
std::size_t CommonPrefix(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return MatchingBytes(a.data(), b.data(), std::min(a.size(), b.size()));
}

// The prefix a page of entries needs: none while the plain entries fit.
std::size_t PrefixFor(std::size_t plain, std::size_t shared) {
  return plain > kEntryAreaSize ? shared : 0;
}

// Packs a page greedily from item begin: items are added while they fit, plainly or, once
// they no longer do, sharing the prefix common to the page's first and last keys (items are
// sorted, so that prefix is common to all). key_of(i) is the key of item i, pointer the bytes
// after each key. Returns the end of the run and the prefix the page needs.
struct Packing {
  std::size_t end = 0;
  std::size_t prefix = 0;
};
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

}  // namespace

std::string UnmaintainedIndexReason(const TableDefinition& table) {
  for (const RealIndexDefinition& index : table.real_indexes) {
    const std::string why = WhyNotMaintained(table, index);
    if (!why.empty()) return why;
  }
  return "";
}

// ---- Keys of rows ----------------------------------------------------------------------------

IndexKeyReader::IndexKeyReader(const TableDefinition& table, std::size_t index) {
  if (index >= table.real_indexes.size()) throw Error("the table has no index of that number");
  const RealIndexDefinition& r = table.real_indexes[index];
  const std::string why = WhyNotMaintained(table, r);
  if (!why.empty()) throw Error("the engine does not keep " + why + " current");
  for (const IndexColumn& ic : r.columns) {
    const ColumnDefinition& c = *table.ColumnByNumber(ic.number);
    const auto width = static_cast<std::uint8_t>(IntegerWidth(c.type));
    columns_.push_back(Column{c.number, c.fixed_offset, width, IsSigned(c.type)});
    key_size_ += 1 + width;
  }
  mask_size_ = (table.MaxColumns() + 7u) / 8u;
  ignore_nulls_ = (r.flags & kIndexFlagIgnoreNulls) != 0;
}

std::size_t IndexKeyReader::FromEncodedRow(const std::uint8_t* row, std::size_t size,
                                           std::uint8_t* out, bool* all_null) const {
  const std::uint8_t* mask = row + size - mask_size_;
  std::size_t length = 0;
  *all_null = true;
  for (const Column& c : columns_) {
    if ((mask[c.number / 8] >> (c.number % 8) & 1) == 0) {
      out[length++] = kKeyValueNull;
      continue;
    }
    *all_null = false;
    length +=
        StoreIntegerKey(row + kRowFixedStart + c.fixed_offset, c.width, c.is_signed, out + length);
  }
  return length;
}

std::size_t IndexKeyReader::FromStoredRow(const RowReader& row, std::uint8_t* out,
                                          bool* all_null) const {
  std::size_t length = 0;
  *all_null = true;
  for (const Column& c : columns_) {
    if (row.IsNull(c.number)) {
      out[length++] = kKeyValueNull;
      continue;
    }
    *all_null = false;
    length += EncodeIntegerKey(row.Integer(c.number), c.width, c.is_signed, out + length);
  }
  return length;
}

// ---- Node levels -------------------------------------------------------------------------

void BuildNodeLevels(std::vector<IndexChild> level, std::uint32_t table_page,
                     std::uint32_t root_page, const IndexPageSink& sink, BuiltIndex& built) {
  // A node page holds an entry for each child but its last, the tail. The pages of a level
  // wait for the level above to learn their siblings.
  IndexPageHeader header;
  header.leaf = false;
  header.table_page = table_page;
  std::vector<std::vector<std::uint8_t>> waiting;  // node pages of the level below
  for (;;) {
    ++built.levels;
    const std::size_t m = level.size();
    const auto key_of = [&](std::size_t j) {
      return std::span<const std::uint8_t>(level[j].last_key);
    };
    std::vector<Group> groups;
    for (std::size_t begin = 0; begin < m;) {
      // Entries for children begin..end-2, the tail end-1.
      Packing p = Pack(begin, m - 1, kNodePointerSize, key_of);
      std::size_t end = p.end + 1;
      if (m - end == 1) {
        // One child left over would make a page of its own: this page gives up its tail to it.
        if (end - begin < 3) throw Error("index: the keys are too long for a node page");
        end -= 1;
        p = Pack(begin, end - 1, kNodePointerSize, key_of);
      }
      groups.push_back(Group{begin, end, p.prefix});
      begin = end;
    }
    const bool root = groups.size() == 1;
    std::vector<IndexChild> above(groups.size());
    for (IndexChild& c : above) {
      c.page = root ? root_page : sink.allocate();
      built.pages.push_back(c.page);
    }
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
      header.tail_page = level[groups[g].end - 1].page;
      IndexPageWriter writer(pages[g].data(), header, groups[g].prefix);
      for (std::size_t j = groups[g].begin; j + 1 < groups[g].end; ++j) {
        std::uint8_t pointer[kNodePointerSize];
        std::memcpy(pointer, level[j].last_pointer.data(), kLeafRowPointerSize);
        EncodeChildPage(level[j].page, pointer + kLeafRowPointerSize);
        writer.Add(level[j].last_key.data(), level[j].last_key.size(), pointer, sizeof pointer);
      }
      writer.Finish();
      above[g].last_key = level[groups[g].end - 1].last_key;
      above[g].last_pointer = level[groups[g].end - 1].last_pointer;
    }
    if (root) {
      sink.write(root_page, pages[0].data());
      return;
    }
    waiting = std::move(pages);
    level = std::move(above);
  }
}

// ---- Entries gathered in any order ----------------------------------------------------------

IndexEntries::IndexEntries(std::size_t key_size)
    : key_size_(key_size), stride_(key_size + kEntryPointerSize + 1) {}

void IndexEntries::Add(const std::uint8_t* key, std::size_t key_length, std::uint32_t page,
                       std::uint8_t slot) {
  const std::size_t chunk = count_ >> kChunkShift;
  if (chunk == chunks_.size()) {
    chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(stride_ * kChunkRecords));
  }
  std::uint8_t* record = chunks_[chunk].get() + (count_ & (kChunkRecords - 1)) * stride_;
  std::memcpy(record, key, key_length);
  std::memset(record + key_length, 0, key_size_ - key_length);
  EncodeEntryRowPointer(page, slot, record + key_size_);
  record[key_size_ + kEntryPointerSize] = static_cast<std::uint8_t>(key_length);
  ++count_;
}

bool IndexEntries::Scan(std::uint32_t* unique_keys) const {
  bool sorted = true;
  std::uint32_t unique = count_ > 0 ? 1 : 0;
  for (std::size_t i = 1; i < count_; ++i) {
    const std::uint8_t* a = Record(i - 1);
    const std::uint8_t* b = Record(i);
    const int keys = CompareBytes(a, b, key_size_);
    if (keys != 0) ++unique;
    if (keys > 0 ||
        (keys == 0 && CompareBytes(a + key_size_, b + key_size_, kEntryPointerSize) >= 0)) {
      sorted = false;
    }
  }
  if (unique_keys != nullptr) *unique_keys = unique;
  return sorted;
}

void IndexEntries::Sort() {
  if (Scan(nullptr)) return;
  const std::size_t compared = key_size_ + kEntryPointerSize;
  std::vector<std::uint32_t> order(count_);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return CompareBytes(Record(a), Record(b), compared) < 0;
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
  entries.Sort();
  BuiltIndex built;
  entries.Scan(&built.unique_keys);
  built.levels = 1;
  const std::size_t n = entries.Count();
  const auto key_of = [&](std::size_t i) {
    return std::span<const std::uint8_t>(entries.Key(i), entries.KeyLength(i));
  };
  std::vector<Group> leaves;
  for (std::size_t begin = 0; begin < n;) {
    const Packing p = Pack(begin, n, kLeafRowPointerSize, key_of);
    leaves.push_back(Group{begin, p.end, p.prefix});
    begin = p.end;
  }
  std::vector<std::uint8_t> page(kPageSize);
  IndexPageHeader header;
  header.table_page = table_page;
  const auto write_leaf = [&](const Group& g, std::uint32_t number) {
    IndexPageWriter writer(page.data(), header, g.prefix);
    for (std::size_t i = g.begin; i < g.end; ++i) {
      writer.Add(entries.Key(i), entries.KeyLength(i), entries.RowPointer(i), kEntryPointerSize);
    }
    writer.Finish();
    sink.write(number, page.data());
  };
  if (leaves.size() <= 1) {
    write_leaf(leaves.empty() ? Group{} : leaves[0], root_page);
    built.pages.push_back(root_page);
    return built;
  }
  std::vector<IndexChild> children(leaves.size());
  for (IndexChild& c : children) {
    c.page = sink.allocate();
    built.pages.push_back(c.page);
  }
  for (std::size_t k = 0; k < leaves.size(); ++k) {
    // Leaves are linked from the first to the last.
    header.prev_page = k > 0 ? children[k - 1].page : 0;
    header.next_page = k + 1 < leaves.size() ? children[k + 1].page : 0;
    write_leaf(leaves[k], children[k].page);
    const std::size_t last = leaves[k].end - 1;
    children[k].last_key.assign(entries.Key(last), entries.Key(last) + entries.KeyLength(last));
    std::memcpy(children[k].last_pointer.data(), entries.RowPointer(last), kEntryPointerSize);
  }
  BuildNodeLevels(std::move(children), table_page, root_page, sink, built);
  return built;
}

// ---- Leaves packed as entries arrive ----------------------------------------------------------

LeafStream::LeafStream(std::size_t key_size, std::uint32_t table_page)
    : table_page_(table_page),
      // Entries stored with their whole prefix shared take the pointer alone.
      leaf_capacity_((kEntryAreaSize / kEntryPointerSize + 1) * (1 + key_size + kEntryPointerSize)),
      page_(kPageSize) {
  if (key_size > kMaxKeySize) throw Error("index: the keys are too long");
}

bool LeafStream::After(const std::uint8_t* key, std::size_t key_length,
                       const std::uint8_t* pointer) {
  const std::size_t last_length = last_[0];
  const std::uint8_t* last_key = last_ + 1;
  const std::size_t common = std::min(last_length, key_length);
  int order = CompareBytes(last_key, key, common);
  if (order == 0 && last_length != key_length) order = last_length < key_length ? -1 : 1;
  if (order > 0) return false;
  if (order < 0) {
    ++unique_keys_;
    return true;
  }
  return CompareBytes(last_key + last_length, pointer, kEntryPointerSize) < 0;
}

void LeafStream::Open(const std::uint8_t* key, std::size_t key_length, std::size_t size) {
  Leaf leaf;
  if (spare_.empty()) {
    leaf.entries = std::make_unique_for_overwrite<std::uint8_t[]>(leaf_capacity_);
  } else {
    leaf.entries = std::move(spare_.back());
    spare_.pop_back();
  }
  CopyFewBytes(leaf.first_key.data(), key, key_length);
  leaf.plain = size;
  leaf.shared = key_length;
  waiting_.push_back(std::move(leaf));
  open_ = &waiting_.back();
}

void LeafStream::WriteLeaf(Leaf& leaf, std::uint32_t prev, std::uint32_t next,
                           const std::function<void(std::uint32_t, const std::uint8_t*)>& write) {
  IndexPageHeader header;
  header.table_page = table_page_;
  header.prev_page = prev;
  header.next_page = next;
  IndexPageWriter writer(page_.data(), header, PrefixFor(leaf.plain, leaf.shared));
  IndexChild child;
  child.page = leaf.page;
  const std::uint8_t* entries = leaf.entries.get();
  const std::uint8_t* last = nullptr;
  for (std::size_t at = 0; at < leaf.used;) {
    const std::size_t length = entries[at];
    last = entries + at;
    writer.AddEntry(last + 1, length + kEntryPointerSize, length);
    at += 1 + length + kEntryPointerSize;
  }
  writer.Finish();
  write(leaf.page, page_.data());
  if (last != nullptr) {
    child.last_key.assign(last + 1, last + 1 + last[0]);
    std::memcpy(child.last_pointer.data(), last + 1 + last[0], kEntryPointerSize);
  }
  last_written_ = leaf.page;
  written_.push_back(std::move(child));
  if (leaf.entries) spare_.push_back(std::move(leaf.entries));
}

void LeafStream::Number(const std::function<std::uint32_t()>& number,
                        const std::function<void(std::uint32_t, const std::uint8_t*)>& write) {
  for (Leaf& leaf : waiting_) {
    if (leaf.page != 0) continue;
    if (first_leaf_waiting_ && !leaf.complete) return;  // a lone first leaf may be the root
    leaf.page = number();
    first_leaf_waiting_ = false;
    numbered_.push_back(leaf.page);
  }
  while (waiting_.size() >= 2 && waiting_[0].complete && waiting_[1].page != 0) {
    WriteLeaf(waiting_[0], last_written_, waiting_[1].page, write);
    waiting_.pop_front();  // open_ points at a later leaf, which stays where it is
  }
}

std::vector<IndexChild> LeafStream::Finish(
    std::uint32_t root_page, const std::function<std::uint32_t()>& number,
    const std::function<void(std::uint32_t, const std::uint8_t*)>& write, BuiltIndex& built) {
  built.unique_keys = unique_keys_;
  built.levels = 1;
  if (waiting_.empty() && written_.empty()) {  // no entries: an empty root leaf
    Leaf empty;
    empty.page = root_page;
    WriteLeaf(empty, 0, 0, write);
    built.pages.push_back(root_page);
    return {};
  }
  open_ = nullptr;
  if (written_.empty() && waiting_.size() == 1 && waiting_[0].page == 0) {
    waiting_[0].page = root_page;
    WriteLeaf(waiting_[0], 0, 0, write);
    waiting_.clear();
    built.pages.push_back(root_page);
    return {};
  }
  if (!waiting_.empty()) {
    waiting_.back().complete = true;
    first_leaf_waiting_ = false;
    Number(number, write);
    WriteLeaf(waiting_.back(), last_written_, 0, write);
    waiting_.clear();
  }
  built.pages.insert(built.pages.end(), numbered_.begin(), numbered_.end());
  return std::move(written_);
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
