// Builds the empty database the program ships as its template: the shape Jet itself gives a
// new database (page 0, the global usage map, the four system tables with their rows, indexes
// and permissions) plus the table IPTABLE with no rows and its index on StartIPNum, as Jet
// makes them: the table's definition first, then the index's empty root leaf. Every byte comes from
// the definitions in jet/system_catalog.h and the page plan below.
#pragma once

#include <cstdint>
#include <vector>

#include "jet/format.h"

namespace jet::template_plan {

inline constexpr std::uint32_t kDefinitionPage = format::kDefinitionPage;
inline constexpr std::uint32_t kGlobalMapPage = format::kGlobalMapPage;
inline constexpr std::uint32_t kFirstSystemTdef = format::kCatalogTdefPage;  // 2..5, MSys*
inline constexpr std::uint32_t kUsageMapPage = 6;      // every table's and index's usage maps
inline constexpr std::uint32_t kFirstIndexPage = 7;    // one leaf per system index: 7..13
inline constexpr std::uint32_t kObjectsDataPage = 14;  // MSysObjects rows
inline constexpr std::uint32_t kAcesDataPage = 15;     // MSysACEs rows
inline constexpr std::uint32_t kRangeTableTdef = 16;   // IPTABLE, also its object id
inline constexpr std::uint32_t kRangeIndexRoot = 17;   // IPTABLE's index StartIPNum, an empty leaf
inline constexpr std::uint32_t kPageCount = 18;

// MSysObjects index leaves (ParentIdName, Id) and the MSysACEs ObjectId leaf.
inline constexpr std::uint32_t kObjectsByParentNamePage = 7;
inline constexpr std::uint32_t kObjectsByIdPage = 8;
inline constexpr std::uint32_t kAcesByObjectIdPage = 9;

}  // namespace jet::template_plan

namespace jet {

// The whole template file, kPageCount pages. Its first four bytes are 00 01 00 00 and its
// last four 01 00 00 00 (they lie in the unused end of the index's empty root leaf, outside
// any entry), so that the preparation of a target, which sets exactly those bytes, changes
// nothing.
std::vector<std::uint8_t> BuildTemplate();

}  // namespace jet
