/*
 * Turns the rows of a table into the pages of one index, after refusing indexes whose shape the
 * code cannot handle. IndexKeyReader makes a byte key from each row, and IndexEntries stores keys
 * and row pointers in fixed-size records. BuildIndex then sorts those records, cuts them into leaf
 * groups, writes the leaves through the sink and hands each leaf's last entry to BuildNodeLevels.
 * The sort has to come first, because both packing and the count of distinct keys look at
 * neighbouring entries.
 */
#include "jet/index_builder.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_packing.h"
#include "jet/index_page.h"

namespace jet {
namespace {

using namespace format;
using index_order::CompareBytes;
using index_packing::Group;
using index_packing::Pack;
using index_packing::Packing;
using index_page::kEntryAreaSize;
using index_page::kLeafRowPointerSize;
using index_page::kNodePointerSize;

// Whether a whole-number column's values have a sign: all but Byte.
bool IsSigned(std::uint8_t type) { return type != kTypeByte; }

// The reason is a noun phrase because IndexKeyReader sets it inside a sentence of its error. The
// first failing test decides, and an empty result means the index is maintained.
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
  // This test must precede the loop below, which dereferences the result of ColumnByNumber without
  // checking it for null.
  const std::string why = WhyNotMaintained(table, r);
  if (!why.empty()) throw Error("the engine does not keep " + why + " current");
  for (const IndexColumn& ic : r.columns) {
    const ColumnDefinition& c = *table.ColumnByNumber(ic.number);
    const auto width = static_cast<std::uint8_t>(IntegerWidth(c.type));
    columns_.push_back(Column{c.number, c.fixed_offset, width, IsSigned(c.type)});
    // A flag byte and the value: a Long and an Integer column give 5 + 3 = 8 bytes.
    key_size_ += 1 + width;
  }
  // One bit per column, rounded up to whole bytes: 9 columns take 2. FromEncodedRow counts back
  // this far from the row's end to find the mask.
  mask_size_ = (table.MaxColumns() + 7u) / 8u;
  ignore_nulls_ = (r.flags & kIndexFlagIgnoreNulls) != 0;
}

std::size_t IndexKeyReader::FromStoredRow(const RowReader& row, std::uint8_t* out,
                                          bool* all_null) const {
  std::size_t length = 0;
  *all_null = true;
  for (const Column& c : columns_) {
    if (row.IsNull(c.number)) {
      // A null takes the flag alone, so key lengths vary between rows: a null Long followed by an
      // Integer gives 1 + 3 = 4 bytes.
      out[length++] = kKeyValueNull;
      continue;
    }
    *all_null = false;
    length += EncodeIntegerKey(row.Integer(c.number), c.width, c.is_signed, out + length);
  }
  return length;
}

// ---- Entries gathered in any order ----------------------------------------------------------

IndexEntries::IndexEntries(std::size_t key_size)
    : key_size_(key_size), stride_(key_size + kEntryPointerSize + 1) {}

void IndexEntries::Add(const std::uint8_t* key, std::size_t key_length, std::uint32_t page,
                       std::uint8_t slot) {
  // The high bits of the count pick the chunk, the low 14 the place in it: record 16384 is the
  // first of chunk 1.
  const std::size_t chunk = count_ >> kChunkShift;
  if (chunk == chunks_.size()) {
    chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(stride_ * kChunkRecords));
  }
  std::uint8_t* record = chunks_[chunk].get() + (count_ & (kChunkRecords - 1)) * stride_;
  std::memcpy(record, key, key_length);
  // Chunks are allocated uninitialized, so without this padding comparisons over the full key size
  // would read indeterminate bytes. key_length must not exceed key_size_, or the subtraction
  // wraps.
  std::memset(record + key_length, 0, key_size_ - key_length);
  EncodeEntryRowPointer(page, slot, record + key_size_);
  record[key_size_ + kEntryPointerSize] = static_cast<std::uint8_t>(key_length);
  // Counted last, so that a record whose page number is refused stays outside the entries and the
  // next Add overwrites it.
  ++count_;
}

// Distinct keys are counted as changes between neighbours, which is right only once equal keys are
// adjacent: unsorted keys 5, 7, 5 count as three.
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

// Sorts record numbers rather than records, then copies each record once into new chunks. The
// numbers are 32 bits wide, which limits the count, and both copies exist until the swap.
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
  // Each group starts where the previous one ended, so the groups cover all entries without gap or
  // overlap; no entries give no groups.
  for (std::size_t begin = 0; begin < n;) {
    const Packing p = Pack(begin, n, kLeafRowPointerSize, key_of);
    leaves.push_back(Group{begin, p.end, p.prefix});
    begin = p.end;
  }
  // One buffer serves every leaf, so the sink must be done with the bytes when write returns.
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
  // A single leaf is itself the root, and an empty index still gets that page; nothing is
  // allocated.
  if (leaves.size() <= 1) {
    write_leaf(leaves.empty() ? Group{} : leaves[0], root_page);
    built.pages.push_back(root_page);
    return built;
  }
  std::vector<IndexChild> children(leaves.size());
  // All leaf pages are allocated before any is written, since a leaf also names the page that
  // follows it.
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

std::uint64_t IndexPageBound(std::uint64_t entry_count, std::size_t key_size) {
  const std::uint64_t per_leaf = kEntryAreaSize / (key_size + kLeafRowPointerSize);
  // A node page holds at least this many entries and a tail, and gives up at most one child
  // to the page after it.
  const std::uint64_t per_node = kEntryAreaSize / (key_size + kNodePointerSize);
  // No entries would round to zero leaves, yet BuildIndex writes a root even then, hence the
  // minimum of one.
  std::uint64_t level = std::max<std::uint64_t>(1, (entry_count + per_leaf - 1) / per_leaf);
  std::uint64_t pages = level;
  // With 100 entries a leaf and 50 a node, 10001 entries need 101 + 3 + 1 = 105 pages. The loop
  // ends only if per_node is at least 2.
  while (level > 1) {
    level = (level + per_node - 1) / per_node;
    pages += level;
  }
  return pages;
}

}  // namespace jet
