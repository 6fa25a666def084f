// The catalog Jet writes into a new database, as structured definitions: the four system
// tables (columns, indexes, long-value maps), the rows of Jet's own objects in MSysObjects and
// their permission rows in MSysACEs, and the one set of values that must stay together (the
// creation date, the engine build, the row dates and the security identifiers, which Jet
// obfuscates with a per-database value). The definition of IPTABLE, the one user table, and
// its catalog and permission rows are here too, so that the template builder lays out every
// table the same way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace jet::catalog {

// Column type codes of a column descriptor.
enum class ColumnType : std::uint8_t {
  kBoolean = 0x01,   // held in the null mask only
  kByte = 0x02,      // 1 byte
  kInteger = 0x03,   // 2 bytes
  kLong = 0x04,      // 4 bytes
  kCurrency = 0x05,  // 8 bytes, value x 10000
  kDateTime = 0x08,  // 8-byte OLE date
  kBinary = 0x09,    // variable, up to 255 bytes
  kText = 0x0A,      // variable, up to 255 characters
  kOle = 0x0B,       // long binary, held out of row
  kMemo = 0x0C,      // long text, held out of row
};

// Descriptor flag: the column has a fixed place in the row.
inline constexpr std::uint8_t kColumnFixed = 0x01;
// Descriptor flag: the column may be updated / be null (set on every column Jet writes).
inline constexpr std::uint8_t kColumnUpdatable = 0x02;
// Descriptor flag Jet sets on the columns of its own tables.
inline constexpr std::uint8_t kColumnSystem = 0x10;
// Descriptor flag Jet sets on its security-identifier columns (SID, Owner).
inline constexpr std::uint8_t kColumnSecurityId = 0x20;
// Extra descriptor flag: text of this column may be stored as compressed Unicode.
inline constexpr std::uint8_t kColumnCompressedUnicode = 0x01;

// Index flags.
inline constexpr std::uint8_t kIndexUnique = 0x01;
inline constexpr std::uint8_t kIndexIgnoreNulls = 0x02;
inline constexpr std::uint8_t kIndexRequired = 0x08;
// Set on every index written by Jet 4.
inline constexpr std::uint8_t kIndexJet4 = 0x80;

// Kinds of logical index.
inline constexpr std::uint8_t kLogicalIndexNormal = 0;
inline constexpr std::uint8_t kLogicalIndexPrimaryKey = 1;

// Table types of a TDEF.
inline constexpr std::uint8_t kTableTypeSystem = 0x53;  // 'S'
inline constexpr std::uint8_t kTableTypeUser = 0x4E;    // 'N'

// Column slots of one real index definition.
inline constexpr std::size_t kIndexColumnSlots = 10;

struct Column {
  std::string_view name;
  ColumnType type;
  std::uint16_t length;  // bytes: fixed size, 2 per text character, 0 for long values
  std::uint8_t flags;
  std::uint8_t extra_flags = 0;
  // The word Jet leaves in the fixed-offset slot of a variable column's descriptor.
  std::uint16_t stale_fixed_offset = 0;
};

struct RealIndex {
  std::vector<std::uint16_t> columns;  // column numbers, all ascending
  std::uint8_t flags;
  // Flag bytes Jet leaves in the unused column slots of the definition.
  std::array<std::uint8_t, kIndexColumnSlots> stale_slot_flags{};
  // The 4 bytes Jet leaves after the root page pointer.
  std::uint32_t stale_word = 0;
};

struct LogicalIndex {
  std::string_view name;
  std::uint32_t real_index;
  std::uint8_t kind;
};

struct TableDefinition {
  std::string_view name;
  std::uint32_t tdef_page;  // also the table's object id
  std::uint8_t table_type;
  // Jet's own tables list column descriptors, logical indexes and long-value maps sorted by
  // name; user tables keep column order.
  bool listed_by_name;
  std::vector<Column> columns;  // in column-number order
  std::vector<RealIndex> real_indexes;
  std::vector<LogicalIndex> logical_indexes;  // in logical-index-number order
};

using Bytes = std::vector<std::uint8_t>;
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
inline constexpr std::int32_t kTablesContainerId = 0x0F000001;
inline constexpr std::int32_t kDatabasesContainerId = 0x0F000002;
inline constexpr std::int32_t kRelationshipsContainerId = 0x0F000003;
inline constexpr std::int32_t kDatabaseDocumentId = 0x10000000;  // MSysDb
inline constexpr std::int16_t kObjectTypeTable = 1;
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
const std::vector<TableDefinition>& SystemTables();

// IPTABLE with its TDEF on tdef_page.
TableDefinition RangeTable(std::uint32_t tdef_page);

// The rows Jet writes into MSysObjects, in slot order.
std::vector<Row> JetObjectRows();
// The MSysObjects row of a user table.
Row TableObjectRow(std::u16string_view name, std::int32_t id);

// The rows Jet writes into MSysACEs, in slot order.
std::vector<Row> JetAceRows();
// The MSysACEs rows granting a new user table to the creator and to the Users group.
std::vector<Row> TableAceRows(std::int32_t id);

}  // namespace jet::catalog
