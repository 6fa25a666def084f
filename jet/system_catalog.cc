#include "jet/system_catalog.h"

namespace jet::catalog {
namespace {

constexpr std::uint8_t kFixedSystemColumn = kColumnSystem | kColumnUpdatable | kColumnFixed;
constexpr std::uint8_t kVariableSystemColumn = kColumnSystem | kColumnUpdatable;
constexpr std::uint8_t kSecurityIdColumn = kColumnSecurityId | kColumnSystem | kColumnUpdatable;
constexpr std::uint8_t kFixedUserColumn = kColumnUpdatable | kColumnFixed;
constexpr std::uint8_t kVariableUserColumn = kColumnUpdatable;

// Bytes of each fixed type and the widest Text/Binary column.
constexpr std::uint16_t kByteSize = 1;
constexpr std::uint16_t kIntegerSize = 2;
constexpr std::uint16_t kLongSize = 4;
constexpr std::uint16_t kDateSize = 8;
constexpr std::uint16_t kCurrencySize = 8;
constexpr std::uint16_t kBooleanSize = 1;
constexpr std::uint16_t kMaxVariableSize = 510;
constexpr std::uint16_t kLongValueSize = 0;
constexpr std::uint16_t kTextBytesPerChar = 2;

// The database Jet 4.0 (build 9756) created on 2015-11-21 22:40:30: its creation date, and
// the DateCreate of its objects, written a few milliseconds later.
constexpr double kOriginCreationDate = 0x1.4AB3E3BD3853Ep+15;  // 42329.944803009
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
constexpr std::int32_t kAcmDatabaseDocumentOwner = 0x0006000E;
constexpr std::int32_t kAcmOpenDatabase = 0x0000000E;
constexpr std::int32_t kAcmReadCatalog = 0x00000014;
constexpr std::int32_t kAcmTablesContainerUsers = 0x000FFEFF;
constexpr std::int32_t kAcmFullAccess = 0x000FFFFF;
// Full rights on a table except the right to change its owner.
constexpr std::int32_t kAcmTableAllButOwner = 0x000FFEFF;

Sid Xor(const Sid& a, const Sid& b) {
  return {static_cast<std::uint8_t>(a[0] ^ b[0]), static_cast<std::uint8_t>(a[1] ^ b[1])};
}

Bytes SidBytes(const Sid& sid) { return Bytes(sid.begin(), sid.end()); }

constexpr Column Fixed(std::string_view name, ColumnType type, std::uint16_t size) {
  return {name, type, size, kFixedSystemColumn};
}
constexpr Column Variable(std::string_view name, ColumnType type, std::uint16_t size,
                          std::uint16_t stale_offset = 0) {
  return {name, type, size, kVariableSystemColumn, 0, stale_offset};
}
constexpr Column SecurityId(std::string_view name, std::uint16_t stale_offset) {
  return {name, ColumnType::kBinary, kMaxVariableSize, kSecurityIdColumn, 0, stale_offset};
}

std::vector<TableDefinition> MakeSystemTables() {
  using T = ColumnType;
  std::vector<TableDefinition> tables;
  tables.push_back(TableDefinition{
      "MSysObjects",
      2,
      kTableTypeSystem,
      true,
      {Fixed("Id", T::kLong, kLongSize), Fixed("ParentId", T::kLong, kLongSize),
       Variable("Name", T::kText, kMaxVariableSize, 100), Fixed("Type", T::kInteger, kIntegerSize),
       Fixed("DateCreate", T::kDateTime, kDateSize), Fixed("DateUpdate", T::kDateTime, kDateSize),
       SecurityId("Owner", 256), Fixed("Flags", T::kLong, kLongSize),
       Variable("Database", T::kMemo, kLongValueSize),
       Variable("Connect", T::kMemo, kLongValueSize),
       Variable("ForeignName", T::kText, kMaxVariableSize, 68),
       Variable("RmtInfoShort", T::kBinary, kMaxVariableSize, 106),
       Variable("RmtInfoLong", T::kOle, kLongValueSize), Variable("Lv", T::kOle, kLongValueSize),
       Variable("LvProp", T::kOle, kLongValueSize, 24832),
       Variable("LvModule", T::kOle, kLongValueSize, 65535),
       Variable("LvExtra", T::kOle, kLongValueSize, 1028)},
      {RealIndex{{1, 2}, kIndexJet4 | kIndexUnique, {0, 0, 0, 0x6E, 0, 0x69, 0, 0, 0, 0}},
       RealIndex{{0}, kIndexJet4 | kIndexUnique}},
      {LogicalIndex{"ParentIdName", 0, kLogicalIndexNormal},
       LogicalIndex{"Id", 1, kLogicalIndexPrimaryKey}}});
  tables.push_back(TableDefinition{
      "MSysACEs",
      3,
      kTableTypeSystem,
      true,
      {Fixed("ObjectId", T::kLong, kLongSize), SecurityId("SID", 7),
       Fixed("ACM", T::kLong, kLongSize), Fixed("FInheritable", T::kBoolean, kBooleanSize)},
      {RealIndex{
          {0}, kIndexJet4 | kIndexRequired, {0, 0, 0, 0x09, 0, 0, 0, 0x04, 0x12, 0}, 0x00740041}},
      {LogicalIndex{"ObjectId", 0, kLogicalIndexNormal}}});
  tables.push_back(TableDefinition{
      "MSysQueries",
      4,
      kTableTypeSystem,
      true,
      {Fixed("ObjectId", T::kLong, kLongSize), Fixed("Attribute", T::kByte, kByteSize),
       Variable("Order", T::kBinary, kMaxVariableSize, 65024),
       Variable("Name1", T::kText, kMaxVariableSize, 65024),
       Variable("Name2", T::kText, kMaxVariableSize, 65024),
       Variable("Expression", T::kMemo, kLongValueSize, 1024),
       Fixed("Flag", T::kInteger, kIntegerSize), Fixed("LvExtra", T::kLong, kLongSize)},
      {RealIndex{{0, 1, 2},
                 kIndexJet4 | kIndexUnique,
                 {0, 0, 0, 0, 0x6E, 0, 0x7A, 0, 0x66, 0},
                 0x00640065}},
      {LogicalIndex{"ObjectIdAttribute", 0, kLogicalIndexPrimaryKey}}});
  tables.push_back(TableDefinition{
      "MSysRelationships",
      5,
      kTableTypeSystem,
      true,
      {Variable("szRelationship", T::kText, kMaxVariableSize), Fixed("grbit", T::kLong, kLongSize),
       Fixed("ccolumn", T::kLong, kLongSize), Fixed("icolumn", T::kLong, kLongSize),
       Variable("szObject", T::kText, kMaxVariableSize),
       Variable("szColumn", T::kText, kMaxVariableSize),
       Variable("szReferencedObject", T::kText, kMaxVariableSize),
       Variable("szReferencedColumn", T::kText, kMaxVariableSize)},
      {RealIndex{{0}, kIndexJet4 | kIndexIgnoreNulls},
       RealIndex{{4}, kIndexJet4 | kIndexIgnoreNulls},
       RealIndex{{6}, kIndexJet4 | kIndexIgnoreNulls}},
      {LogicalIndex{"szRelationship", 0, kLogicalIndexNormal},
       LogicalIndex{"szObject", 1, kLogicalIndexNormal},
       LogicalIndex{"szReferencedObject", 2, kLogicalIndexNormal}}});
  return tables;
}

Row ObjectRow(std::int32_t id, std::int32_t parent_id, std::u16string_view name, std::int16_t type,
              const Sid& owner, std::int32_t flags) {
  Row row(objects_column::kCount);
  row[objects_column::kId] = id;
  row[objects_column::kParentId] = parent_id;
  row[objects_column::kName] = std::u16string(name);
  row[objects_column::kType] = type;
  row[objects_column::kDateCreate] = Origin().objects_date;
  row[objects_column::kDateUpdate] = Origin().objects_date;
  row[objects_column::kOwner] = SidBytes(owner);
  row[objects_column::kFlags] = flags;
  return row;
}

Row AceRow(std::int32_t object_id, const Sid& sid, std::int32_t acm, bool inheritable) {
  Row row(aces_column::kCount);
  row[aces_column::kObjectId] = object_id;
  row[aces_column::kSid] = SidBytes(sid);
  row[aces_column::kAcm] = acm;
  row[aces_column::kInheritable] = inheritable;
  return row;
}

}  // namespace

const JetOrigin& Origin() {
  static const JetOrigin origin{kOriginCreationDate, kOriginEngineBuild, kOriginObjectsDate,
                                kOriginCreatorSid};
  return origin;
}

Sid UsersSid() { return Xor(Origin().creator, kUsersDifference); }
Sid ContainerOwnerSid() { return Xor(Origin().creator, kContainerOwnerDifference); }
Sid SystemOwnerSid() { return Xor(Origin().creator, kSystemOwnerDifference); }

const std::vector<TableDefinition>& SystemTables() {
  static const std::vector<TableDefinition> tables = MakeSystemTables();
  return tables;
}

TableDefinition RangeTable(std::uint32_t tdef_page) {
  using T = ColumnType;
  constexpr std::uint16_t kAddressTextSize = 15 * kTextBytesPerChar;
  constexpr std::uint16_t kLocationTextSize = 255 * kTextBytesPerChar;
  auto text = [](std::string_view name, std::uint16_t size) {
    return Column{name, T::kText, size, kVariableUserColumn, kColumnCompressedUnicode};
  };
  auto currency = [](std::string_view name) {
    return Column{name, T::kCurrency, kCurrencySize, kFixedUserColumn};
  };
  return TableDefinition{"IPTABLE",
                         tdef_page,
                         kTableTypeUser,
                         false,
                         {currency("StartIPNum"), text("StartIPText", kAddressTextSize),
                          currency("EndIPNum"), text("EndIPText", kAddressTextSize),
                          text("Country", kLocationTextSize), text("Local", kLocationTextSize)},
                         {},
                         {}};
}

std::vector<Row> JetObjectRows() {
  const Sid system = SystemOwnerSid();
  const Sid creator = Origin().creator;
  const auto& t = SystemTables();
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

Row TableObjectRow(std::u16string_view name, std::int32_t id) {
  constexpr std::int32_t kUserObjectFlags = 0;
  return ObjectRow(id, kTablesContainerId, name, kObjectTypeTable, Origin().creator,
                   kUserObjectFlags);
}

std::vector<Row> JetAceRows() {
  const Sid creator = Origin().creator;
  const Sid users = UsersSid();
  const Sid container_owner = ContainerOwnerSid();
  const auto& t = SystemTables();
  const auto objects = static_cast<std::int32_t>(t[0].tdef_page);
  const auto aces = static_cast<std::int32_t>(t[1].tdef_page);
  const auto queries = static_cast<std::int32_t>(t[2].tdef_page);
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

std::vector<Row> TableAceRows(std::int32_t id) {
  return {AceRow(id, Origin().creator, kAcmTableAllButOwner, false),
          AceRow(id, UsersSid(), kAcmTableAllButOwner, false)};
}

}  // namespace jet::catalog
