// Data pages (type 0x01): a 14-byte header, an offset table growing from the front and rows
// packed from the end of the page downwards. The same page form holds table rows and
// usage-map rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jet/bytes.h"
#include "jet/format.h"

namespace jet {

// Fills one page in place. The header is kept current after every row, so the page is
// complete at any moment.
class DataPageBuilder {
 public:
  // Starts an empty data page owned by the table whose TDEF is on page owner.
  DataPageBuilder(std::uint8_t* page, std::uint32_t owner) { Reset(page, owner); }
  void Reset(std::uint8_t* page, std::uint32_t owner);
  // Continues on a copy of the page made elsewhere.
  void Rebind(std::uint8_t* page) { page_ = page; }

  // Whether a row of row_size bytes (and its offset slot) still fits.
  bool Fits(std::size_t row_size) const {
    return row_count_ < format::kMaxRowsPerPage && row_size + format::kRowSlotSize <= free_space_;
  }
  // Reserves the next row of row_size bytes and returns where to write it. Check Fits first.
  std::uint8_t* AddRow(std::size_t row_size);
  // Adds a row made elsewhere; fails if it does not fit.
  void AddRow(const Bytes& row);

 private:
  std::uint8_t* page_ = nullptr;
  std::size_t row_count_ = 0;
  std::size_t free_space_ = 0;
  std::size_t low_ = format::kPageSize;  // start of the lowest row
};

// One slot of a data page as a reader sees it.
struct DataRowSlot {
  std::size_t offset = 0;  // from the page start
  std::size_t size = 0;
  bool deleted = false;
  bool overflow = false;  // the row holds a row pointer to where the row lives
};

// Reads a data page. Fails clearly if the page is not a data page or its slots are corrupt.
class DataPageReader {
 public:
  explicit DataPageReader(const std::uint8_t* page);

  std::uint32_t Owner() const { return Get32(page_ + format::kDataOwnerOffset); }
  std::size_t StoredFreeSpace() const { return Get16(page_ + format::kDataFreeSpaceOffset); }
  // Free space as the rows on the page make it: 4082 - Σ row sizes - 2 × slots.
  std::size_t ComputedFreeSpace() const;
  std::size_t RowCount() const { return slots_.size(); }
  const DataRowSlot& Slot(std::size_t i) const { return slots_[i]; }
  const std::uint8_t* RowData(std::size_t i) const { return page_ + slots_[i].offset; }

 private:
  const std::uint8_t* page_;
  std::vector<DataRowSlot> slots_;
};

// A whole data page from its rows, slot 0 first. Fails if they do not fit.
Bytes EncodeDataPage(std::uint32_t owner, const std::vector<Bytes>& rows);

}  // namespace jet
