/*
 * Reads the catalog table into a flat list of entries and looks tables up in that list.
 * ReadCatalog loads the table's own definition first, takes the column numbers from it by name,
 * then walks the pages in its owned map and decodes the rows that are not deleted. FindTablePage
 * does no reading of its own: it searches the list it is given, so it sees the catalog as it stood
 * when ReadCatalog ran.
 */
#include "jet/catalog.h"

#include "jet/ascii_case.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/page_io.h"
#include "jet/row.h"

namespace jet {
namespace {

using namespace format;

// Matches the exact name, case included, and throws when it is absent, so ReadCatalog never
// decodes rows with a column number it does not have.
std::uint16_t CatalogColumn(const TableDefinition& t, std::u16string_view name) {
  for (const auto& c : t.columns) {
    if (c.name == name) return c.number;
  }
  throw Error("the database is damaged: its catalog has no column " +
              std::string(name.begin(), name.end()));
}

}  // namespace

std::vector<CatalogEntry> ReadCatalog(const PageReadFunction& read, std::uint32_t page_count) {
  const LoadedDefinition loaded = LoadTableDefinition(read, kCatalogTdefPage, page_count);
  const TableDefinition& t = loaded.definition;
  const RowLayout layout(t);
  const std::uint16_t id = CatalogColumn(t, u"Id");
  const std::uint16_t parent = CatalogColumn(t, u"ParentId");
  const std::uint16_t name = CatalogColumn(t, u"Name");
  const std::uint16_t type = CatalogColumn(t, u"Type");
  const std::uint16_t flags = CatalogColumn(t, u"Flags");

  const PageSet pages = LoadUsageMap(read, t.owned_map, page_count).map.Pages(read);
  std::vector<CatalogEntry> out;
  const auto add = [&](const std::uint8_t* data, std::size_t size) {
    const RowReader row(layout, data, size);
    out.push_back(CatalogEntry{static_cast<std::int32_t>(row.Integer(id)),
                               static_cast<std::int32_t>(row.Integer(parent)), row.Text(name),
                               static_cast<std::int16_t>(row.Integer(type)),
                               static_cast<std::int32_t>(row.Integer(flags))});
  };
  // Two buffers are needed: reader keeps using page while a moved row is decoded from other, and
  // the loop then returns to the remaining slots of page.
  Bytes page(kPageSize);
  Bytes other(kPageSize);
  for (std::uint32_t p : pages.Pages()) {
    if (p >= page_count) throw Error("the database is damaged: the catalog lists a missing page");
    read(p, page.data());
    const DataPageReader reader(page.data());
    // A listed page that names another owner is skipped, not reported as damage.
    if (reader.Owner() != kCatalogTdefPage) continue;
    for (std::size_t i = 0; i < reader.RowCount(); ++i) {
      const DataRowSlot& slot = reader.Slot(i);
      if (slot.deleted) continue;
      if (!slot.overflow) {
        add(reader.RowData(i), slot.size);
        continue;
      }
      // The row moved: its slot holds a pointer to where it lives now.
      if (slot.size < kRowPointerSize) throw Error("the database is damaged: a catalog row is cut");
      const RowPointer to = RowPointer::DecodeFrom(reader.RowData(i));
      if (to.page >= page_count) throw Error("the database is damaged: a catalog row is lost");
      read(to.page, other.data());
      const DataPageReader moved(other.data());
      if (to.row >= moved.RowCount()) throw Error("the database is damaged: a catalog row is lost");
      add(moved.RowData(to.row), moved.Slot(to.row).size);
    }
  }
  return out;
}

// The first match wins. An entry whose Id is 0 or negative is passed over, since 0 is the answer
// for a name not found.
std::uint32_t FindTablePage(const std::vector<CatalogEntry>& catalog, std::u16string_view name) {
  for (const CatalogEntry& e : catalog) {
    if (e.type == kObjectTypeTable && e.parent_id == kTablesContainerId &&
        SameIgnoringAsciiCase(e.name, name) && e.id > 0) {
      return static_cast<std::uint32_t>(e.id);
    }
  }
  return 0;
}

}  // namespace jet
