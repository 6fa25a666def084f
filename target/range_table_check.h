// What the rows of IPTABLE must say of themselves once a run has committed them: no field
// null, the numbers whole addresses, each text the dotted text of its number, each row's end
// one below the next row's start in row order, and the last end the top address. An empty
// table (the template, or a run that failed) is consistent. velmora-check runs it beside the
// engine's own check of the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jet/check.h"

namespace velmora {

class RangeTableCheck final : public jet::TableRowsCheck {
 public:
  // Findings of one kind beyond this many rows are counted, not listed one by one.
  static constexpr std::size_t kListedPerKind = 10;

  std::u16string_view TableName() const override;
  // Fails, reporting it, when a field is missing or of another type than the writer needs.
  bool Start(const jet::TableDefinition& table, std::vector<std::string>& problems) override;
  void Row(const jet::RowReader& row, const jet::RowPlace& place,
           std::vector<std::string>& problems) override;
  void UnreadableRow(const jet::RowPlace& place) override;
  void Finish(std::vector<std::string>& problems) override;

 private:
  // The kinds of finding, each counted on its own.
  enum class Finding : std::size_t { kNull, kNotWhole, kOutOfRange, kStartText, kEndText, kChain };
  static constexpr std::size_t kFindingKinds = 6;
  // The six fields, in the order of range_table.h.
  enum class Field : std::size_t {
    kStartIPNum,
    kStartIPText,
    kEndIPNum,
    kEndIPText,
    kCountry,
    kLocal
  };
  static constexpr std::size_t kFieldCount = 6;

  void Report(Finding kind, std::string text, std::vector<std::string>& problems);
  std::uint16_t Column(Field field) const { return columns_[static_cast<std::size_t>(field)]; }
  // The whole number in a Currency field, from lowest to the top address, or nothing after
  // reporting why there is none.
  std::optional<std::int64_t> Address(const jet::RowReader& row, Field field, std::int64_t lowest,
                                      const jet::RowPlace& place,
                                      std::vector<std::string>& problems);
  // The text field must be the dotted text of number, the value of number_field.
  void ExpectDotted(const jet::RowReader& row, Field text_field, Field number_field,
                    std::int64_t number, const jet::RowPlace& place,
                    std::vector<std::string>& problems);

  std::array<std::uint16_t, kFieldCount> columns_{};  // column numbers of the fields
  std::array<std::size_t, kFindingKinds> found_{};    // findings of each kind so far
  // The row before, while it could be read: where it is and its end, when that is whole.
  std::optional<jet::RowPlace> previous_;
  std::optional<std::int64_t> previous_end_;
};

}  // namespace velmora
