// Finding rows through an index without reading the table: from the root through the node
// pages to one leaf (and at most the leaf before it), then the one row. Decoded pages are
// kept, so that many seeks in one index read each page once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "jet/index_page.h"
#include "jet/usage_map.h"

namespace jet {

class IndexSeek {
 public:
  // Seeks in the index of the table on tdef_page whose tree starts at root_page; read must
  // fail clearly for a page beyond the end of the file.
  IndexSeek(PageReadFunction read, std::uint32_t tdef_page, std::uint32_t root_page)
      : read_(std::move(read)), tdef_page_(tdef_page), root_page_(root_page) {}

  struct Entry {
    std::vector<std::uint8_t> key;
    std::uint32_t page = 0;  // the data page of the row
    std::uint8_t row = 0;
  };
  // The last entry whose key is at most key (of entries with equal keys, the last in row
  // order); nullopt when every key is greater or the index is empty. Fails (jet::Error) on a
  // damaged index.
  std::optional<Entry> LastAtOrBelow(std::span<const std::uint8_t> key);

 private:
  const IndexPage& Page(std::uint32_t page);

  PageReadFunction read_;
  std::uint32_t tdef_page_;
  std::uint32_t root_page_;
  std::unordered_map<std::uint32_t, IndexPage> pages_;
};

}  // namespace jet
