/*
 * Turns usage maps into page sets, recording in one bit per file page which pages the maps
 * themselves occupy.
 */
#include "jet/check_context.h"

#include "jet/page_io.h"

namespace jet {

std::string RowPlace::Describe() const {
  return "row " + std::to_string(slot) + " on " + check::PageName(page);
}

namespace check {

std::string PageName(std::uint32_t page) { return "page " + std::to_string(page); }

Context::Context(Reader& reader, CheckReport& report)
    : reader_(reader), report_(report), in_use_(reader.Pages(), false) {}

PageSet Context::MapPages(const RowPointer& where, const std::string& what) {
  const LoadedUsageMap map = LoadUsageMap(Read(), where, Pages());
  MarkInUse(map.page);
  for (std::uint32_t p : map.map.bitmap_pages) {
    // Zero stands for no bitmap page, so page 0 is not marked.
    if (p == 0) continue;
    if (p >= Pages()) {
      Problem(what + " points to " + PageName(p) + " beyond the end of the file");
      // Leaves before the bitmap pages are read below; those already passed stay marked.
      return PageSet();
    }
    MarkInUse(p);
  }
  return map.map.Pages(Read());
}

}  // namespace check
}  // namespace jet
