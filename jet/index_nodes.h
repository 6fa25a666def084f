// The node levels of an index, built bottom up over pages already written: each level packs
// its children's last entries into node pages, until one page, the root, holds them all. Also
// what every builder of an index shares: where its pages go and what it built.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "jet/index_order.h"

namespace jet {

// Where the pages of an index being built go.
struct IndexPageSink {
  // A page number for a page other than the root.
  std::function<std::uint32_t()> allocate;
  // Writes a whole page.
  std::function<void(std::uint32_t page, const std::uint8_t* bytes)> write;
};

struct BuiltIndex {
  std::vector<std::uint32_t> pages;  // every page of the index, the root included
  std::uint32_t unique_keys = 0;     // distinct keys among the entries
  std::size_t levels = 0;            // 1 when the root is a leaf
};

// A page of a level, for the level above: its number and the last leaf entry below it.
struct IndexChild {
  std::uint32_t page = 0;
  std::vector<std::uint8_t> last_key;
  std::array<std::uint8_t, kEntryPointerSize> last_pointer{};
};

// Writes the node levels over children (two or more pages, in order, already written), the
// root on root_page, and adds their pages and levels to built. Node pages are linked only to
// those of the same parent, as Jackcess keeps them. Fails as the sink does.
void BuildNodeLevels(std::vector<IndexChild> children, std::uint32_t table_page,
                     std::uint32_t root_page, const IndexPageSink& sink, BuiltIndex& built);

}  // namespace jet
