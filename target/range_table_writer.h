// Writes the rows of IPTABLE in one transaction, keeping one row pending until the next
// range's start gives its end. Failures are not caught here; CloseRangeTable ignores all.
#pragma once

#include <string>

#include "jet/ado.h"
#include "source/address_value.h"

namespace velmora {

class RangeTableWriter {
 public:
  void OpenRangeTable(const std::string& target_path);
  // Hook for the run: called after the row set is open and right before BeginTrans.
  template <typename BeforeTransaction>
  void OpenRangeTable(const std::string& target_path, BeforeTransaction before);
  void AddRange(AddressValue start, const std::u16string& country, const std::u16string& local);
  void FinishRangeTable();
  void CloseRangeTable() noexcept;

 private:
  void OpenTable(const std::string& target_path);
  std::unique_ptr<jet::Connection> Connection_ = std::make_unique<jet::Connection>();
  std::unique_ptr<jet::Recordset> Recordset_ = std::make_unique<jet::Recordset>();
};

}  // namespace velmora
