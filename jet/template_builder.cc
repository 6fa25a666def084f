#include "jet/template_builder.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/definition_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/row.h"
#include "jet/system_catalog.h"
#include "jet/table_definition.h"
#include "jet/usage_map.h"

namespace jet {
namespace {

using namespace template_plan;
using catalog::Column;
using catalog::Row;
using catalog::StoredTable;
using catalog::Value;
using format::kPageSize;

// Bytes the preparation of a target writes over the last four of the file.
constexpr std::array<std::uint8_t, 4> kFileTail = {0x01, 0x00, 0x00, 0x00};
// Inline bitmaps as Jet sizes them in a new database: 64 bytes, pages 0..511.
constexpr std::size_t kInlineBitmapBytes = 64;
// The misc word of a descriptor: Jet writes the sort order there for every column, numbers too.
constexpr std::uint32_t kDescriptorMisc = format::kSortOrderMisc;
// What Jet writes in both cascade bytes of an index that is not a foreign key.
constexpr std::uint8_t kNoCascade = 0x04;

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

bool IsFixed(const Column& c) { return (c.flags & format::kColumnFlagFixed) != 0; }
bool IsLongValue(const Column& c) {
  return c.type == format::kTypeMemo || c.type == format::kTypeOle;
}

std::string Lower(std::string_view s) {
  std::string l(s);
  for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return l;
}

// Jet's own tables list descriptors, logical indexes and long-value maps by name
// (case-insensitive); user tables keep their order.
template <typename T, typename Name>
std::vector<std::size_t> ListedOrder(const std::vector<T>& items, bool by_name, Name name) {
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (by_name) {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return Lower(name(items[a])) < Lower(name(items[b]));
    });
  }
  return order;
}

// What the builder decided for one table before its definition is written.
struct TablePlan {
  const StoredTable* shape = nullptr;
  RowPointer owned_map, free_map;
  std::map<std::size_t, std::pair<RowPointer, RowPointer>> long_value_maps;  // by column
  std::vector<RowPointer> index_maps;
  std::vector<std::uint32_t> index_roots;
  std::vector<std::uint32_t> unique_counts;
  std::uint32_t row_count = 0;
};

// The table definition codec's form of a table: fixed columns placed in column order
// (Booleans take no fixed bytes), variable columns numbered in column order, and for a fixed
// column the count of variable columns before it, which Jet writes in its var-index word.
TableDefinition DefinitionOf(const TablePlan& plan) {
  const StoredTable& shape = *plan.shape;
  TableDefinition def;
  def.row_count = plan.row_count;
  def.table_type = shape.table_type;
  def.max_columns = static_cast<std::uint16_t>(shape.columns.size());
  def.owned_map = plan.owned_map;
  def.free_map = plan.free_map;
  std::vector<ColumnDefinition> columns;
  std::uint16_t fixed_size = 0;
  std::uint16_t var_count = 0;
  for (std::size_t i = 0; i < shape.columns.size(); ++i) {
    const Column& c = shape.columns[i];
    ColumnDefinition d;
    d.type = c.type;
    d.number = static_cast<std::uint16_t>(i);
    d.var_index = var_count;
    // Jet's own tables carry 0 in the column-id word; user tables their column number.
    d.column_id = shape.table_type == format::kTableTypeSystem ? 0 : d.number;
    d.misc = kDescriptorMisc;
    d.flags = c.flags;
    d.ext_flags = c.extra_flags;
    d.length = c.length;
    d.name = Widen(c.name);
    if (!IsFixed(c)) {
      d.fixed_offset = c.stale_fixed_offset;
      ++var_count;
    } else if (c.type != format::kTypeBoolean) {
      d.fixed_offset = fixed_size;
      fixed_size = static_cast<std::uint16_t>(fixed_size + c.length);
    }
    columns.push_back(std::move(d));
  }
  const auto by_name = [](const Column& c) { return c.name; };
  const auto column_order = ListedOrder(shape.columns, shape.listed_by_name, by_name);
  for (std::size_t i : column_order) def.columns.push_back(columns[i]);
  for (std::size_t i : column_order) {
    if (!IsLongValue(shape.columns[i])) continue;
    const auto& maps = plan.long_value_maps.at(i);
    def.long_value_maps.push_back({static_cast<std::uint16_t>(i), maps.first, maps.second});
  }
  for (std::size_t i = 0; i < shape.real_indexes.size(); ++i) {
    const catalog::RealIndex& index = shape.real_indexes[i];
    RealIndexDefinition r;
    r.unique_count = plan.unique_counts[i];
    for (std::uint16_t number : index.columns) r.columns.push_back(IndexColumn{number});
    r.map = plan.index_maps[i];
    r.root_page = plan.index_roots[i];
    r.unknown = index.stale_word;
    r.flags = index.flags;
    r.unused_slot_flags = index.stale_slot_flags;
    def.real_indexes.push_back(std::move(r));
  }
  const auto logical_order = ListedOrder(shape.logical_indexes, shape.listed_by_name,
                                         [](const catalog::LogicalIndex& l) { return l.name; });
  for (std::size_t i : logical_order) {
    const catalog::LogicalIndex& l = shape.logical_indexes[i];
    LogicalIndexDefinition d;
    d.number = static_cast<std::uint32_t>(i);
    d.real_index = l.real_index;
    d.cascade_updates = kNoCascade;
    d.cascade_deletes = kNoCascade;
    d.type = l.type;
    d.name = Widen(l.name);
    def.logical_indexes.push_back(std::move(d));
  }
  return def;
}

