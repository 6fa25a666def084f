// The catalog, MSysObjects (its TDEF on page 2): one row per object. Tables are the rows of
// Type 1 under the Tables container, their Id being their TDEF page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/usage_map.h"

namespace jet {

struct CatalogEntry {
  std::int32_t id = 0;
  std::int32_t parent_id = 0;
  std::u16string name;
  std::int16_t type = 0;
  std::int32_t flags = 0;
};

// Every live row of MSysObjects, found by scanning the pages its owned map lists. Fails
// clearly if the catalog is damaged.
std::vector<CatalogEntry> ReadCatalog(const PageReadFunction& read, std::uint32_t page_count);

// The TDEF page of the table of that name, or 0.
std::uint32_t FindTablePage(const std::vector<CatalogEntry>& catalog, std::u16string_view name);

}  // namespace jet
