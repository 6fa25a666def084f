// The ADO-like objects over the engine: the connection string is parsed, the one statement
// form is checked, and the row protocol (AddNew, field values, MoveNext/Update saving the
// row) keeps a single row builder so that saving a row allocates nothing.
#include "jet/ado.h"

#include <vector>

#include "jet/ascii_case.h"
#include "jet/connection_string.h"
#include "jet/database.h"
#include "jet/format.h"
#include "jet/index_builder.h"
#include "jet/lock_file.h"
#include "jet/row.h"
#include "jet/select_statement.h"
#include "jet/text_codec.h"
#include "platform/files.h"

namespace jet {
namespace {

using namespace format;

}  // namespace

bool IsDatabaseHeld(const std::string& path) {
  // The lock file's lock comes first: it lasts through a commit, while the file's own lock
  // lapses for a moment as the new file takes the old one's place.
  if (IsLockFileHeld(path)) return true;
  try {
    return velmora::platform::IsLockedByConnection(path);
  } catch (const velmora::platform::FileError& e) {
    throw Error(e.what());
  }
}

// ---- Connection ---------------------------------------------------------------------------

Connection::Connection() = default;

// Recordsets share the Database, so dropping database_ alone could leave it open for as long as
// one of them lives; the explicit Close ends it now. After Connection::Close the pointer is null
// and nothing is left to do.
Connection::~Connection() {
  if (database_) database_->Close();
}

// The arguments are checked before a Database is made, and database_ is assigned only once its
// constructor has returned, so a failed Open leaves the connection closed and free to try again.
// An empty user_id counts as Admin.
void Connection::Open(const std::string& connection_string, const std::string& user_id,
                      const std::string& password, int options,
                      std::shared_ptr<LockFileHold> hold) {
  if (IsOpen()) throw Error("the connection is already open");
  if (!user_id.empty() && !SameIgnoringAsciiCase(user_id, "admin")) {
    throw Error("only the Admin account is supported");
  }
  if (!password.empty()) throw Error("databases with a password are not supported");
  if (options != kConnectUnspecified) throw Error("only a synchronous connection is supported");
  const ConnectionOptions parsed = ParseConnectionString(connection_string);
  database_ = std::make_shared<Database>(parsed.data_source, std::move(hold));
}

int Connection::BeginTrans() {
  if (!IsOpen()) throw Error("the connection is not open");
  database_->BeginTransaction();
  return 1;
}

void Connection::CommitTrans() {
  if (!IsOpen()) throw Error("the connection is not open");
  database_->CommitTransaction();
}

// Tests the pointer and not IsOpen(), so that a connection whose Database is already closed can
// still be released; a second call throws. Recordsets keep their own pointer and learn of the
// closing from Database::IsOpen.
void Connection::Close() {
  if (!database_) throw Error("the connection is not open");
  database_->Close();
  database_.reset();
}

bool Connection::IsOpen() const { return database_ && database_->IsOpen(); }

// ---- Recordset ----------------------------------------------------------------------------

enum class Position { kBeforeFirst, kOnExisting, kAdding, kOnSaved, kAfterLast };

// The fields point back at their RowSet by raw pointer, so it must stay at one address: Recordset
// holds it by unique_ptr and hands over only the pointer.
struct Field::RowSet {
  // Shared with the connection, whose Close closes it: the recordset then sees it closed.
  std::shared_ptr<Database> database;
  std::uint32_t tdef_page = 0;
  std::string unmaintained_indexes;  // why rows cannot be added, if they cannot
  std::unique_ptr<RowLayout> layout;
  std::unique_ptr<RowBuilder> row;
  std::vector<Field> fields;
  std::size_t next_field = 0;  // where the next lookup starts: callers repeat one order
  // Open sets kBeforeFirst for an empty table and kOnExisting for one with rows. AddNew leads to
  // kAdding, Update from there to kOnSaved, and MoveNext from either of those two to kAfterLast.
  // Only in kAdding does row hold values still to be saved.
  Position position = Position::kBeforeFirst;

