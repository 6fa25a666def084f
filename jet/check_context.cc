#include "jet/check_context.h"

#include "jet/error.h"
#include "jet/format.h"
#include "jet/page_io.h"

namespace jet {

std::string RowPlace::Describe() const {
  return "row " + std::to_string(slot) + " on " + check::PageName(page);
}

namespace check {

using namespace format;

std::string PageName(std::uint32_t page) { return "page " + std::to_string(page); }

Context::Context(const PageReadFunction& read_file, std::uint32_t pages, CheckReport& report)
    : pages_(pages), report_(report) {
  read_ = [read_file, pages](std::uint32_t page, std::uint8_t* out) {
    if (page >= pages) {
      throw Error("a pointer names " + PageName(page) + ", beyond the end of the file");
    }
    read_file(page, out);
  };
}

PageSet Context::MapPages(const RowPointer& where, const std::string& what) {
  const LoadedUsageMap map = LoadUsageMap(read_, where, pages_);
  MarkInUse(map.page);
  for (std::uint32_t p : map.map.bitmap_pages) {
    if (p == 0) continue;
    if (p >= pages_) {
      Problem(what + " points to " + PageName(p) + " beyond the end of the file");
      return PageSet();
    }
    MarkInUse(p);
  }
  return map.map.Pages(read_);
}

RowBytes LiveRowBytes(const PageReadFunction& read, std::uint32_t pages, std::uint32_t owner,
                      const DataPageReader& reader, std::size_t slot, Bytes& moved) {
  const DataRowSlot& s = reader.Slot(slot);
  if (!s.overflow) return RowBytes{reader.RowData(slot), s.size};
  if (s.size < kRowPointerSize) throw Error("a moved row's pointer is truncated");
  const RowPointer to = RowPointer::DecodeFrom(reader.RowData(slot));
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

RowBytes LiveRowBytes(const PageReadFunction& read, std::uint32_t pages, std::uint32_t owner,
                      const RowPlace& place, Bytes& page, Bytes& moved) {
  page.resize(kPageSize);
  read(place.page, page.data());
  const DataPageReader reader(page.data());
  if (place.slot >= reader.RowCount()) throw Error("a row is missing from its page");
  return LiveRowBytes(read, pages, owner, reader, place.slot, moved);
}

}  // namespace check
}  // namespace jet
