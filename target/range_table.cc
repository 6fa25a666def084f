#include "target/range_table.h"

#include "jet/format.h"

namespace velmora::range_table {
namespace {

using jet::format::kTypeCurrency;
using jet::format::kTypeText;

constexpr std::uint16_t kAddressTextCharacters = 15;
constexpr std::uint16_t kLocationTextCharacters = 255;
constexpr std::uint16_t kStartIPNumColumn = 0;

}  // namespace

const jet::TableShape& Shape() {
  static const jet::TableShape shape{
      kTableName,
      {{kStartIPNum, kTypeCurrency, 0},
       {kStartIPText, kTypeText, kAddressTextCharacters},
       {kEndIPNum, kTypeCurrency, 0},
       {kEndIPText, kTypeText, kAddressTextCharacters},
       {kCountry, kTypeText, kLocationTextCharacters},
       {kLocal, kTypeText, kLocationTextCharacters}},
      // Ascending, not unique, nulls allowed, so that any source converts and its rows are found.
      {{kStartIPNum, {kStartIPNumColumn}}}};
  return shape;
}

}  // namespace velmora::range_table
