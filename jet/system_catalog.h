// The catalog Jet writes into a new database, as structured definitions: the four system
// tables (columns, indexes, long-value maps), the rows of Jet's own objects in MSysObjects and
// their permission rows in MSysACEs, and the one set of values that must stay together (the
// creation date, the engine build, the row dates and the security identifiers, which Jet
// obfuscates with a per-database value). A user table, whose shape the application gives, is
// laid out here too, with its catalog and permission rows, so that the template builder lays
// out every table the same way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/table_shape.h"

namespace jet::catalog {

// Descriptor flag Jet sets on its security-identifier columns (SID, Owner), beside
// format::kColumnFlagSystem.
inline constexpr std::uint8_t kColumnFlagSecurityId = 0x20;

struct Column {
  std::string_view name;
  std::uint8_t type;             // format::kType*
  std::uint16_t length;          // bytes: fixed size, 2 per text character, 0 for long values
  std::uint8_t flags;            // format::kColumnFlag*
  std::uint8_t extra_flags = 0;  // format::kColumnExt*
  // The word Jet leaves in the fixed-offset slot of a variable column's descriptor.
  std::uint16_t stale_fixed_offset = 0;
};

struct RealIndex {
  std::vector<std::uint16_t> columns;  // column numbers, all ascending
  std::uint8_t flags;                  // format::kIndexFlag*
  // Flag bytes Jet leaves in the unused column slots of the definition.
  std::array<std::uint8_t, format::kRealIndexColumnSlots> stale_slot_flags{};
  // The 4 bytes Jet leaves after the root page pointer.
  std::uint32_t stale_word = 0;
};

struct LogicalIndex {
  std::string_view name;
  std::uint32_t real_index;
  std::uint8_t type;  // format::kIndexType*
};

// A table as its definition stores it, with the bytes Jet leaves in its descriptors.
struct StoredTable {
  std::string_view name;
  std::uint32_t tdef_page;  // also the table's object id
  std::uint8_t table_type;  // format::kTableType*
  // Jet's own tables list column descriptors, logical indexes and long-value maps sorted by
  // name; user tables keep column order.
  bool listed_by_name;
  std::vector<Column> columns;  // in column-number order
  std::vector<RealIndex> real_indexes;
  std::vector<LogicalIndex> logical_indexes;  // in logical-index-number order
};

// One column value of a row: null, a Byte, an Integer, a Long, a Date/Time, a Boolean,
// Binary bytes or Text.
using Value = std::variant<std::monostate, std::uint8_t, std::int16_t, std::int32_t, double, bool,
                           Bytes, std::u16string>;
using Row = std::vector<Value>;  // one value per column, in column-number order

// Security identifiers (two bytes each in a database without a workgroup of its own).
using Sid = std::array<std::uint8_t, 2>;

// The set taken from one database Jet created; these values belong together.
struct JetOrigin {
  double creation_date;  // page 0, OLE date
  std::uint32_t engine_build;
  double objects_date;  // DateCreate/DateUpdate of Jet's own objects
  Sid creator;          // owner of the database document, granted on everything
};
const JetOrigin& Origin();

// The other well-known identifiers, each the creator's XOR a fixed difference.
Sid UsersSid();           // the Users group
Sid ContainerOwnerSid();  // granted full rights inherited through the containers
Sid SystemOwnerSid();     // owner of Jet's own tables and containers

// Object ids and types of MSysObjects.
inline constexpr std::int32_t kRootId = 0x0F000000;  // parent of the containers
inline constexpr std::int32_t kTablesContainerId = format::kTablesContainerId;
inline constexpr std::int32_t kDatabasesContainerId = 0x0F000002;
inline constexpr std::int32_t kRelationshipsContainerId = 0x0F000003;
inline constexpr std::int32_t kDatabaseDocumentId = 0x10000000;  // MSysDb
inline constexpr std::int16_t kObjectTypeTable = format::kObjectTypeTable;
inline constexpr std::int16_t kObjectTypeDatabase = 2;
inline constexpr std::int16_t kObjectTypeContainer = 3;
// MSysObjects.Flags of Jet's own objects (a Long with the top bit set).
inline constexpr std::int32_t kSystemObjectFlags = static_cast<std::int32_t>(0x80000000u);

// Column numbers of MSysObjects and MSysACEs that the rows below fill.
namespace objects_column {
inline constexpr std::size_t kId = 0, kParentId = 1, kName = 2, kType = 3, kDateCreate = 4,
                             kDateUpdate = 5, kOwner = 6, kFlags = 7, kCount = 17;
}
namespace aces_column {
inline constexpr std::size_t kObjectId = 0, kSid = 1, kAcm = 2, kInheritable = 3, kCount = 4;
}

// The four system tables, in TDEF-page order (MSysObjects, MSysACEs, MSysQueries,
// MSysRelationships).
const std::vector<StoredTable>& SystemTables();

// The user table of that shape with its TDEF on tdef_page, as Jet lays out a table made by
// CREATE TABLE and its indexes by CREATE INDEX. Fails (jet::Error) on a column of a type other
// than a whole number or Text, and on an index over a column the table does not have.
StoredTable UserTable(const TableShape& shape, std::uint32_t tdef_page);

// The rows Jet writes into MSysObjects, in slot order.
std::vector<Row> JetObjectRows();
// The MSysObjects row of a user table.
Row TableObjectRow(std::u16string_view name, std::int32_t id);

// The rows Jet writes into MSysACEs, in slot order.
std::vector<Row> JetAceRows();
// The MSysACEs rows granting a new user table to the creator and to the Users group.
std::vector<Row> TableAceRows(std::int32_t id);

}  // namespace jet::catalog
