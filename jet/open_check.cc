#include "jet/open_check.h"

#include <string>

#include "jet/bytes.h"
#include "jet/definition_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/page_io.h"

namespace jet {

using namespace format;

std::uint32_t CheckOpenable(const velmora::platform::RandomAccessFile& file) {
  if (file.Size() < kPageSize) throw Error("the file is not a Jet database: it is too short");
  const std::uint32_t pages = PageCount(file);
  Bytes page(kPageSize);
  ReadPage(file, kDefinitionPage, page.data());
  const DefinitionPage header = DefinitionPage::DecodeFrom(page.data());
  if (header.database_key != 0)
    throw Error("the database is encrypted; encryption is not supported");
  if (!header.password.empty()) throw Error("the database has a password; it cannot be opened");
  if (pages <= kCatalogTdefPage) throw Error("the database is damaged: it has no catalog");
  return pages;
}

}  // namespace jet
