// Table definitions and small databases built from the codecs alone, so that the engine can
// be tested without the template.
#pragma once

#include <string>

#include "jet/table_definition.h"

namespace jet::testing {

// IPTABLE as the template defines it: owned map → (map_row, map_page), free map → next row.
TableDefinition IpTable(std::uint32_t map_page, std::uint8_t map_row);

// WIDE: columns TA, TB, ... of Text(255), too many to fill all at once within a row's limit.
inline constexpr std::uint16_t kWideTableColumns = 12;
TableDefinition WideTable(std::uint32_t map_page, std::uint8_t map_row);

// A new empty folder for one test's files, named for the test and this process, so that
// builds running the same tests at once never share one.
std::string ScratchFolder(const std::string& name);

// The whole content of a file (empty when it cannot be read), and a file's whole new content.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Writes a minimal Jet 4 database holding an empty IPTABLE and an empty WIDE: page 0, the
// global map, a catalog TDEF with the columns readers need, its usage-map page, one catalog
// data page and the two TDEFs. page1_filler is the size of the second row on the global map's page;
// a large one leaves the global map little room to grow inline.
void WriteMinimalDatabase(const std::string& path, std::size_t page1_filler = 69);

}  // namespace jet::testing
