// Lookups in a converted database (.mdb), opened for reading only: the index StartIPNum of
// IPTABLE leads from its root through the node pages to one leaf, and only the row found is
// read. The table is never scanned.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jet/bytes.h"
#include "jet/index_seek.h"
#include "jet/row.h"
#include "jet/table_definition.h"
#include "jet/usage_map.h"
#include "platform/files.h"
#include "tools/row_output/row_output.h"

namespace velmora {

class DatabaseLookup {
 public:
  // Whether the file's first bytes are those of a Jet database's first page.
  static bool LooksLikeDatabase(const std::string& head);

  // Opens the database at path for reading only and finds IPTABLE, its six columns and its
  // index on StartIPNum. Throws std::runtime_error (jet::Error included) with the cause if it
  // cannot be read, is not a Jet 4 database, or lacks any of them.
  explicit DatabaseLookup(const std::string& path);
  ~DatabaseLookup();

  // Writes the row whose StartIPNum is the greatest at or below address (of equal starts the
  // last in row order), as the table holds it. Returns false, writing nothing, when every
  // row starts above address. Throws jet::Error on a damaged index or row.
  bool Write(std::int64_t address, RowOutput& out);

 private:
  struct Columns {
    std::uint16_t start_num, start_text, end_num, end_text, country, local;
  };

  std::unique_ptr<platform::RandomAccessFile> file_;
  std::uint32_t pages_ = 0;
  jet::PageReadFunction read_;  // pages of file_, none beyond its end
  std::uint32_t tdef_page_ = 0;
  jet::TableDefinition table_;
  std::unique_ptr<jet::RowLayout> layout_;
  Columns columns_{};
  std::optional<jet::IndexSeek> seek_;
  jet::Bytes page_;
  jet::Bytes moved_;
};

}  // namespace velmora
