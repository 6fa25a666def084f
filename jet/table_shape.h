// A user table as the application describes it to the engine: its name, its columns with their
// types and sizes, and its indexes. The engine knows no table of the application; whoever needs
// one made (the template builder) is handed its shape.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace jet {

struct ColumnShape {
  std::string_view name;
  std::uint8_t type;         // format::kType*: a whole-number type (Byte, Integer, Long, Currency)
                             // or Text
  std::uint16_t characters;  // Text: the most characters a value holds; 0 for the others
};

// An index as the engine keeps it current while rows are appended: ascending on each of its
// columns, neither unique nor refusing nulls.
struct IndexShape {
  std::string_view name;
  std::vector<std::uint16_t> columns;  // column numbers, the first column the most significant
};

struct TableShape {
  std::string_view name;
  std::vector<ColumnShape> columns;  // in column-number order
  std::vector<IndexShape> indexes;
};

}  // namespace jet
