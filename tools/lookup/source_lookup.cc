#include "tools/lookup/source_lookup.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

#include "source/address_value.h"
#include "source/read_failure.h"
#include "source/source_reader.h"
#include "target/range_table.h"

namespace velmora {
namespace {

constexpr std::size_t kFirstIndexAt = 0;  // header: offset of the first index entry
constexpr std::size_t kLastIndexAt = 4;   // header: offset of the last index entry

std::uint32_t Compose4(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
         static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

}  // namespace

bool SourceLookup::LooksLikeSource(const std::string& head, std::uint64_t file_size) {
  if (head.size() < static_cast<std::size_t>(kHeaderSize)) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.data());
  const std::uint64_t first = Compose4(bytes + kFirstIndexAt);
  const std::uint64_t last = Compose4(bytes + kLastIndexAt);
  return first >= static_cast<std::uint64_t>(kHeaderSize) && first <= last &&
         (last - first) % kIndexEntrySize == 0 && last + kIndexEntrySize <= file_size;
}

SourceLookup::SourceLookup(const std::string& path)
    : SourceLookup([&] {
        ReadingState opened;
        OpenSource(opened, path);
        return opened;
      }()) {}

SourceLookup::SourceLookup(ReadingState&& opened) : state_(std::move(opened)) {
  const std::int64_t first = state_.FirstIndexOffset.Whole();
  const std::int64_t last = state_.LastIndexOffset.Whole();
  const Stream& stream = *state_.SourceStream;
  if (first > last || last + kIndexEntrySize > stream.Size()) {
    throw std::runtime_error("the source's index (entries from offset " + std::to_string(first) +
                             " to " + std::to_string(last) + ") holds no range within the file");
  }
  first_entry_ = first;
  const std::size_t count = static_cast<std::size_t>((last - first) / kIndexEntrySize) + 1;
  starts_.resize(count);
  const std::uint8_t* index = stream.Data() + first;
  for (std::size_t i = 0; i < count; ++i) starts_[i] = Compose4(index + i * kIndexEntrySize);
  // Pages lost from a file that shrank read as zeros: such starts are not the file's.
  stream.RequireIntact();
  if (!std::is_sorted(starts_.begin(), starts_.end())) {
    by_start_.resize(count);
    std::iota(by_start_.begin(), by_start_.end(), 0u);
    std::stable_sort(by_start_.begin(), by_start_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return starts_[a] < starts_[b]; });
  }
}

bool SourceLookup::Write(std::int64_t address, RowOutput& out) {
  std::size_t entry = 0;
  if (by_start_.empty()) {
    const auto above = std::upper_bound(starts_.begin(), starts_.end(), address);
    if (above == starts_.begin()) return false;
    entry = static_cast<std::size_t>(above - starts_.begin()) - 1;
  } else {
    const auto above =
        std::upper_bound(by_start_.begin(), by_start_.end(), address,
                         [&](std::int64_t a, std::uint32_t e) { return a < starts_[e]; });
    if (above == by_start_.begin()) return false;
    entry = *(above - 1);
  }
  const std::int64_t offset = first_entry_ + static_cast<std::int64_t>(entry) * kIndexEntrySize;
  try {
    DecodeRange(state_, AddressValue::FromWhole(offset));
  } catch (const ReadFailure& failure) {
    throw std::runtime_error("index entry at offset " + std::to_string(offset) + ": " +
                             failure.what());
  }
  const bool last = entry + 1 == starts_.size();
  out.Range(starts_[entry],
            last ? range_table::kLastRowEnd
                 : range_table::EndBefore(AddressValue::FromWhole(starts_[entry + 1])),
            state_.CountryText, state_.LocalText);
  return true;
}

}  // namespace velmora
