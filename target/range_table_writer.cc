/*
 * Turns a series of range starts, each with a country and a local text, into rows that also hold
 * the range's end. OpenRangeTable must come first, since it looks up the fields that AddRange and
 * FinishRangeTable write through. Then comes one AddRange per range, in ascending order of start,
 * because each end is worked out from the start that follows. FinishRangeTable saves the last row
 * and commits. CloseRangeTable, which the destructor also calls, leaves a writer that cannot be
 * opened again.
 */
#include "target/range_table_writer.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "source/address_text.h"
#include "target/range_table.h"

namespace velmora {

namespace {

// The fields of IPTABLE, addressed by name, and the last row's end.
using range_table::kCountry;
using range_table::kEndIPNum;
using range_table::kEndIPText;
using range_table::kLocal;
using range_table::kStartIPNum;
using range_table::kStartIPText;
using range_table::kTopAddress;
using range_table::kTopAddressText;

jet::Currency ToCurrency(AddressValue value) { return jet::Currency{value.Scaled()}; }

// AddressText of a value, held on the stack: two per row, so no allocation for either.
class DottedText {
 public:
  explicit DottedText(AddressValue value) : size_(AddressTextUtf16(value, text_)) {}
  // The view points into this object's own buffer, so it holds only while the object lives; a
  // temporary passed to SetValue lasts until that call has returned.
  std::u16string_view View() const { return {text_, size_}; }

 private:
  char16_t text_[kAddressTextMax];
  std::size_t size_;
};

template <typename T>
T& Live(const std::unique_ptr<T>& object) {
  // Only CloseRangeTable empties these pointers, so null means the writer has been closed.
  if (!object) throw jet::Error("the range table writer has been closed");
  return *object;
}

}  // namespace

RangeTableWriter::RangeTableWriter()
    : connection_(std::make_unique<jet::Connection>()),
      recordset_(std::make_unique<jet::Recordset>()) {}

RangeTableWriter::~RangeTableWriter() { CloseRangeTable(); }

void RangeTableWriter::OpenRangeTable(const std::string& target_path,
                                      std::shared_ptr<jet::LockFileHold> hold,
                                      const std::function<void()>& before_transaction) {
  jet::Connection& connection = Live(connection_);
  jet::Recordset& rows = Live(recordset_);
  connection.Open(jet::BuildConnectionString(target_path), "", "",
                  jet::Connection::kConnectUnspecified, std::move(hold));
  rows.Open(range_table::kRowSource.data(), connection, jet::Recordset::kOpenKeyset,
            jet::Recordset::kLockOptimistic, jet::Recordset::kCmdText);
  fields_ =
      RowFields{&rows.Fields(kStartIPNum), &rows.Fields(kStartIPText), &rows.Fields(kEndIPNum),
                &rows.Fields(kEndIPText),  &rows.Fields(kCountry),     &rows.Fields(kLocal)};
  if (before_transaction) before_transaction();
  connection.BeginTrans();
}

void RangeTableWriter::AddRange(AddressValue start, const std::u16string& country,
                                const std::u16string& local) {
  const RowFields& fields = Fields();
  jet::Recordset& rows = *recordset_;  // open while the fields are known
  if (!rows.BOF()) {
    const AddressValue end = range_table::EndBefore(start).number;
    fields.end_num->SetValue(ToCurrency(end));
    fields.end_text->SetValue(DottedText(end).View());
    // Moving off the edited row is what saves it; there is no Update call here.
    rows.MoveNext();
  }
  rows.AddNew();
  fields.start_num->SetValue(ToCurrency(start));
  fields.start_text->SetValue(DottedText(start).View());
  fields.country->SetValue(country);
  fields.local->SetValue(local);
}

void RangeTableWriter::FinishRangeTable() {
  jet::Recordset& rows = Live(recordset_);
  const RowFields& fields = Fields();
  fields.end_num->SetValue(ToCurrency(kTopAddress));
  fields.end_text->SetValue(kTopAddressText);
  rows.Update();
  Live(connection_).CommitTrans();
}

const RangeTableWriter::RowFields& RangeTableWriter::Fields() const {
  if (fields_.start_num == nullptr) throw jet::Error("the range table is not open");
  return fields_;
}

void RangeTableWriter::CloseRangeTable(
    const std::function<void()>& between_close_and_release) noexcept {
  // The fields belong to the row set and go with it.
  fields_ = RowFields{};
  if (recordset_) {
    // Each close has its own try, so a failure in one still lets the later steps run and nothing
    // escapes this noexcept function.
    try {
      recordset_->Close();
    } catch (...) {
    }
  }
  if (connection_) {
    try {
      connection_->Close();
    } catch (...) {
    }
  }
  if (between_close_and_release) {
    try {
      between_close_and_release();
    } catch (...) {
    }
  }
  recordset_.reset();
  connection_.reset();
}

}  // namespace velmora
