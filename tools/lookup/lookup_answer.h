// What the lookup of one address found, in a source or in a converted database alike.
#pragma once

#include <cstdint>

namespace velmora {

struct LookupAnswer {
  enum class Kind {
    kRow,            // the row that holds the address, written out
    kNoneAtOrBelow,  // every row starts above the address
    // The row that starts last at or below the address ends below it, as a conversion ends
    // it when the next range starts lower: no row found this way holds the address.
    kEndsBelow,
  };
  Kind kind = Kind::kRow;
  std::int64_t start = 0;  // kEndsBelow: that row's start and end
  std::int64_t end = 0;
};

}  // namespace velmora
