// Where the bytes of a live row lie: in its slot, or, for a row that grew and moved (its slot
// holds only a row pointer), where that pointer leads. Whoever reads a row by its place (the
// commit of an index, the check, a lookup) follows a moved row this one way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/usage_map.h"

namespace jet {

// The bytes of a row as it is stored.
struct RowBytes {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// The bytes of the row in slot of the data page that reader reads, a page of the table whose
// TDEF is on page owner; pages counts the file's pages. A moved row's page is read into moved.
// Fails (jet::Error) when the pointer of a moved row leads to no row of the table.
RowBytes LiveRowBytes(const PageReadFunction& read, std::uint32_t pages, std::uint32_t owner,
                      const DataPageReader& reader, std::size_t slot, Bytes& moved);

}  // namespace jet
