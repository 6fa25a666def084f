/*
 * Turns sorted index entries into linked leaf pages while the entries are still arriving. Add, in
 * the header, fills the open leaf and calls Open when it needs a new one. A page stores its
 * neighbours' numbers, so Number first numbers the waiting leaves, then writes those whose next
 * leaf has a number. Finish writes the rest and returns the leaves in the form BuildNodeLevels
 * takes.
 */
#include "jet/leaf_stream.h"

#include "jet/error.h"
#include "jet/index_packing.h"

namespace jet {

using format::kPageSize;
using index_packing::PrefixFor;
using index_page::kEntryAreaSize;

// The buffer can outgrow the page: a 9-byte key that is wholly shared costs the page 4 bytes an
// entry, but the buffer 1 + 9 + 4 = 14.
LeafStream::LeafStream(std::size_t key_size, std::uint32_t table_page)
    : table_page_(table_page),
      // Entries stored with their whole prefix shared take the pointer alone.
      leaf_capacity_((kEntryAreaSize / kEntryPointerSize + 1) * (1 + key_size + kEntryPointerSize)),
      page_(kPageSize) {
  // Open copies a key into first_key, which has room for kMaxKeySize bytes. Add checks no lengths,
  // so its keys must stay within key_size.
  if (key_size > kMaxKeySize) throw Error("index: the keys are too long");
}

// Sets plain and shared for the entry about to come; used and count stay 0 until Add stores it.
void LeafStream::Open(const std::uint8_t* key, std::size_t key_length, std::size_t size) {
  Leaf leaf;
  if (spare_.empty()) {
    leaf.entries = std::make_unique_for_overwrite<std::uint8_t[]>(leaf_capacity_);
  } else {
    leaf.entries = std::move(spare_.back());
    spare_.pop_back();
  }
  CopyFewBytes(leaf.first_key.data(), key, key_length);
  leaf.plain = size;
  leaf.shared = key_length;
  waiting_.push_back(std::move(leaf));
  open_ = &waiting_.back();
}

void LeafStream::WriteLeaf(Leaf& leaf, std::uint32_t prev, std::uint32_t next,
                           const std::function<void(std::uint32_t, const std::uint8_t*)>& write) {
  IndexPageHeader header;
  header.table_page = table_page_;
  header.prev_page = prev;
  header.next_page = next;
  IndexPageWriter writer(page_.data(), header, PrefixFor(leaf.plain, leaf.shared));
  IndexChild child;
  child.page = leaf.page;
  const std::uint8_t* entries = leaf.entries.get();
  const std::uint8_t* last = nullptr;
  // Leaves last at the final entry, which child needs; an empty leaf has no buffer and skips the
  // loop.
  for (std::size_t at = 0; at < leaf.used;) {
    const std::size_t length = entries[at];
    last = entries + at;
    writer.AddEntry(last + 1, length + kEntryPointerSize, length);
    at += 1 + length + kEntryPointerSize;
  }
  writer.Finish();
  write(leaf.page, page_.data());
  if (last != nullptr) {
    child.last_key.assign(last + 1, last + 1 + last[0]);
    std::memcpy(child.last_pointer.data(), last + 1 + last[0], kEntryPointerSize);
  }
  last_written_ = leaf.page;
  written_.push_back(std::move(child));
  if (leaf.entries) spare_.push_back(std::move(leaf.entries));
}

void LeafStream::Number(const std::function<std::uint32_t()>& number,
                        const std::function<void(std::uint32_t, const std::uint8_t*)>& write) {
  // An open leaf after the first is numbered too, so that the one before it can link to it.
  for (Leaf& leaf : waiting_) {
    if (leaf.page != 0) continue;
    if (first_leaf_waiting_ && !leaf.complete) return;  // a lone first leaf may be the root
    leaf.page = number();
    first_leaf_waiting_ = false;
    numbered_.push_back(leaf.page);
  }
  // With leaves 7 and 8 waiting, 7 is written with next 8 and 8 stays. The newest leaf must stay:
  // last_, which Add compares with, points into its buffer.
  while (waiting_.size() >= 2 && waiting_[0].complete && waiting_[1].page != 0) {
    WriteLeaf(waiting_[0], last_written_, waiting_[1].page, write);
    waiting_.pop_front();  // open_ points at a later leaf, which stays where it is
  }
}

std::vector<IndexChild> LeafStream::Finish(
    std::uint32_t root_page, const std::function<std::uint32_t()>& number,
    const std::function<void(std::uint32_t, const std::uint8_t*)>& write, BuiltIndex& built) {
  built.unique_keys = unique_keys_;
  // Counts the leaves; BuildNodeLevels adds one for each level above.
  built.levels = 1;
  if (waiting_.empty() && written_.empty()) {  // no entries: an empty root leaf
    Leaf empty;
    empty.page = root_page;
    WriteLeaf(empty, 0, 0, write);
    built.pages.push_back(root_page);
    return {};
  }
  open_ = nullptr;
  if (written_.empty() && waiting_.size() == 1 && waiting_[0].page == 0) {
    waiting_[0].page = root_page;
    WriteLeaf(waiting_[0], 0, 0, write);
    waiting_.clear();
    built.pages.push_back(root_page);
    return {};
  }
  if (!waiting_.empty()) {
    waiting_.back().complete = true;
    first_leaf_waiting_ = false;
    // Writes all but the last leaf, which then closes the chain with next 0.
    Number(number, write);
    WriteLeaf(waiting_.back(), last_written_, 0, write);
    waiting_.clear();
  }
  built.pages.insert(built.pages.end(), numbered_.begin(), numbered_.end());
  return std::move(written_);
}

}  // namespace jet
