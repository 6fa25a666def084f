/*
 * Words pages and rows for the findings, and guards page reads and usage maps against page numbers
 * beyond the end of the file.
 */
#include "jet/check_context.h"

#include "jet/error.h"
#include "jet/page_io.h"

namespace jet {

std::string RowPlace::Describe() const {
  return "row " + std::to_string(slot) + " on " + check::PageName(page);
}

namespace check {

std::string PageName(std::uint32_t page) { return "page " + std::to_string(page); }

Context::Context(const PageReadFunction& read_file, std::uint32_t pages, CheckReport& report)
    : pages_(pages), report_(report) {
  // Captures by value, so the caller's function object need not outlive the Context.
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
    // Tested before Pages reads the bitmap pages, so a bad pointer becomes a finding and an empty
    // set, not an Error that ends the table's check.
    if (p >= pages_) {
      Problem(what + " points to " + PageName(p) + " beyond the end of the file");
      return PageSet();
    }
    MarkInUse(p);
  }
  return map.map.Pages(read_);
}

}  // namespace check
}  // namespace jet
