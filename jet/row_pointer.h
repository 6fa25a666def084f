// A row pointer: where a usage map or an indexed row lives, as 1 byte row number and 3 bytes
// page number packed in one little-endian word.
#pragma once

#include <cstdint>

#include "jet/bytes.h"
#include "jet/format.h"

namespace jet {

struct RowPointer {
  std::uint32_t page = 0;
  std::uint8_t row = 0;

  void EncodeTo(std::uint8_t* out) const {
    Put32(out, (page << format::kRowPointerPageShift) | row);
  }
  static RowPointer DecodeFrom(const std::uint8_t* in) {
    const std::uint32_t word = Get32(in);
    return RowPointer{word >> format::kRowPointerPageShift, static_cast<std::uint8_t>(word)};
  }
  friend bool operator==(const RowPointer&, const RowPointer&) = default;
};

}  // namespace jet