[[noreturn]] void WrongValue(const StoredTable& table, const Column& column) {
  throw Error("template: value of the wrong type for " + std::string(table.name) + "." +
              std::string(column.name));
}

Bytes EncodeRow(const StoredTable& shape, const RowLayout& layout, const Row& row) {
  if (row.size() != shape.columns.size()) {
    throw Error("template: row of " + std::string(shape.name) + " has the wrong column count");
  }
  RowBuilder builder(layout);
  builder.Clear();
  for (std::size_t i = 0; i < row.size(); ++i) {
    const Value& v = row[i];
    const Column& c = shape.columns[i];
    if (std::holds_alternative<std::monostate>(v)) continue;
    if (const auto* b = std::get_if<bool>(&v)) {
      builder.SetBoolean(i, *b);
    } else if (const auto* u8 = std::get_if<std::uint8_t>(&v)) {
      builder.SetInteger(i, *u8);
    } else if (const auto* i16 = std::get_if<std::int16_t>(&v)) {
      builder.SetInteger(i, *i16);
    } else if (const auto* i32 = std::get_if<std::int32_t>(&v)) {
      builder.SetInteger(i, *i32);
    } else if (const auto* d = std::get_if<double>(&v)) {
      builder.SetDouble(i, *d);
    } else if (const auto* bytes = std::get_if<Bytes>(&v)) {
      builder.SetBytes(i, bytes->data(), bytes->size());
    } else if (const auto* text = std::get_if<std::u16string>(&v)) {
      // Jet's own columns do not allow compression, so names are stored as plain UCS-2.
      builder.SetText(i, *text);
    } else {
      WrongValue(shape, c);
    }
  }
  return builder.Encode();
}

// An inline map from page 0 with the given pages set.
Bytes InlineMapRow(const std::vector<std::uint32_t>& pages) {
  PageSet set;
  for (std::uint32_t p : pages) set.Add(p);
  if (!UsageMap::InlineCovers(0, kInlineBitmapBytes, set)) {
    throw Error("template: page beyond an inline usage map");
  }
  Bytes row(format::kMapRowSize);
  UsageMap::Inline(0, kInlineBitmapBytes, set).EncodeTo(row.data(), row.size());
  return row;
}

