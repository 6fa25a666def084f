// The leaves of an index packed as its entries arrive in index order, as the rows of a
// conversion arrive, so that they go to the file between the data pages instead of being
// gathered and sorted at the commit.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_nodes.h"
#include "jet/index_order.h"
#include "jet/index_page.h"

namespace jet {

// The leaves of an index packed as its entries arrive in index order. A leaf is written once
// it and its neighbours have page numbers, which it is given only at the moments its owner
// chooses (between data pages, as the transaction streams them); the first leaf waits for a
// second, so that a lone leaf becomes the root.
class LeafStream {
 public:
  LeafStream(std::size_t key_size, std::uint32_t table_page);
  LeafStream(const LeafStream&) = delete;
  LeafStream& operator=(const LeafStream&) = delete;

  // Adds an entry; false, adding nothing, when it sorts before the last one. Inline: it runs
  // once a row.
  bool Add(const std::uint8_t* key, std::size_t key_length, const std::uint8_t* pointer) {
    if (entries_ == 0) {
      unique_keys_ = 1;
    } else if (!After(key, key_length, pointer)) {
      return false;
    }
    ++entries_;
    const std::size_t size = key_length + kEntryPointerSize;
    if (open_ != nullptr) {
      const std::size_t plain = open_->plain + size;
      // Compared over the whole key, which takes whole words, then cut to what all share.
      const std::size_t same =
          std::min({open_->shared, key_length,
                    index_order::MatchingBytes(open_->first_key.data(), key, key_length)});
      if (index_page::EntriesFit(plain, open_->count + 1, same)) {
        open_->plain = plain;
        open_->shared = same;
      } else {
        open_->complete = true;
        open_ = nullptr;
      }
    }
    if (open_ == nullptr) Open(key, key_length, size);
    std::uint8_t* at = open_->entries.get() + open_->used;
    at[0] = static_cast<std::uint8_t>(key_length);
    CopyFewBytes(at + 1, key, key_length);
    std::memcpy(at + 1 + key_length, pointer, kEntryPointerSize);
    last_ = at;
    open_->used += 1 + size;
    ++open_->count;
    return true;
  }

  // Gives each leaf without a number one from number (all but a first leaf still open), then
  // writes through write every leaf whose neighbours have numbers.
  void Number(const std::function<std::uint32_t()>& number,
              const std::function<void(std::uint32_t, const std::uint8_t*)>& write);
  // Numbers and writes the rest, a lone leaf on root_page. Returns the leaves for the levels
  // above (none when the root is the lone leaf) and adds them to built.
  std::vector<IndexChild> Finish(
      std::uint32_t root_page, const std::function<std::uint32_t()>& number,
      const std::function<void(std::uint32_t, const std::uint8_t*)>& write, BuiltIndex& built);

  // Page numbers given so far.
  const std::vector<std::uint32_t>& Numbered() const { return numbered_; }

 private:
  // The longest key of an index the engine keeps: a whole number in each column slot.
  static constexpr std::size_t kMaxKeySize = format::kRealIndexColumnSlots * kMaxIntegerKeySize;
  struct Leaf {
    std::unique_ptr<std::uint8_t[]> entries;  // each: key length, key, row pointer
    std::size_t used = 0;
    std::size_t count = 0;
    std::size_t plain = 0;   // bytes of the entries without a shared prefix
    std::size_t shared = 0;  // bytes all keys share with the first
    std::array<std::uint8_t, kMaxKeySize> first_key{};
    bool complete = false;
    std::uint32_t page = 0;
  };
  // Whether key and pointer sort after the last entry; counts a new key.
  bool After(const std::uint8_t* key, std::size_t key_length, const std::uint8_t* pointer) {
    const std::size_t last_length = last_[0];
    const int order = index_order::CompareKeys(last_ + 1, last_length, key, key_length);
    if (order > 0) return false;
    if (order < 0) {
      ++unique_keys_;
      return true;
    }
    return std::memcmp(last_ + 1 + last_length, pointer, kEntryPointerSize) < 0;
  }
  void Open(const std::uint8_t* key, std::size_t key_length, std::size_t size);
  void WriteLeaf(Leaf& leaf, std::uint32_t prev, std::uint32_t next,
                 const std::function<void(std::uint32_t, const std::uint8_t*)>& write);

  std::uint32_t table_page_;
  std::size_t leaf_capacity_;  // bytes of a leaf's entries at most
  std::deque<Leaf> waiting_;   // not yet written, in order; the last may be open
  Leaf* open_ = nullptr;       // the leaf entries go to, in waiting_
  std::vector<std::unique_ptr<std::uint8_t[]>> spare_;  // buffers of leaves written
  std::uint32_t last_written_ = 0;                      // page of the last leaf written
  bool first_leaf_waiting_ = true;                      // the first leaf has not been numbered
  std::vector<IndexChild> written_;                     // for the levels above
  std::vector<std::uint32_t> numbered_;
  const std::uint8_t* last_ = nullptr;  // the last entry added, in the newest leaf
  std::uint64_t entries_ = 0;
  std::uint32_t unique_keys_ = 0;
  std::vector<std::uint8_t> page_;
};

}  // namespace jet
