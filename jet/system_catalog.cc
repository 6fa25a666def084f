/*
 * Builds, as plain data, what a new database's catalog holds: the definitions of the four system
 * tables, the MSysObjects rows and the MSysACEs permission rows. Definitions start in
 * MakeSystemTables, which SystemTables runs once and keeps; the row functions take object ids from
 * the definition pages found there. Dates and security identifiers come from Origin, directly or
 * by XOR with a fixed difference, so all rows agree with one another. A user table takes the same
 * route through UserTable, TableObjectRow and TableAceRows, and its definition page must be passed
 * as the id to both row functions. Nothing here writes to a page.
 */
#include "jet/system_catalog.h"

#include <string>

#include "jet/error.h"

namespace jet::catalog {
namespace {

using namespace format;

// The flag sets differ in the system bit, which user columns lack, and in the fixed bit, whose
// absence marks a column as variable.
constexpr std::uint8_t kFixedSystemColumn =
    kColumnFlagSystem | kColumnFlagUpdatable | kColumnFlagFixed;
constexpr std::uint8_t kVariableSystemColumn = kColumnFlagSystem | kColumnFlagUpdatable;
constexpr std::uint8_t kSecurityIdColumn =
    kColumnFlagSecurityId | kColumnFlagSystem | kColumnFlagUpdatable;
constexpr std::uint8_t kFixedUserColumn = kColumnFlagUpdatable | kColumnFlagFixed;
constexpr std::uint8_t kVariableUserColumn = kColumnFlagUpdatable;

// Bytes of each fixed type and the widest Text/Binary column.
constexpr std::uint16_t kByteSize = 1;
constexpr std::uint16_t kIntegerSize = 2;
constexpr std::uint16_t kLongSize = 4;
constexpr std::uint16_t kDateSize = 8;
// The descriptor states one byte, though the value itself is stored only in the row's null mask.
constexpr std::uint16_t kBooleanSize = 1;
// In bytes, not characters: 510 / 2 gives the 255 characters UserTable accepts at most.
constexpr std::uint16_t kMaxVariableSize = 510;
constexpr std::uint16_t kLongValueSize = 0;
constexpr std::uint16_t kTextBytesPerChar = 2;

// The database Jet 4.0 (build 9756) created on 2015-11-21 22:40:30: its creation date, and
// the DateCreate of its objects, written a few milliseconds later.
constexpr double kOriginCreationDate = 0x1.4AB3E3BD3853Ep+15;  // 42329.944803009
// Hex literals fix every bit of the double; the decimals beside them are rounded. The two dates
// lie about 2.2e-7 of a day apart, some 19 ms.
constexpr double kOriginObjectsDate = 0x1.4AB3E3BD3FB4Ep+15;   // 42329.944803229
constexpr std::uint32_t kOriginEngineBuild = 9756;
constexpr Sid kOriginCreatorSid = {0x64, 0x8B};

// How the other identifiers differ from the creator's, in every database Jet makes.
constexpr Sid kUsersDifference = {0x01, 0x00};
constexpr Sid kContainerOwnerDifference = {0x01, 0x05};
constexpr Sid kSystemOwnerDifference = {0x01, 0x02};

// Permission masks (ACM) Jet grants on its own objects.
constexpr std::int32_t kAcmSystemTableOwner = 0x00060000;         // read/write security
constexpr std::int32_t kAcmRelationshipsTableOwner = 0x000E0000;  // and write owner
constexpr std::int32_t kAcmContainerOwner = 0x000F00FE;
constexpr std::int32_t kAcmContainerCreator = 0x00060001;
// The bits of kAcmSystemTableOwner together with those of kAcmOpenDatabase: 0x00060000 |
// 0x0000000E.
constexpr std::int32_t kAcmDatabaseDocumentOwner = 0x0006000E;
constexpr std::int32_t kAcmOpenDatabase = 0x0000000E;
constexpr std::int32_t kAcmReadCatalog = 0x00000014;
// Differs from kAcmFullAccess in bit 0x100 alone, and equals the mask TableAceRows puts on each
// new table.
constexpr std::int32_t kAcmTablesContainerUsers = 0x000FFEFF;
constexpr std::int32_t kAcmFullAccess = 0x000FFFFF;
// Full rights on a table except the right to change its owner.
constexpr std::int32_t kAcmTableAllButOwner = 0x000FFEFF;

// XOR undoes itself, so applying a difference to a derived identifier gives the creator's back.
// The casts are needed because ^ yields an int, which braces would refuse to narrow to a byte.
Sid Xor(const Sid& a, const Sid& b) {
  return {static_cast<std::uint8_t>(a[0] ^ b[0]), static_cast<std::uint8_t>(a[1] ^ b[1])};
}

// A row's Value has no alternative for a Sid, so the identifier travels as Binary bytes.
Bytes SidBytes(const Sid& sid) { return Bytes(sid.begin(), sid.end()); }

constexpr Column Fixed(std::string_view name, std::uint8_t type, std::uint16_t size) {
  return {name, type, size, kFixedSystemColumn};
}
// The literal 0 fills extra_flags so that stale_offset reaches the field after it. System text
// columns therefore carry no compression flag, unlike those UserTable makes.
constexpr Column Variable(std::string_view name, std::uint8_t type, std::uint16_t size,
                          std::uint16_t stale_offset = 0) {
  return {name, type, size, kVariableSystemColumn, 0, stale_offset};
}
// Declared with the full 510 bytes although a Sid fills only two; the extra flag sets it apart
// from an ordinary Binary column.
constexpr Column SecurityId(std::string_view name, std::uint16_t stale_offset) {
  return {name, kTypeBinary, kMaxVariableSize, kSecurityIdColumn, 0, stale_offset};
}

// The order of the tables is a contract: JetObjectRows and JetAceRows pick them by position, 0 to
// 3, and use their definition pages, 2 to 5, as object ids. Within a table, a column's position is
// its number, which the index column lists refer to.
std::vector<StoredTable> MakeSystemTables() {
  std::vector<StoredTable> tables;
  // The positions of these 17 columns must match the objects_column constants, or ObjectRow would
  // fill the wrong ones. The first index covers columns 1 and 2, ParentId and Name, and is unique,
  // so a name can recur only under another parent. Stale slot flags are zero for the slots the
  // index does use.
  tables.push_back(StoredTable{
      "MSysObjects",
      2,
      kTableTypeSystem,
      true,
      {Fixed("Id", kTypeLong, kLongSize), Fixed("ParentId", kTypeLong, kLongSize),
       Variable("Name", kTypeText, kMaxVariableSize, 100),
       Fixed("Type", kTypeInteger, kIntegerSize), Fixed("DateCreate", kTypeDate, kDateSize),
       Fixed("DateUpdate", kTypeDate, kDateSize), SecurityId("Owner", 256),
       Fixed("Flags", kTypeLong, kLongSize), Variable("Database", kTypeMemo, kLongValueSize),
       Variable("Connect", kTypeMemo, kLongValueSize),
       Variable("ForeignName", kTypeText, kMaxVariableSize, 68),
       Variable("RmtInfoShort", kTypeBinary, kMaxVariableSize, 106),
       Variable("RmtInfoLong", kTypeOle, kLongValueSize), Variable("Lv", kTypeOle, kLongValueSize),
       Variable("LvProp", kTypeOle, kLongValueSize, 24832),
       Variable("LvModule", kTypeOle, kLongValueSize, 65535),
       Variable("LvExtra", kTypeOle, kLongValueSize, 1028)},
      {RealIndex{{1, 2}, kIndexFlagJet4 | kIndexFlagUnique, {0, 0, 0, 0x6E, 0, 0x69, 0, 0, 0, 0}},
       RealIndex{{0}, kIndexFlagJet4 | kIndexFlagUnique}},
      {LogicalIndex{"ParentIdName", 0, kIndexTypeNormal},
       LogicalIndex{"Id", 1, kIndexTypePrimary}}});
  // Column positions must match aces_column. The index on ObjectId is not unique because an object
  // has a row for each identifier granted something: the Tables container gets three in
  // JetAceRows.
  tables.push_back(StoredTable{
      "MSysACEs",
      3,
      kTableTypeSystem,
      true,
      {Fixed("ObjectId", kTypeLong, kLongSize), SecurityId("SID", 7),
       Fixed("ACM", kTypeLong, kLongSize), Fixed("FInheritable", kTypeBoolean, kBooleanSize)},
      {RealIndex{{0},
                 kIndexFlagJet4 | kIndexFlagRequired,
                 {0, 0, 0, 0x09, 0, 0, 0, 0x04, 0x12, 0},
                 0x00740041}},
      {LogicalIndex{"ObjectId", 0, kIndexTypeNormal}}});
  // No single column identifies a row here; the unique index spans ObjectId, Attribute and Order
  // together.
  tables.push_back(StoredTable{
      "MSysQueries",
      4,
      kTableTypeSystem,
      true,
      {Fixed("ObjectId", kTypeLong, kLongSize), Fixed("Attribute", kTypeByte, kByteSize),
       Variable("Order", kTypeBinary, kMaxVariableSize, 65024),
       Variable("Name1", kTypeText, kMaxVariableSize, 65024),
       Variable("Name2", kTypeText, kMaxVariableSize, 65024),
       Variable("Expression", kTypeMemo, kLongValueSize, 1024),
       Fixed("Flag", kTypeInteger, kIntegerSize), Fixed("LvExtra", kTypeLong, kLongSize)},
      {RealIndex{{0, 1, 2},
                 kIndexFlagJet4 | kIndexFlagUnique,
                 {0, 0, 0, 0, 0x6E, 0, 0x7A, 0, 0x66, 0},
                 0x00640065}},
      {LogicalIndex{"ObjectIdAttribute", 0, kIndexTypePrimary}}});
  // The three indexes cover columns 0, 4 and 6, the relationship and the two object names. None is
  // unique, and rows with a null in the indexed column are left out of that index.
  tables.push_back(StoredTable{
      "MSysRelationships",
      5,
      kTableTypeSystem,
      true,
      {Variable("szRelationship", kTypeText, kMaxVariableSize),
       Fixed("grbit", kTypeLong, kLongSize), Fixed("ccolumn", kTypeLong, kLongSize),
       Fixed("icolumn", kTypeLong, kLongSize), Variable("szObject", kTypeText, kMaxVariableSize),
       Variable("szColumn", kTypeText, kMaxVariableSize),
       Variable("szReferencedObject", kTypeText, kMaxVariableSize),
       Variable("szReferencedColumn", kTypeText, kMaxVariableSize)},
      {RealIndex{{0}, kIndexFlagJet4 | kIndexFlagIgnoreNulls},
       RealIndex{{4}, kIndexFlagJet4 | kIndexFlagIgnoreNulls},
       RealIndex{{6}, kIndexFlagJet4 | kIndexFlagIgnoreNulls}},
      {LogicalIndex{"szRelationship", 0, kIndexTypeNormal},
       LogicalIndex{"szObject", 1, kIndexTypeNormal},
       LogicalIndex{"szReferencedObject", 2, kIndexTypeNormal}}});
  return tables;
}

// Fills the first 8 of the 17 columns. The argument types matter: Value keeps the alternative
// matching the exact type assigned, so type must stay 16 bits wide to be stored as an Integer and
// id 32 bits to be a Long.
Row ObjectRow(std::int32_t id, std::int32_t parent_id, std::u16string_view name, std::int16_t type,
              const Sid& owner, std::int32_t flags) {
  // Each value starts as std::monostate, so columns 8 to 16, never assigned below, are null.
  Row row(objects_column::kCount);
  row[objects_column::kId] = id;
  row[objects_column::kParentId] = parent_id;
  // The copy to a string is explicit because Value holds a std::u16string and no view.
  row[objects_column::kName] = std::u16string(name);
  row[objects_column::kType] = type;
  row[objects_column::kDateCreate] = Origin().objects_date;
  row[objects_column::kDateUpdate] = Origin().objects_date;
  row[objects_column::kOwner] = SidBytes(owner);
  row[objects_column::kFlags] = flags;
  return row;
}

// Assigns all four columns, so no permission row contains a null. The bool must stay a bool to be
// stored as a Boolean.
Row AceRow(std::int32_t object_id, const Sid& sid, std::int32_t acm, bool inheritable) {
  Row row(aces_column::kCount);
  row[aces_column::kObjectId] = object_id;
  row[aces_column::kSid] = SidBytes(sid);
  row[aces_column::kAcm] = acm;
  row[aces_column::kInheritable] = inheritable;
  return row;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid and
// initialization order between source files does not matter.
const JetOrigin& Origin() {
  static const JetOrigin origin{kOriginCreationDate, kOriginEngineBuild, kOriginObjectsDate,
                                kOriginCreatorSid};
  return origin;
}

// With the creator {0x64, 0x8B} this gives {0x65, 0x8B}. Being derived, it follows any change of
// the creator in Origin.
Sid UsersSid() { return Xor(Origin().creator, kUsersDifference); }
// {0x64, 0x8B} XOR {0x01, 0x05} gives {0x65, 0x8E}.
Sid ContainerOwnerSid() { return Xor(Origin().creator, kContainerOwnerDifference); }
// {0x64, 0x8B} XOR {0x01, 0x02} gives {0x65, 0x89}.
Sid SystemOwnerSid() { return Xor(Origin().creator, kSystemOwnerDifference); }

const std::vector<StoredTable>& SystemTables() {
  static const std::vector<StoredTable> tables = MakeSystemTables();
  return tables;
}

// Works in two passes, columns first and then indexes, and throws at the first one it cannot lay
// out, so the caller gets a complete table or none. The result holds its names as views: the
// characters behind the shape's names must outlive it.
StoredTable UserTable(const TableShape& shape, std::uint32_t tdef_page) {
  StoredTable table{shape.name, tdef_page, kTableTypeUser, false, {}, {}, {}};
  for (const ColumnShape& c : shape.columns) {
    if (c.type == kTypeText) {
      // Checked before the length is computed: 255 characters make 510 bytes, the widest column,
      // while 256 would make 512.
      if (c.characters == 0 || c.characters > kMaxVariableSize / kTextBytesPerChar) {
        throw Error("template: Text column " + std::string(c.name) + " of " +
                    std::string(shape.name) + " holds 1 to 255 characters, not " +
                    std::to_string(c.characters));
      }
      // The length is in bytes, so a column of 50 characters is declared with 100.
      table.columns.push_back(Column{c.name, kTypeText,
                                     static_cast<std::uint16_t>(c.characters * kTextBytesPerChar),
                                     kVariableUserColumn, kColumnExtCompressed});
    } else if (const std::size_t width = IntegerWidth(c.type); width != 0) {
      // IntegerWidth doubles as the type test: a width of 0 means the type is no whole number and
      // leads to the error below.
      table.columns.push_back(
          Column{c.name, c.type, static_cast<std::uint16_t>(width), kFixedUserColumn});
    } else {
      throw Error("template: column " + std::string(c.name) + " of " + std::string(shape.name) +
                  " is neither a whole number nor Text");
    }
  }
  for (const IndexShape& index : shape.indexes) {
    for (std::uint16_t column : index.columns) {
      // Column numbers count from 0, so a table of three columns accepts 0, 1 and 2.
      if (column >= shape.columns.size()) {
        throw Error("template: index " + std::string(index.name) + " of " +
                    std::string(shape.name) + " names a column the table does not have");
      }
    }
    // CREATE INDEX: ascending, not unique, nulls allowed.
    table.logical_indexes.push_back(LogicalIndex{
        index.name, static_cast<std::uint32_t>(table.real_indexes.size()), kIndexTypeNormal});
    // Must follow the push of the logical index, which took the list's size as the number of this
    // entry: 0 for the first index, 1 for the second. In the reverse order each name would point
    // one entry too far.
    table.real_indexes.push_back(RealIndex{index.columns, kIndexFlagJet4});
  }
  return table;
}

// Seven rows: three containers under the root, the database document inside the Databases
// container, and the four system tables inside the Tables container. The document belongs to the
// creator, the others to the system owner.
std::vector<Row> JetObjectRows() {
  const Sid system = SystemOwnerSid();
  const Sid creator = Origin().creator;
  const auto& t = SystemTables();
  // Takes the id from the table at position i but the name from the caller, since the definitions
  // keep names as narrow text and rows need UTF-16. Position and name must therefore be kept in
  // step by hand.
  auto table_row = [&](std::size_t i, std::u16string_view name) {
    return ObjectRow(static_cast<std::int32_t>(t[i].tdef_page), kTablesContainerId, name,
                     kObjectTypeTable, system, kSystemObjectFlags);
  };
  return {
      ObjectRow(kTablesContainerId, kRootId, u"Tables", kObjectTypeContainer, system,
                kSystemObjectFlags),
      ObjectRow(kDatabasesContainerId, kRootId, u"Databases", kObjectTypeContainer, system,
                kSystemObjectFlags),
      ObjectRow(kRelationshipsContainerId, kRootId, u"Relationships", kObjectTypeContainer, system,
                kSystemObjectFlags),
      ObjectRow(kDatabaseDocumentId, kDatabasesContainerId, u"MSysDb", kObjectTypeDatabase, creator,
                kSystemObjectFlags),
      table_row(0, u"MSysObjects"),
      table_row(1, u"MSysACEs"),
      table_row(2, u"MSysQueries"),
      table_row(3, u"MSysRelationships"),
  };
}

// Differs from the rows of Jet's own tables in its owner, the creator, and in its flags of 0. Its
// dates are still those of Origin, not the current time.
Row TableObjectRow(std::u16string_view name, std::int32_t id) {
  constexpr std::int32_t kUserObjectFlags = 0;
  return ObjectRow(id, kTablesContainerId, name, kObjectTypeTable, Origin().creator,
                   kUserObjectFlags);
}

// The result keeps slot order, which is neither grouped nor sorted by object. Only four rows are
// inheritable, two each on the Tables and Relationships containers. The Users group gets no row
// for MSysACEs itself.
std::vector<Row> JetAceRows() {
  const Sid creator = Origin().creator;
  const Sid users = UsersSid();
  const Sid container_owner = ContainerOwnerSid();
  const auto& t = SystemTables();
  const auto objects = static_cast<std::int32_t>(t[0].tdef_page);
  const auto aces = static_cast<std::int32_t>(t[1].tdef_page);
  const auto queries = static_cast<std::int32_t>(t[2].tdef_page);
  // This is the MSysRelationships table, id 5, not the container kRelationshipsContainerId; both
  // get rows below, with different masks.
  const auto relationships = static_cast<std::int32_t>(t[3].tdef_page);
  return {
      AceRow(objects, creator, kAcmSystemTableOwner, false),
      AceRow(aces, creator, kAcmSystemTableOwner, false),
      AceRow(queries, creator, kAcmSystemTableOwner, false),
      AceRow(relationships, creator, kAcmRelationshipsTableOwner, false),
      AceRow(kTablesContainerId, container_owner, kAcmContainerOwner, true),
      AceRow(kTablesContainerId, creator, kAcmContainerCreator, false),
      AceRow(kRelationshipsContainerId, container_owner, kAcmContainerOwner, true),
      AceRow(kRelationshipsContainerId, creator, kAcmContainerCreator, false),
      AceRow(kDatabasesContainerId, creator, kAcmSystemTableOwner, false),
      AceRow(kDatabaseDocumentId, creator, kAcmDatabaseDocumentOwner, false),
      AceRow(kDatabaseDocumentId, users, kAcmOpenDatabase, false),
      AceRow(queries, users, kAcmReadCatalog, false),
      AceRow(relationships, users, kAcmReadCatalog, false),
      AceRow(objects, users, kAcmReadCatalog, false),
      AceRow(kTablesContainerId, users, kAcmTablesContainerUsers, true),
      AceRow(kRelationshipsContainerId, users, kAcmFullAccess, true),
  };
}

// Gives the creator and the Users group the same mask, neither row inheritable. The id must be the
// one passed to TableObjectRow, or the rows would refer to another object.
std::vector<Row> TableAceRows(std::int32_t id) {
  return {AceRow(id, Origin().creator, kAcmTableAllButOwner, false),
          AceRow(id, UsersSid(), kAcmTableAllButOwner, false)};
}

}  // namespace jet::catalog