// A reference map with no bitmap page yet: the table owns no pages.
Bytes EmptyReferenceMapRow() {
  UsageMap map;
  map.type = format::kMapReference;
  Bytes row(format::kMapRowSize);
  map.EncodeTo(row.data(), row.size());
  return row;
}

Bytes EncodeDefinitionPage() {
  const catalog::JetOrigin& origin = catalog::Origin();
  DefinitionPage definition;
  definition.build = origin.engine_build;
  definition.creation_date = origin.creation_date;
  Bytes page(kPageSize);
  definition.EncodeTo(page.data());
  return page;
}

std::vector<std::uint8_t> KeyOf(const StoredTable& shape, const catalog::RealIndex& index,
                                const Row& row) {
  std::vector<std::uint8_t> key;
  for (std::uint16_t number : index.columns) {
    const Column& c = shape.columns[number];
    const Value& v = row[number];
    if (c.type == format::kTypeLong && std::holds_alternative<std::int32_t>(v)) {
      AppendLongKey(std::get<std::int32_t>(v), key);
    } else if (c.type == format::kTypeText && std::holds_alternative<std::u16string>(v)) {
      AppendTextKey(std::get<std::u16string>(v), key);
    } else {
      throw Error("template: no key encoding for " + std::string(shape.name) + "." +
                  std::string(c.name));
    }
  }
  return key;
}

}  // namespace