  Database& Open() const {
    if (!database->IsOpen()) throw Error("the connection of the recordset is closed");
    return *database;
  }
  // Leaves row and position alone: callers change them only after it returns, so when Append
  // throws, the row is still the one being added.
  void Save() {
    Database& db = Open();
    db.Append(tdef_page, *row);
  }
  // The row being added, for a field to change; fails when there is none.
  RowBuilder& EditableRow() {
    // The quick test for every field value; the reasons for a refusal are sorted out in
    // RefuseEdit, which does not return, so nothing needs to follow it.
    if (position == Position::kAdding && database->IsOpen()) [[likely]]
      return *row;
    RefuseEdit();
  }
  [[noreturn]] void RefuseEdit() const;
};

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

void Recordset::Open(const std::string& source, Connection& active_connection, int cursor_type,
                     int lock_type, int options) {
  if (IsOpen()) throw Error("the recordset is already open");
  if (cursor_type != kOpenKeyset || lock_type != kLockOptimistic || options != kCmdText) {
    throw Error("only a keyset cursor with optimistic locking over a text command is supported");
  }
  if (!active_connection.IsOpen()) throw Error("the connection is not open");
  const std::u16string table_name = ParseSelectStatement(source);
  Database::Table table = active_connection.database_->FindTable(table_name);

  auto state = std::make_unique<State>();
  const TableDefinition& definition = table.definition;
  state->database = active_connection.database_;
  state->tdef_page = table.tdef_page;
  state->unmaintained_indexes = UnmaintainedIndexReason(definition);
  state->layout = std::make_unique<RowLayout>(definition);
  state->row = std::make_unique<RowBuilder>(*state->layout);
  state->fields.reserve(definition.columns.size());
  for (const ColumnDefinition& c : definition.columns) {
    // state.get() stays valid after the move into state_ below, as the RowSet itself does not
    // move. Since state_ is set last, a failure on the way leaves the recordset closed.
    state->fields.push_back(Field(state.get(), ToUtf8(c.name), c.number));
  }
  state->position = definition.row_count == 0 ? Position::kBeforeFirst : Position::kOnExisting;
  state_ = std::move(state);
}

bool Recordset::IsOpen() const { return state_ != nullptr; }

// AddNew leaves kBeforeFirst and nothing leads back to it, so this turns false as soon as a row is
// begun, saved or not.
bool Recordset::BOF() const {
  if (!state_) throw Error("the recordset is not open");
  return state_->position == Position::kBeforeFirst;
}

// Searches in a ring from the field after the last one found, so callers that name the fields in
// column order hit at the first comparison. With 4 fields and next_field at 3 it tries 3, 0, 1, 2.
// A miss leaves next_field as it was.
Field& Recordset::Fields(std::string_view name) {
  if (!state_) throw Error("the recordset is not open");
  std::vector<Field>& fields = state_->fields;
  const std::size_t n = fields.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t i = state_->next_field + k;
    if (i >= n) i -= n;
    if (SameIgnoringAsciiCase(fields[i].Name(), name)) {
      state_->next_field = i + 1 < n ? i + 1 : 0;
      return fields[i];
    }
  }
  throw Error("the table has no field named " + std::string(name));
}

void Recordset::AddNew() {
  if (!state_) throw Error("the recordset is not open");
  state_->Open();
  if (!state_->unmaintained_indexes.empty()) {
    throw Error("rows cannot be added to a table with indexes the engine does not keep current (" +
                state_->unmaintained_indexes + ")");
  }
  // The earlier row must be appended before Clear wipes the builder both rows share; if that
  // fails, it stays the row being added.
  if (state_->position == Position::kAdding) state_->Save();
  state_->row->Clear();
  state_->position = Position::kAdding;
}

void Recordset::MoveNext() {
  if (!state_) throw Error("the recordset is not open");
  switch (state_->position) {
    case Position::kAdding:
      state_->Save();
      state_->position = Position::kAfterLast;
      return;
    // Update has already appended this row, so moving on must not save it again.
    case Position::kOnSaved:
      state_->position = Position::kAfterLast;
      return;
    case Position::kOnExisting:
      throw Error("moving through the rows a table already holds is not supported");
    case Position::kBeforeFirst:
    case Position::kAfterLast:
      throw Error("there is no current row");
  }
}

void Recordset::Update() {
  if (!state_) throw Error("the recordset is not open");
  // A repeated Update does nothing, or the row would be appended twice.
  if (state_->position == Position::kOnSaved) return;
  if (state_->position != Position::kAdding) throw Error("there is no row being added");
  state_->Save();
  state_->position = Position::kOnSaved;
}

// Destroys the fields with the row set, so a Field reference taken from Fields() must not be used
// afterwards.
void Recordset::Close() {
  if (!state_) throw Error("the recordset is not open");
  state_.reset();
}

// ---- Field ----------------------------------------------------------------------------------

void Field::RowSet::RefuseEdit() const {
  // A closed connection is the first cause named. It is also the only way to get here in kAdding,
  // so the default below stands for kBeforeFirst and kAfterLast.
  Open();
  switch (position) {
    case Position::kOnSaved:
    case Position::kOnExisting:
      throw Error("only a row being added can be changed");
    default:
      throw Error("there is no current row");
  }
}

void Field::SetValue(Currency value) {
  RowBuilder& row = row_set_->EditableRow();
  const auto number = static_cast<std::size_t>(column_);
  if (row.SetPlainCurrency(number, value.scaled)) return;
  const std::uint8_t type = row.Layout().At(number).type;
  switch (type) {
    case kTypeCurrency:
      row.SetInteger(number, value.scaled);
      break;
    case kTypeByte:
    case kTypeInteger:
    case kTypeLong:
      // The value counts ten-thousandths: 30000 is 3 and goes in, while 15000 is 1.5 and is
      // refused rather than rounded.
      if (value.scaled % kCurrencyScale != 0) {
        throw Error("the field " + name_ + " takes whole numbers only");
      }
      row.SetInteger(number, value.scaled / kCurrencyScale);
      break;
    case kTypeDouble:
    case kTypeSingle:
      row.SetDouble(number, static_cast<double>(value.scaled) / kCurrencyScale);
      break;
    default:
      throw Error("the field " + name_ + " does not take a number");
  }
}

void Field::SetValue(std::u16string_view text) {
  RowBuilder& row = row_set_->EditableRow();
  if (row.SetPlainText(static_cast<std::size_t>(column_), text)) return;
  SetCheckedText(row, text);
}

void Field::SetCheckedText(RowBuilder& row, std::u16string_view text) {
  // The row checks what the column can take; the cause names the field.
  try {
    row.SetText(static_cast<std::size_t>(column_), text);
  } catch (const Error& e) {
    throw Error("the field " + name_ + ": " + e.what());
  }
}

}  // namespace jet
