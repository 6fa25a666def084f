// Whole pages read from and written to a database file.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/table_definition.h"
#include "jet/usage_map.h"
#include "platform/files.h"

namespace jet {

// Reads page n; fails clearly if the file is shorter.
void ReadPage(const velmora::platform::RandomAccessFile& file, std::uint32_t page,
              std::uint8_t* out);
// Writes count whole pages from page n on.
void WritePages(velmora::platform::RandomAccessFile& file, std::uint32_t page,
                const std::uint8_t* data, std::size_t count);
// Pages in the file; fails clearly if its size is not a whole number of pages.
std::uint32_t PageCount(const velmora::platform::RandomAccessFile& file);

PageReadFunction PageReaderOf(const velmora::platform::RandomAccessFile& file);

// A table definition with its continuation pages, first page first.
struct LoadedDefinition {
  TableDefinition definition;
  std::vector<std::uint32_t> pages;
};
LoadedDefinition LoadTableDefinition(const PageReadFunction& read, std::uint32_t tdef_page,
                                     std::uint32_t page_count);

// The usage map a row pointer names, with the page holding it and where the row lies.
struct LoadedUsageMap {
  UsageMap map;
  std::uint32_t page = 0;
  std::size_t row_offset = 0;
  std::size_t row_size = 0;
};
LoadedUsageMap LoadUsageMap(const PageReadFunction& read, const RowPointer& where,
                            std::uint32_t page_count);

}  // namespace jet
