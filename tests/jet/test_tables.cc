/*
 * Builds table definitions and a seven-page database in memory with the page, row and map
 * encoders, then writes the pages out in order. WriteMinimalDatabase ties it together: Catalog
 * gives the layout that CatalogRow encodes against, while IpTable and WideTable supply the two
 * user tables. The parts refer to each other by page number and by row number on the usage-map
 * page, so the page constants, the order of the map rows and the catalog ids must change together.
 */
#include "tests/jet/test_tables.h"

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "jet/data_page.h"
#include "jet/definition_page.h"
#include "jet/format.h"
#include "jet/row.h"
#include "jet/usage_map.h"

namespace jet::testing {
namespace {

using namespace format;

// These numbers are indexes into the page vector of WriteMinimalDatabase; kPageCount must stay one
// above the highest.
constexpr std::uint32_t kMapPage = 3;
constexpr std::uint32_t kCatalogDataPage = 4;
constexpr std::uint32_t kIpTablePage = 5;
constexpr std::uint32_t kWideTablePage = 6;
constexpr std::uint32_t kPageCount = 7;
constexpr std::int32_t kRootId = 0x0F000000;
// 2147483648 does not fit a 32-bit int, so the literal is made 64-bit before it is negated; the
// result still fits a Long column.
constexpr std::int64_t kSystemFlag = -2147483648LL;

// The caller packs the offsets by hand: in Catalog, Type at 8 takes 2 bytes, so DateCreate starts
// at 10.
ColumnDefinition Fixed(std::uint16_t number, std::uint8_t type, std::uint16_t offset,
                       std::uint16_t length, std::u16string name) {
  ColumnDefinition c;
  c.type = type;
  c.number = number;
  c.column_id = number;
  c.flags = kColumnFlagFixed | kColumnFlagUpdatable;
  c.fixed_offset = offset;
  c.length = length;
  c.name = std::move(name);
  return c;
}

// var_index counts the variable-length columns alone: Owner is column 6 of the catalog but
// variable column 1. Text lengths are in bytes, so 510 holds 255 two-byte characters.
ColumnDefinition Var(std::uint16_t number, std::uint8_t type, std::uint16_t var_index,
                     std::uint16_t length, std::u16string name, bool compressed = false) {
  ColumnDefinition c;
  c.type = type;
  c.number = number;
  c.column_id = number;
  c.var_index = var_index;
  c.flags = kColumnFlagUpdatable;
  c.ext_flags = compressed ? kColumnExtCompressed : 0;
  c.length = length;
  c.name = std::move(name);
  return c;
}

TableDefinition Catalog() {
  TableDefinition t;
  t.table_type = kTableTypeSystem;
  t.owned_map = RowPointer{kMapPage, 0};
  t.free_map = RowPointer{kMapPage, 1};
  t.columns = {
      Fixed(0, kTypeLong, 0, 4, u"Id"),           Fixed(1, kTypeLong, 4, 4, u"ParentId"),
      Var(2, kTypeText, 0, 510, u"Name"),         Fixed(3, kTypeInteger, 8, 2, u"Type"),
      Fixed(4, kTypeDate, 10, 8, u"DateCreate"),  Fixed(5, kTypeDate, 18, 8, u"DateUpdate"),
      Var(6, kTypeBinary, 1, 510, u"Owner"),      Fixed(7, kTypeLong, 26, 4, u"Flags"),
      Var(8, kTypeMemo, 2, 0, u"Database"),       Var(9, kTypeMemo, 3, 0, u"Connect"),
      Var(10, kTypeText, 4, 510, u"ForeignName"), Var(11, kTypeBinary, 5, 510, u"RmtInfoShort"),
      Var(12, kTypeOle, 6, 0, u"RmtInfoLong"),    Var(13, kTypeOle, 7, 0, u"Lv"),
      Var(14, kTypeOle, 8, 0, u"LvProp"),         Var(15, kTypeOle, 9, 0, u"LvModule"),
      Var(16, kTypeOle, 10, 0, u"LvExtra")};
  return t;
}

// The setters take column numbers from Catalog, so reordering its columns means renumbering here.
// Columns 8 to 16 stay as Clear leaves them.
Bytes CatalogRow(const RowLayout& layout, std::int32_t id, std::int32_t parent,
                 std::u16string_view name, std::int16_t type, std::int64_t flags) {
  RowBuilder row(layout);
  row.Clear();
  row.SetInteger(0, id);
  row.SetInteger(1, parent);
  row.SetText(2, name);
  row.SetInteger(3, type);
  row.SetDouble(4, 42329.5);
  row.SetDouble(5, 42329.5);
  const std::uint8_t owner[] = {0x64, 0x8B};
  row.SetBytes(6, owner, sizeof owner);
  row.SetInteger(7, flags);
  return row.Encode();
}

Bytes MapRow(const UsageMap& map) {
  Bytes row(kMapRowSize);
  map.EncodeTo(row.data(), row.size());
  return row;
}

}  // namespace

TableDefinition IpTable(std::uint32_t map_page, std::uint8_t map_row) {
  TableDefinition t;
  t.owned_map = RowPointer{map_page, map_row};
  // The sum is an int, which braces would refuse to narrow without the cast; map_row must stay
  // below 255 or the free map wraps to row 0.
  t.free_map = RowPointer{map_page, static_cast<std::uint8_t>(map_row + 1)};
  t.columns = {
      Fixed(0, kTypeCurrency, 0, 8, u"StartIPNum"), Var(1, kTypeText, 0, 30, u"StartIPText", true),
      Fixed(2, kTypeCurrency, 8, 8, u"EndIPNum"),   Var(3, kTypeText, 1, 30, u"EndIPText", true),
      Var(4, kTypeText, 2, 510, u"Country", true),  Var(5, kTypeText, 3, 510, u"Local", true)};
  return t;
}

TableDefinition WideTable(std::uint32_t map_page, std::uint8_t map_row) {
  TableDefinition t;
  t.owned_map = RowPointer{map_page, map_row};
  t.free_map = RowPointer{map_page, static_cast<std::uint8_t>(map_row + 1)};
  for (std::uint16_t i = 0; i < kWideTableColumns; ++i) {
    std::u16string name = u"T";
    // Column 0 is TA and column 11 is TL; past 26 columns the names would leave the alphabet.
    name += static_cast<char16_t>(u'A' + i);
    t.columns.push_back(Var(i, kTypeText, i, 510, name));
  }
  return t;
}

std::string ScratchFolder(const std::string& name) {
  std::string safe = name;
  // A separator in the name would nest folders, so "a/b" becomes "a_b".
  for (char& c : safe) c = (c == '/' || c == '\\') ? '_' : c;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("jet_" + safe + "_" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id left; a second call with the same name in one
  // process also empties the first folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are flushed before the
  // function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void WriteMinimalDatabase(const std::string& path, std::size_t page1_filler) {
  std::vector<Bytes> pages(kPageCount, Bytes(kPageSize));
  DefinitionPage header;
  header.build = 9756;
  header.creation_date = 42329.5;
  header.EncodeTo(pages[0].data());

  PageSet used;
  for (std::uint32_t p = 0; p < kPageCount; ++p) used.Add(p);
  PageSet free_pages;
  // Pages 7 to 511 are marked free although the file ends after page 6.
  for (std::uint32_t p = kPageCount; p < 512; ++p) free_pages.Add(p);
  pages[kGlobalMapPage] = EncodeDataPage(
      kGlobalMapPage, {MapRow(UsageMap::Inline(0, 64, free_pages)), Bytes(page1_filler)});

  TableDefinition catalog = Catalog();
  // Must equal the number of CatalogRow entries encoded below.
  catalog.row_count = 4;
  pages[kCatalogTdefPage] = catalog.EncodePage();
  PageSet catalog_pages;
  catalog_pages.Add(kCatalogDataPage);
  UsageMap empty_reference;
  empty_reference.type = kMapReference;
  // Rows come in pairs, owned map then free map: 0 and 1 for the catalog, 2 and 3 for IPTABLE, 4
  // and 5 for WIDE. The map_row arguments below rely on this order.
  pages[kMapPage] = EncodeDataPage(
      kOwnerUsageMaps, {MapRow(UsageMap::Inline(0, 64, catalog_pages)),
                        MapRow(UsageMap::Inline(0, 64, catalog_pages)), MapRow(empty_reference),
                        MapRow(UsageMap::Inline(0, 64, PageSet())), MapRow(empty_reference),
                        MapRow(UsageMap::Inline(0, 64, PageSet()))});

  const RowLayout layout(catalog);
  // A table's id is the page number of its TDEF, and its parent is the id of the "Tables" row.
  pages[kCatalogDataPage] = EncodeDataPage(
      kCatalogTdefPage,
      {CatalogRow(layout, kTablesContainerId, kRootId, u"Tables", 3, kSystemFlag),
       CatalogRow(layout, kCatalogTdefPage, kTablesContainerId, u"MSysObjects", 1, kSystemFlag),
       CatalogRow(layout, kIpTablePage, kTablesContainerId, u"IPTABLE", 1, 0),
       CatalogRow(layout, kWideTablePage, kTablesContainerId, u"WIDE", 1, 0)});
  pages[kIpTablePage] = IpTable(kMapPage, 2).EncodePage();
  pages[kWideTablePage] = WideTable(kMapPage, 4).EncodePage();

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Pages carry no position of their own here: page p lands at p * kPageSize only because every
  // buffer is written whole and in order.
  for (const Bytes& p : pages) out.write(reinterpret_cast<const char*>(p.data()), kPageSize);
}

}  // namespace jet::testing
