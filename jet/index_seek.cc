#include "jet/index_seek.h"

#include <algorithm>
#include <string>

#include "jet/bytes.h"
#include "jet/error.h"
#include "jet/format.h"

namespace jet {
namespace {

// No index of a real file is this deep; a deeper one loops.
constexpr std::size_t kMaxLevels = 16;

bool Greater(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

// The first entry of page whose key is greater than key (Count() if none).
std::size_t UpperBound(const IndexPage& page, std::span<const std::uint8_t> key) {
  std::size_t low = 0;
  std::size_t high = page.Count();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (Greater(page.Key(mid), key)) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return low;
}

}  // namespace

const IndexPage& IndexSeek::Page(std::uint32_t page) {
  if (auto it = pages_.find(page); it != pages_.end()) return it->second;
  Bytes bytes(format::kPageSize);
  read_(page, bytes.data());
  IndexPage decoded;
  try {
    decoded = DecodeIndexPage(bytes);
  } catch (const Error& e) {
    throw Error("the index is damaged: page " + std::to_string(page) + ": " + e.what());
  }
  if (decoded.header.table_page != tdef_page_) {
    throw Error("the index is damaged: page " + std::to_string(page) + " names another table");
  }
  return pages_.emplace(page, std::move(decoded)).first->second;
}

std::optional<IndexSeek::Entry> IndexSeek::LastAtOrBelow(std::span<const std::uint8_t> key) {
  std::uint32_t at = root_page_;
  for (std::size_t level = 0;; ++level) {
    if (level == kMaxLevels) throw Error("the index is damaged: its pages form a loop");
    const IndexPage& page = Page(at);
    const std::size_t i = UpperBound(page, key);
    if (page.header.leaf) break;
    // Entry i is the last entry below child i; the entries past all of them lie below the
    // tail.
    if (i < page.Count()) {
      at = page.ChildPage(i);
    } else if (page.header.tail_page != 0) {
      at = page.header.tail_page;
    } else if (page.Count() > 0) {
      at = page.ChildPage(page.Count() - 1);
    } else {
      throw Error("the index is damaged: page " + std::to_string(at) + " has no children");
    }
  }
  // In the leaf the entry sought is the one before the first greater key; when that is the
  // leaf's first entry, it is the last entry of the leaves before.
  for (std::size_t hops = 0;; ++hops) {
    const IndexPage& leaf = Page(at);
    if (!leaf.header.leaf) throw Error("the index is damaged: a leaf links to a node page");
    const std::size_t i = UpperBound(leaf, key);
    if (i > 0) {
      const auto found = leaf.Key(i - 1);
      return Entry{{found.begin(), found.end()}, leaf.RowPage(i - 1), leaf.RowNumber(i - 1)};
    }
    if (leaf.header.prev_page == 0) return std::nullopt;
    if (hops == pages_.size()) throw Error("the index is damaged: its leaves form a loop");
    at = leaf.header.prev_page;
  }
}

}  // namespace jet
