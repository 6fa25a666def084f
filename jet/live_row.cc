/*
 * Finds a row's stored bytes, following at most one row pointer and checking each step of it
 * before use. For a moved row the result points into moved, so the caller must keep that buffer
 * unchanged while using it.
 */
#include "jet/live_row.h"

#include "jet/error.h"
#include "jet/format.h"
#include "jet/row_pointer.h"

namespace jet {

using namespace format;

RowBytes LiveRowBytes(const PageReadFunction& read, std::uint32_t pages, std::uint32_t owner,
                      const DataPageReader& reader, std::size_t slot, Bytes& moved) {
  const DataRowSlot& s = reader.Slot(slot);
  if (!s.overflow) return RowBytes{reader.RowData(slot), s.size};
  if (s.size < kRowPointerSize) throw Error("a moved row's pointer is truncated");
  const RowPointer to = RowPointer::DecodeFrom(reader.RowData(slot));
  // Tested before the read, so that a damaged pointer is reported here and not as a failed read.
  if (to.page == 0 || to.page >= pages) throw Error("a moved row points outside the file");
  moved.resize(kPageSize);
  read(to.page, moved.data());
  if (moved[kPageTypeOffset] != kPageData || Get32(moved.data() + kDataOwnerOffset) != owner) {
    throw Error("a moved row points to a page that is not a data page of its table");
  }
  const DataPageReader target(moved.data());
  // The moved row keeps the deleted flag, so that scans pass over it; it never moves on.
  if (to.row >= target.RowCount() || target.Slot(to.row).overflow) {
    throw Error("a moved row points to a slot that holds no row");
  }
  return RowBytes{target.RowData(to.row), target.Slot(to.row).size};
}

}  // namespace jet