std::vector<std::uint8_t> BuildTemplate(const TableShape& user_table) {
  const auto& system = catalog::SystemTables();
  const StoredTable user = catalog::UserTable(user_table, kUserTableTdef);
  const std::uint32_t page_count = PageCount(user.real_indexes.size());
  std::vector<const StoredTable*> tables;
  for (const auto& t : system) tables.push_back(&t);
  tables.push_back(&user);

  // Rows of the two catalog tables that hold rows, in slot order.
  std::vector<Row> object_rows = catalog::JetObjectRows();
  object_rows.push_back(
      catalog::TableObjectRow(Widen(user.name), static_cast<std::int32_t>(kUserTableTdef)));
  std::vector<Row> ace_rows = catalog::JetAceRows();
  for (Row& row : catalog::TableAceRows(static_cast<std::int32_t>(kUserTableTdef))) {
    ace_rows.push_back(std::move(row));
  }
  struct TableData {
    std::uint32_t page;
    const std::vector<Row>* rows;
  };
  const std::map<std::uint32_t, TableData> data = {
      {system[0].tdef_page, {kObjectsDataPage, &object_rows}},
      {system[1].tdef_page, {kAcesDataPage, &ace_rows}}};

  // Usage maps, one after the other on one page, and index leaves from kFirstIndexPage on,
  // table by table: owned map, free-space map, long-value maps, index maps.
  std::vector<Bytes> map_rows;
  std::vector<TablePlan> plans;
  struct Leaf {
    std::uint32_t page, table_page;
    std::vector<LeafEntry> entries;
  };
  std::vector<Leaf> leaves;
  std::uint32_t next_index_page = kFirstIndexPage;
  std::uint32_t next_user_index_page = kUserIndexRoot;  // after the user table's definition
  auto add_map = [&](Bytes row) {
    map_rows.push_back(std::move(row));
    return RowPointer{kUsageMapPage, static_cast<std::uint8_t>(map_rows.size() - 1)};
  };
  for (const StoredTable* t : tables) {
    TablePlan plan;
    plan.shape = t;
    std::vector<std::uint32_t> data_pages;
    const std::vector<Row>* rows = nullptr;
    if (auto it = data.find(t->tdef_page); it != data.end()) {
      data_pages.push_back(it->second.page);
      rows = it->second.rows;
      plan.row_count = static_cast<std::uint32_t>(rows->size());
    }
    // A user table's owned-pages map is a reference map, so that the writer can describe a
    // table of any size without moving it.
    const bool is_user_table = t->table_type == format::kTableTypeUser;
    plan.owned_map = add_map(is_user_table ? EmptyReferenceMapRow() : InlineMapRow(data_pages));
    plan.free_map = add_map(InlineMapRow(data_pages));
    for (std::size_t i = 0; i < t->columns.size(); ++i) {
      if (!IsLongValue(t->columns[i])) continue;
      const RowPointer owned = add_map(InlineMapRow({}));
      plan.long_value_maps[i] = {owned, add_map(InlineMapRow({}))};
    }
    for (const catalog::RealIndex& index : t->real_indexes) {
      const std::uint32_t root = is_user_table ? next_user_index_page++ : next_index_page++;
      plan.index_roots.push_back(root);
      plan.index_maps.push_back(add_map(InlineMapRow({root})));
      std::vector<LeafEntry> entries;
      for (std::size_t r = 0; rows != nullptr && r < rows->size(); ++r) {
        entries.push_back(LeafEntry{KeyOf(*t, index, (*rows)[r]), data_pages.front(),
                                    static_cast<std::uint8_t>(r)});
      }
      std::sort(entries.begin(), entries.end(), EntryLess);
      // Keys are prefix-free, so equal keys sit side by side once sorted.
      std::uint32_t unique = 0;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i].key != entries[i - 1].key) ++unique;
      }
      plan.unique_counts.push_back(unique);
      leaves.push_back({root, t->tdef_page, std::move(entries)});
    }
    plans.push_back(std::move(plan));
  }
  if (next_index_page != kObjectsDataPage || next_user_index_page != page_count) {
    throw Error("template: index leaves off the plan");
  }

  std::vector<Bytes> pages(page_count);
  pages[kDefinitionPage] = EncodeDefinitionPage();
  // The global map marks free pages: all those past the end of the file.
  std::vector<std::uint32_t> free_pages;
  for (std::uint32_t p = page_count; p < kInlineBitmapBytes * 8; ++p) free_pages.push_back(p);
  // Jet keeps a second, always empty, map beside the global one.
  pages[kGlobalMapPage] =
      EncodeDataPage(kGlobalMapPage, {InlineMapRow(free_pages), InlineMapRow({})});
  std::map<std::uint32_t, RowLayout> layouts;
  for (const TablePlan& plan : plans) {
    const TableDefinition def = DefinitionOf(plan);
    pages[plan.shape->tdef_page] = def.EncodePage();
    layouts.emplace(plan.shape->tdef_page, RowLayout(def));
  }
  pages[kUsageMapPage] = EncodeDataPage(format::kOwnerUsageMaps, map_rows);
  for (const Leaf& leaf : leaves) pages[leaf.page] = EncodeLeafPage(leaf.table_page, leaf.entries);
  for (const auto& [table_page, where] : data) {
    const StoredTable& shape = *tables[table_page - kFirstSystemTdef];
    std::vector<Bytes> rows;
    for (const Row& row : *where.rows)
      rows.push_back(EncodeRow(shape, layouts.at(table_page), row));
    pages[where.page] = EncodeDataPage(table_page, rows);
  }

  std::vector<std::uint8_t> file;
  file.reserve(page_count * kPageSize);
  for (std::uint32_t p = 0; p < page_count; ++p) {
    if (pages[p].size() != kPageSize)
      throw Error("template: page " + std::to_string(p) + " missing");
    file.insert(file.end(), pages[p].begin(), pages[p].end());
  }
  // The last page is the empty leaf, whose last bytes no entry reaches.
  const Bytes& last = pages[page_count - 1];
  if (last[format::kPageTypeOffset] != format::kPageIndexLeaf ||
      Get16(last.data() + index_page::kFreeSpaceOffset) != index_page::kEntryAreaSize) {
    throw Error("template: the last page leaves no room for the file's tail");
  }
  std::copy(kFileTail.begin(), kFileTail.end(),
            file.end() - static_cast<std::ptrdiff_t>(kFileTail.size()));
  return file;
}

}  // namespace jet
