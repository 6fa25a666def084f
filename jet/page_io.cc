#include "jet/page_io.h"

#include <string>
#include "jet/data_page.h"

#include "jet/error.h"

namespace jet {

using namespace format;

// Failures of the file services reach callers as the engine's own failure.
void ReadPage(const velmora::platform::RandomAccessFile& file, std::uint32_t page,
              std::uint8_t* out) {
  try {
    // The page number is widened before the multiplication; in 32 bits, with pages of 4096 bytes,
    // page 1048576 would wrap round to offset 0. The caller's buffer must hold kPageSize bytes.
    file.ReadAt(static_cast<std::uint64_t>(page) * kPageSize, out, kPageSize);
  } catch (const velmora::platform::FileError& e) {
    throw Error(std::string("the database is damaged or unreadable: ") + e.what());
  }
}

void WritePages(velmora::platform::RandomAccessFile& file, std::uint32_t page,
                const std::uint8_t* data, std::size_t count) {
  try {
    file.WriteAt(static_cast<std::uint64_t>(page) * kPageSize, data, count * kPageSize);
  } catch (const velmora::platform::FileError& e) {
    throw Error(std::string("cannot write the database: ") + e.what());
  }
}

std::uint32_t PageCount(const velmora::platform::RandomAccessFile& file) {
  std::uint64_t size = 0;
  try {
    size = file.Size();
  } catch (const velmora::platform::FileError& e) {
    throw Error(std::string("cannot read the database: ") + e.what());
  }
  // An empty file passes this test and counts as 0 pages.
  if (size % kPageSize != 0) {
    throw Error("the database is damaged: its size is not a whole number of pages");
  }
  return static_cast<std::uint32_t>(size / kPageSize);
}

// The returned function keeps a reference to the file, so the file must outlive it.
PageReadFunction PageReaderOf(const velmora::platform::RandomAccessFile& file) {
  return [&file](std::uint32_t page, std::uint8_t* out) { ReadPage(file, page, out); };
}

LoadedDefinition LoadTableDefinition(const PageReadFunction& read, std::uint32_t tdef_page,
                                     std::uint32_t page_count) {
  LoadedDefinition out;
  Bytes buffer;
  Bytes page(kPageSize);
  std::uint32_t at = tdef_page;
  while (at != 0) {
    // The second test ends a chain that loops: without repeats it cannot have more pages than the
    // file. In a file of 10 pages, a page 7 that names itself is read ten times and then refused.
    if (at >= page_count || out.pages.size() >= page_count) {
      throw Error("the database is damaged: a table definition points outside the file");
    }
    read(at, page.data());
    if (page[kPageTypeOffset] != kPageTableDef) {
      throw Error("the database is damaged: a table definition page has the wrong type");
    }
    out.pages.push_back(at);
    // The first page keeps its header, which the decoder needs; continuation pages lose theirs, so
    // the definition's bytes run on without a gap.
    const auto from = buffer.empty() ? page.begin() : page.begin() + kTdefPageHeaderSize;
    buffer.insert(buffer.end(), from, page.end());
    at = Get32(page.data() + kTdefNextPageOffset);
  }
  out.definition = TableDefinition::DecodeFrom(buffer.data(), buffer.size());
  return out;
}

LoadedUsageMap LoadUsageMap(const PageReadFunction& read, const RowPointer& where,
                            std::uint32_t page_count) {
  if (where.page == 0 || where.page >= page_count) {
    throw Error("the database is damaged: a usage map points outside the file");
  }
  Bytes page(kPageSize);
  read(where.page, page.data());
  const DataPageReader reader(page.data());
  // The row number is compared with the count first, so that Slot is not asked for an entry beyond
  // the page's rows.
  if (where.row >= reader.RowCount() || reader.Slot(where.row).deleted) {
    throw Error("the database is damaged: a usage map names a missing row");
  }
  LoadedUsageMap out;
  out.page = where.page;
  out.row_offset = reader.Slot(where.row).offset;
  out.row_size = reader.Slot(where.row).size;
  out.map = UsageMap::DecodeFrom(reader.RowData(where.row), out.row_size);
  return out;
}

}  // namespace jet
