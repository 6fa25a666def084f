/*
 * Writes and reads data pages in a caller's buffer, which both classes point into without owning,
 * so it must outlive their use. The builder lowers low_ with each row while the slot table grows
 * towards it, and mirrors its counters into the header. The reader checks the slots once, on
 * construction, and its accessors rely on that.
 */
#include "jet/data_page.h"

#include <cstring>

#include "jet/error.h"

namespace jet {

using namespace format;

void DataPageBuilder::Reset(std::uint8_t* page, std::uint32_t owner) {
  page_ = page;
  std::memset(page_, 0, kPageSize);
  page_[kPageTypeOffset] = kPageData;
  page_[kPageMarkOffset] = kPageMark;
  Put32(page_ + kDataOwnerOffset, owner);
  row_count_ = 0;
  free_space_ = kEmptyDataPageFree;
  low_ = kPageSize;
  Put16(page_ + kDataFreeSpaceOffset, static_cast<std::uint16_t>(free_space_));
}

// Does not check the size: a row that fails Fits would wrap the unsigned low_ or free_space_, or
// run into the slots. A 100-byte row takes 102 bytes of free space, its slot included.
std::uint8_t* DataPageBuilder::AddRow(std::size_t row_size) {
  low_ -= row_size;
  Put16(page_ + kDataOffsetTable + kRowSlotSize * row_count_, static_cast<std::uint16_t>(low_));
  ++row_count_;
  free_space_ -= row_size + kRowSlotSize;
  Put16(page_ + kDataRowCountOffset, static_cast<std::uint16_t>(row_count_));
  Put16(page_ + kDataFreeSpaceOffset, static_cast<std::uint16_t>(free_space_));
  return page_ + low_;
}

void DataPageBuilder::AddRow(const Bytes& row) {
  if (!Fits(row.size())) throw Error("a row does not fit on its data page");
  std::uint8_t* at = AddRow(row.size());
  if (!row.empty()) std::memcpy(at, row.data(), row.size());
}

DataPageReader::DataPageReader(const std::uint8_t* page) : page_(page) {
  if (page_[kPageTypeOffset] != kPageData) throw Error("a page is not a data page");
  const std::size_t count = Get16(page_ + kDataRowCountOffset);
  // Checked before the slots are read, so that the loop below stays inside the page.
  if (count > kMaxRowsPerPage || kDataOffsetTable + kRowSlotSize * count > kPageSize) {
    throw Error("a data page has an impossible row count");
  }
  const std::size_t table_end = kDataOffsetTable + kRowSlotSize * count;
  slots_.resize(count);
  std::size_t end = kPageSize;  // a row ends where the previous slot's row begins
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t word = Get16(page_ + kDataOffsetTable + kRowSlotSize * i);
    const std::size_t offset = word & kRowOffsetMask;
    // An offset equal to end is allowed and makes an empty row. With end at 4000, an offset of
    // 3900 gives a size of 100 and becomes the next end.
    if (offset < table_end || offset > end) throw Error("a data page has a corrupt row offset");
    slots_[i] = DataRowSlot{offset, end - offset, (word & kRowDeletedFlag) != 0,
                            (word & kRowOverflowFlag) != 0};
    end = offset;
  }
}

std::size_t DataPageReader::ComputedFreeSpace() const {
  std::size_t used = 0;
  // Deleted and overflow slots count as used too.
  for (const DataRowSlot& s : slots_) used += s.size + kRowSlotSize;
  return kEmptyDataPageFree - used;
}

Bytes EncodeDataPage(std::uint32_t owner, const std::vector<Bytes>& rows) {
  Bytes page(kPageSize);
  DataPageBuilder builder(page.data(), owner);
  for (const Bytes& row : rows) builder.AddRow(row);
  return page;
}

}  // namespace jet
