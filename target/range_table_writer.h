// Writes the rows of IPTABLE in one transaction, keeping one row pending until the next
// range's start gives its end. Failures are not caught here; CloseRangeTable ignores all.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "jet/ado.h"
#include "source/address_value.h"

namespace velmora {

class RangeTableWriter {
 public:
  // Creates the connection and the row set, neither open.
  RangeTableWriter();
  ~RangeTableWriter();
  RangeTableWriter(const RangeTableWriter&) = delete;
  RangeTableWriter& operator=(const RangeTableWriter&) = delete;

  // Opens the target with hold, the start's hold on it (null: the connection takes its own),
  // opens the row set over IPTABLE and begins the transaction. The run reads its start time in
  // before_transaction, after the row set is open and right before BeginTrans.
  void OpenRangeTable(const std::string& target_path, std::shared_ptr<jet::LockFileHold> hold,
                      const std::function<void()>& before_transaction = {});
  // Ends and saves the pending row (if any) at start - 1, then begins the row of this range.
  void AddRange(AddressValue start, const std::u16string& country, const std::u16string& local);
  // Ends the pending row at the top address, saves it and commits. Fails with no pending row.
  void FinishRangeTable();
  // Closes the row set and the connection, runs between_close_and_release (the run closes its
  // stream there), then releases both. Every failure is ignored; an uncommitted transaction is
  // discarded with the connection.
  void CloseRangeTable(const std::function<void()>& between_close_and_release = {}) noexcept;

 private:
  // The six fields of IPTABLE, looked up by name once the row set is open.
  struct RowFields {
    jet::Field* start_num = nullptr;
    jet::Field* start_text = nullptr;
    jet::Field* end_num = nullptr;
    jet::Field* end_text = nullptr;
    jet::Field* country = nullptr;
    jet::Field* local = nullptr;
  };
  // The fields, or a failure when the row set is not open.
  const RowFields& Fields() const;

  std::unique_ptr<jet::Connection> connection_;
  std::unique_ptr<jet::Recordset> recordset_;
  RowFields fields_;
};

}  // namespace velmora
