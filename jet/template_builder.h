// Builds the empty database the program ships as its template: the shape Jet itself gives a
// new database (page 0, the global usage map, the four system tables with their rows, indexes
// and permissions) plus one user table of the shape the caller gives, with no rows, and its
// indexes, as Jet makes them: the table's definition first, then each index's empty root leaf.
// Every byte comes from the definitions in jet/system_catalog.h and the page plan below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jet/format.h"
#include "jet/table_shape.h"

namespace jet::template_plan {

inline constexpr std::uint32_t kDefinitionPage = format::kDefinitionPage;
inline constexpr std::uint32_t kGlobalMapPage = format::kGlobalMapPage;
inline constexpr std::uint32_t kFirstSystemTdef = format::kCatalogTdefPage;  // 2..5, MSys*
inline constexpr std::uint32_t kUsageMapPage = 6;      // every table's and index's usage maps
inline constexpr std::uint32_t kFirstIndexPage = 7;    // one leaf per system index: 7..13
inline constexpr std::uint32_t kObjectsDataPage = 14;  // MSysObjects rows
inline constexpr std::uint32_t kAcesDataPage = 15;     // MSysACEs rows
inline constexpr std::uint32_t kUserTableTdef = 16;    // the user table, also its object id
inline constexpr std::uint32_t kUserIndexRoot = 17;    // its first index's root, an empty leaf
// The template's pages: one more root leaf for each further index, ending the file.
constexpr std::uint32_t PageCount(std::size_t user_indexes) {
  return kUserIndexRoot + static_cast<std::uint32_t>(user_indexes);
}

// MSysObjects index leaves (ParentIdName, Id) and the MSysACEs ObjectId leaf.
inline constexpr std::uint32_t kObjectsByParentNamePage = 7;
inline constexpr std::uint32_t kObjectsByIdPage = 8;
inline constexpr std::uint32_t kAcesByObjectIdPage = 9;

}  // namespace jet::template_plan

namespace jet {

// The whole template file with its one user table of that shape, PageCount(indexes) pages. Its
// first four bytes are 00 01 00 00 and its last four 01 00 00 00 (they lie in the unused end of
// the last index's empty root leaf, outside any entry), so that the preparation of a target,
// which sets exactly those bytes, changes nothing. Fails (jet::Error) on a shape the template
// cannot hold: a column of another type than a whole number or Text, no index (the file's last
// page must be a leaf), or a definition beyond one page.
std::vector<std::uint8_t> BuildTemplate(const TableShape& user_table);

}  // namespace jet
