/*
 * Fills a copy of the database with new pages, taking the numbers of data, index and map pages
 * from one counter, next_page_. Append encodes rows into the table's open page; finished pages
 * gather in queue_, a run of consecutive numbers that goes to temp_ in one write when it is full
 * or the next number does not follow on. Finish closes the open pages, commits the indexes, writes
 * owned maps and row counts, and leaves the global map to the end, because the earlier steps may
 * still allocate pages. Once finished_ is set, Append and Finish refuse to run.
 */
#include "jet/transaction.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "jet/error.h"
#include "jet/format.h"
#include "jet/page_io.h"
#include "jet/table_definition.h"
#include "jet/transaction_flush.h"

namespace jet {
namespace {

using namespace format;
namespace platform = velmora::platform;

constexpr std::size_t kQueuePages = 256;       // 1 MiB per write
constexpr std::size_t kCopyPages = 256;        // 1 MiB per read while copying
constexpr std::size_t kInlineBitmapRound = 4;  // Jet grows inline maps in whole words
constexpr char kPageLimitVariable[] = "VELMORA_JET_PAGE_LIMIT";
// Written pages are flushed to the disk in steps this large, so that the commit's sync finds
// most of the copy on disk already instead of writing all of it then.
constexpr std::size_t kFlushStepPages = 1024;  // 4 MiB

std::atomic<std::uint32_t> test_page_limit{0};

[[noreturn]] void DatabaseFull() {
  throw Error("database is full: the file would grow past its 2 GB limit");
}

// RoundUp(125, 4) is 128 / 4 * 4 = 128 in whole division; a multiple such as 128 stays as it is.
// to must not be 0.
std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

std::uint32_t PageLimit() {
  if (const std::uint32_t limit = test_page_limit.load(); limit != 0) return limit;
  if (const char* text = std::getenv(kPageLimitVariable)) {
    // Text that is no number parses to 0 and is ignored, as is a value of kMaxPages or more, so
    // the variable can only lower the limit.
    const unsigned long value = std::strtoul(text, nullptr, 10);
    if (value > 0 && value < kMaxPages) return static_cast<std::uint32_t>(value);
  }
  return kMaxPages;
}

void SetPageLimitForTesting(std::uint32_t pages) { test_page_limit.store(pages); }

Transaction::Transaction(const platform::RandomAccessFile& database, std::string temp_path)
    : temp_path_(std::move(temp_path)), limit_(PageLimit()) {
  original_pages_ = PageCount(database);
  next_page_ = original_pages_;
  // Created outside the try: if this throws, Discard does not run, and a file already at the path
  // is left alone.
  temp_ = std::make_unique<platform::RandomAccessFile>(
      temp_path_, platform::RandomAccessFile::Mode::kCreateNew);
  try {
    // Locked, as the database is, so that a sweep for stale copies never takes a live one.
    temp_->TryLock();
    // The copy of the original is flushed as it is made, as every page the transaction writes.
    flush_ = std::make_unique<FlushAhead>(*temp_);
    Bytes chunk(kCopyPages * kPageSize);
    // 600 pages are copied as 256, 256 and 88.
    for (std::uint32_t at = 0; at < original_pages_;) {
      const auto n =
          static_cast<std::uint32_t>(std::min<std::size_t>(kCopyPages, original_pages_ - at));
      database.ReadAt(static_cast<std::uint64_t>(at) * kPageSize, chunk.data(), n * kPageSize);
      WritePages(*temp_, at, chunk.data(), n);
      Wrote(n);
      at += n;
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so the copy has to be removed here.
    Discard();
    throw;
  }
  // Allocated after the copying, when chunk is already freed, so the two large buffers never exist
  // together.
  queue_.resize(kQueuePages * kPageSize);
  append_io_.reserve = [this] { return ReservePage(); };
  append_io_.write = [this](std::uint32_t page, const std::uint8_t* bytes) {
    WriteReserved(page, bytes);
  };
}

Transaction::~Transaction() {
  if (!finished_) Discard();
}

// Each step has its own try, so a failed close does not keep the file from being removed.
// finished_ is not consulted: called after Finish, this removes the finished copy if it is still
// at temp_path_.
void Transaction::Discard() noexcept {
  finished_ = true;
  flush_.reset();  // before the file it flushes is closed
  try {
    if (temp_ && temp_->IsOpen()) temp_->Close();
  } catch (...) {
  }
  try {
    platform::RemoveFile(temp_path_);
  } catch (...) {
  }
}

// Loading the indexes comes before any change to tables_, so a failure there adds no half-made
// state. States are held by pointer, which keeps last_table_ valid as the vector grows.
Transaction::TableState& Transaction::FindState(std::uint32_t tdef_page) {
  for (auto& t : tables_) {
    if (t->tdef_page == tdef_page) return *(last_table_ = t.get());
  }
  std::unique_ptr<TableIndexes> indexes =
      TableIndexes::Load(PageReaderOf(*temp_), tdef_page, original_pages_);
  // Only a lone table builds its pages in the queue; the others get their own buffers.
  for (auto& t : tables_) {
    // The open page sits in the slot just past the counted pages, which the next queued page would
    // overwrite. Its bytes move to the table's own buffer and the builder follows them.
    if (t->open && t->in_queue) {
      std::memcpy(t->page.data(), queue_.data() + queue_pages_ * kPageSize, kPageSize);
      t->builder.Rebind(t->page.data());
      t->in_queue = false;
    }
  }
  tables_.push_back(std::make_unique<TableState>(tdef_page, Bytes(kPageSize)));
  tables_.back()->indexes = std::move(indexes);
  last_table_ = tables_.back().get();
  return *last_table_;
}

void Transaction::Append(std::uint32_t tdef_page, const RowBuilder& row) {
  if (finished_) throw Error("the transaction has ended");
  const std::size_t size = row.Size();
  if (size > kMaxRowSize) throw Error("the row is longer than a row may be");
  TableState& table = StateFor(tdef_page);
  if (!table.open || !table.builder.Fits(size)) {
    // Room for this page, for the index pages (the new page's rows counted) and for the map
    // pages the commit will add: one map per table and per index, and the global map.
    std::uint64_t index_pages = 0;
    std::size_t maps = 1;
    for (const auto& t : tables_) {
      if (!t->indexes) {
        ++maps;
        continue;
      }
      maps += 1 + t->indexes->Count();
      // The limit is tested only when a page starts, so this table is charged for as many rows as
      // the new page could hold.
      index_pages += t->indexes->PagesToAdd(t->rows + (t.get() == &table ? kMaxRowsPerPage : 0));
    }
    const std::uint64_t end = std::uint64_t{next_page_} + 1 + index_pages;
    if (end > limit_) DatabaseFull();
    // A table with two indexes gives maps = 1 + 1 + 2 = 4. With end at 40,000, a map over 40,064
    // pages needs two bitmap pages of 32,736 bits, so 8 pages must still fit under the limit.
    if (end + maps * ReferenceSlotsFor(static_cast<std::uint32_t>(end + 64)) > limit_)
      DatabaseFull();
    // Comes after the checks: when they fail, the old page is still open and can take a shorter
    // row.
    if (table.open) FinishPage(table);
    StartPage(table);
  }
  std::uint8_t* at = table.builder.AddRow(size);
  row.EncodeTo(at);
  if (table.indexes) {
    table.indexes->Add(at, size, table.page_number, static_cast<std::uint8_t>(table.page_rows));
  }
  ++table.page_rows;
  ++table.rows;
}

// BetweenPages has to run before the page number is taken, since it may reserve pages and advance
// next_page_. No page is being built in the queue at that point, as ReservePage requires.
void Transaction::StartPage(TableState& table) {
  // Leaves of the table's indexes take the pages before it.
  if (table.indexes) table.indexes->BetweenPages(append_io_);
  table.page_number = next_page_++;
  table.in_queue = tables_.size() == 1;
  if (table.in_queue) {
    if (queue_pages_ > 0 && table.page_number != queue_first_ + queue_pages_) FlushQueue();
    if (queue_pages_ == 0) queue_first_ = table.page_number;
    table.builder.Reset(queue_.data() + queue_pages_ * kPageSize, table.tdef_page);
  } else {
    table.builder.Reset(table.page.data(), table.tdef_page);
  }
  table.new_pages.Add(table.page_number);
  table.page_rows = 0;
  table.open = true;
}

void Transaction::FinishPage(TableState& table) {
  table.open = false;
  if (table.in_queue) {
    table.in_queue = false;
    // The page was built in place, so counting it is enough. Flushing at kQueuePages keeps
    // queue_pages_ below that, so there is room for one more page.
    if (++queue_pages_ == kQueuePages) FlushQueue();
    return;
  }
  QueuePage(table.page_number, table.page.data());
}

// With several tables, pages can finish out of order. If page 101 is queued and page 100 comes
// next, 102 was expected, so 101 is written first and a new run starts at 100.
void Transaction::QueuePage(std::uint32_t number, const std::uint8_t* page) {
  if (queue_pages_ > 0 && number != queue_first_ + queue_pages_) FlushQueue();
  if (queue_pages_ == 0) queue_first_ = number;
  std::memcpy(queue_.data() + queue_pages_ * kPageSize, page, kPageSize);
  if (++queue_pages_ == kQueuePages) FlushQueue();
}

std::uint32_t Transaction::ReservePage() {
  if (next_page_ >= limit_) DatabaseFull();
  const std::uint32_t number = next_page_++;
  if (queue_pages_ > 0 && number != queue_first_ + queue_pages_) FlushQueue();
  if (queue_pages_ == 0) queue_first_ = number;
  // The slot may still hold a page from an earlier run, and the queue can be written before
  // WriteReserved supplies the real bytes.
  std::memset(queue_.data() + queue_pages_ * kPageSize, 0, kPageSize);
  if (++queue_pages_ == kQueuePages) FlushQueue();
  return number;
}

void Transaction::WriteReserved(std::uint32_t number, const std::uint8_t* page) {
  // With queue_first_ 500 and 10 pages queued, page 507 is replaced in slot 7, while 495 has
  // already been written and is overwritten in the file. Testing number >= queue_first_ first
  // keeps the unsigned subtraction from wrapping.
  if (queue_pages_ > 0 && number >= queue_first_ && number - queue_first_ < queue_pages_) {
    std::memcpy(queue_.data() + (number - queue_first_) * kPageSize, page, kPageSize);
    return;
  }
  WritePages(*temp_, number, page, 1);
}

void Transaction::FlushQueue() {
  if (queue_pages_ == 0) return;
  WritePages(*temp_, queue_first_, queue_.data(), queue_pages_);
  Wrote(queue_pages_);
  queue_pages_ = 0;
}

void Transaction::Wrote(std::size_t count) {
  unflushed_pages_ += count;
  if (unflushed_pages_ < kFlushStepPages) return;
  if (flush_) flush_->Request();
  unflushed_pages_ = 0;
}

// Only takes the number. Unlike ReservePage it queues nothing, so the caller has to write the
// page.
std::uint32_t Transaction::AllocateMapPage() {
  if (next_page_ >= limit_) DatabaseFull();
  return next_page_++;
}

void Transaction::Finish() {
  if (finished_) throw Error("the transaction has ended");
  for (auto& t : tables_) {
    if (t->open) FinishPage(*t);
  }
  // PageReaderOf reads the file, not the queue, so the index commit would otherwise miss the last
  // data pages.
  FlushQueue();
  IndexCommitIo io;
  io.read = PageReaderOf(*temp_);
  io.allocate = [this] { return AllocateMapPage(); };
  io.write = [this](std::uint32_t page, const std::uint8_t* bytes) {
    // Pages added by the transaction need no entry, because the global map counts them as used
    // anyway.
    if (page < original_pages_) rewritten_.Add(page);
    QueuePage(page, bytes);
  };
  io.flush = [this] { FlushQueue(); };
  io.write_map = [this](const RowPointer& where, const PageSet& pages) { WriteMap(where, pages); };
  io.release = [this](std::uint32_t page) { released_.Add(page); };
  for (auto& t : tables_) {
    if (t->rows > 0 && t->indexes) t->indexes->Commit(io, original_pages_, t->new_pages);
  }
  for (auto& t : tables_) {
    if (t->rows == 0) continue;
    WriteOwnedMap(*t);
    WriteRowCount(*t);
  }
  WriteGlobalMap();
  // Reports a failed background flush before the copy can count as durable. The reset then ends
  // the thread, which must not use the file once it is closed.
  if (flush_) flush_->Finish();
  flush_.reset();
  temp_->Sync();
  temp_->Close();
  // Set last, so that an exception in any step above leaves the destructor to discard the copy.
  finished_ = true;
}

void Transaction::WriteOwnedMap(const TableState& table) {
  const PageReadFunction read = PageReaderOf(*temp_);
  const LoadedDefinition def = LoadTableDefinition(read, table.tdef_page, next_page_);
  const LoadedUsageMap owned = LoadUsageMap(read, def.definition.owned_map, next_page_);
  PageSet pages = owned.map.Pages(read);
  for (std::uint32_t p : table.new_pages.Pages()) pages.Add(p);
  WriteMap(def.definition.owned_map, pages);
}

void Transaction::WriteMap(const RowPointer& where, const PageSet& pages) {
  const PageReadFunction read = PageReaderOf(*temp_);
  const LoadedUsageMap owned = LoadUsageMap(read, where, next_page_);

  UsageMap out;
  // A row shorter than the bitmap's offset gives 0 instead of wrapping around.
  const std::size_t inline_bytes =
      owned.row_size > kInlineBitmapOffset ? owned.row_size - kInlineBitmapOffset : 0;
  Bytes bitmap_page(kPageSize);
  if (owned.map.type == kMapInline &&
      UsageMap::InlineCovers(owned.map.start_page, inline_bytes, pages)) {
    out = UsageMap::Inline(owned.map.start_page, inline_bytes, pages);
  } else {
    out.type = kMapReference;
    if (owned.map.type == kMapReference) out.bitmap_pages = owned.map.bitmap_pages;
    // The row keeps its size here, so the pointers must fit in it. A highest page of 69,999 gives
    // End() 70,000 and needs three slots, as two cover only 65,472 pages.
    const std::size_t slots = ReferenceSlotsFor(pages.End());
    if (kReferencePagesOffset + 4 * slots > owned.row_size) DatabaseFull();
    if (out.bitmap_pages.size() < slots) out.bitmap_pages.resize(slots, 0);
    for (std::size_t k = 0; k < out.bitmap_pages.size(); ++k) {
      if (out.bitmap_pages[k] == 0) {
        // Absent pages past the needed slots stay absent, while existing ones are still rewritten
        // to match the set.
        if (k >= slots) continue;
        out.bitmap_pages[k] = AllocateMapPage();
      }
      EncodeBitmapPage(pages, k, bitmap_page.data());
      WritePages(*temp_, out.bitmap_pages[k], bitmap_page.data(), 1);
    }
  }
  Bytes map_page(kPageSize);
  // Other rows may share this page, so it is read whole and only the map's row is replaced.
  read(owned.page, map_page.data());
  out.EncodeTo(map_page.data() + owned.row_offset, owned.row_size);
  WritePages(*temp_, owned.page, map_page.data(), 1);
}

void Transaction::WriteRowCount(const TableState& table) {
  Bytes page(kPageSize);
  ReadPage(*temp_, table.tdef_page, page.data());
  // The sum is made in 64 bits so that it can be checked before narrowing: 4,294,967,290 + 10 is
  // refused instead of wrapping to 4.
  const std::uint64_t rows = Get32(page.data() + kTdefRowCountOffset) + table.rows;
  if (rows > 0xFFFFFFFFu) throw Error("the table would hold too many rows");
  Put32(page.data() + kTdefRowCountOffset, static_cast<std::uint32_t>(rows));
  WritePages(*temp_, table.tdef_page, page.data(), 1);
}

void Transaction::WriteGlobalMap() {
  const PageReadFunction read = PageReaderOf(*temp_);
  const LoadedUsageMap global = LoadUsageMap(read, RowPointer{kGlobalMapPage, 0}, next_page_);
  const PageSet free_pages = FreePagesKept(global, read);
  Bytes page(kPageSize);
  read(kGlobalMapPage, page.data());
  // A false return leaves page untouched, so the reference form starts from the same bytes.
  if (!WriteInlineGlobalMap(global, free_pages, page)) {
    WriteReferenceGlobalMap(global, free_pages, page);
  }
}

PageSet Transaction::FreePagesKept(const LoadedUsageMap& global,
                                   const PageReadFunction& read) const {
  // Pages of the original file that the map calls free stay free, but for those the commit
  // wrote (an index's pages, which another writer may have left marked free); every page added
  // is used.
  PageSet free_pages = released_;
  // Marks at or past original_pages_ are dropped, because pages added since may now lie there.
  for (std::uint32_t p : global.map.Pages(read).Pages()) {
    if (p < original_pages_ && !rewritten_.Contains(p)) free_pages.Add(p);
  }
  return free_pages;
}

bool Transaction::WriteInlineGlobalMap(const LoadedUsageMap& global, const PageSet& free_pages,
                                       Bytes& page) {
  // Inline while page 1 has room for the bitmap, as Jet grows it.
  std::size_t others = 0;
  {
    const DataPageReader reader(page.data());
    // Starts at 1 because row 0 is the map itself, whose new size is counted separately.
    for (std::size_t i = 1; i < reader.RowCount(); ++i)
      others += reader.Slot(i).size + kRowSlotSize;
  }
  const std::uint32_t start = global.map.type == kMapInline ? global.map.start_page : 0;
  if (start > original_pages_) {
    throw Error("the database is damaged: its global usage map starts past the end of the file");
  }
  const std::size_t current_bytes =
      global.map.type == kMapInline ? global.map.bitmap.size() : std::size_t{0};
  // The bitmap never shrinks. From start 0 with 1,000 pages, 125 bytes are needed and rounded up
  // to 128.
  const std::size_t bytes =
      std::max(current_bytes,
               RoundUp((next_page_ - std::min(start, next_page_) + 7) / 8, kInlineBitmapRound));
  if (global.map.type != kMapInline ||
      kInlineBitmapOffset + bytes + kRowSlotSize + others > kEmptyDataPageFree) {
    return false;
  }
  PageSet marked;
  for (std::size_t i = 0; i < 8 * bytes; ++i) {
    const auto p = static_cast<std::uint32_t>(start + i);
    // Bits past the end of the file are marked free too: in that 128-byte bitmap, pages 1,000 to
    // 1,023.
    if (p < kMaxPages && (p >= next_page_ || free_pages.Contains(p))) marked.Add(p);
  }
  WriteGlobalMapRow(global, UsageMap::Inline(start, bytes, marked), page);
  return true;
}

void Transaction::WriteReferenceGlobalMap(const LoadedUsageMap& global, const PageSet& free_pages,
                                          Bytes& page) {
  UsageMap out;
  out.type = kMapReference;
  if (global.map.type == kMapReference) out.bitmap_pages = global.map.bitmap_pages;
  // The map's own pages lengthen the file, which may need one more of them.
  for (;;) {
    // Repeats until a pass allocates nothing. With 32,736 pages and no bitmap page yet, one slot
    // is enough, but its page makes 32,737, so the second pass adds another; the third finds two
    // slots enough for 32,738.
    const std::size_t slots = ReferenceSlotsFor(next_page_);
    if (out.bitmap_pages.size() < slots) out.bitmap_pages.resize(slots, 0);
    bool allocated = false;
    for (std::size_t k = 0; k < slots; ++k) {
      if (out.bitmap_pages[k] == 0) {
        out.bitmap_pages[k] = AllocateMapPage();
        allocated = true;
      }
    }
    if (!allocated) break;
  }
  PageSet used;
  // Runs after the loop, when next_page_ is final, so the map's own new pages count as used.
  for (std::uint32_t p = 0; p < next_page_; ++p) {
    if (!free_pages.Contains(p)) used.Add(p);
  }
  Bytes bitmap_page(kPageSize);
  for (std::size_t k = 0; k < out.bitmap_pages.size(); ++k) {
    if (out.bitmap_pages[k] == 0) continue;
    EncodeFreeBitmapPage(used, next_page_, k, bitmap_page.data());
    WritePages(*temp_, out.bitmap_pages[k], bitmap_page.data(), 1);
  }
  WriteGlobalMapRow(global, out, page);
}

void Transaction::WriteGlobalMapRow(const LoadedUsageMap& global, const UsageMap& map,
                                    Bytes& page) {
  const std::size_t needed = map.EncodedSize();
  if (needed <= global.row_size) {
    map.EncodeTo(page.data() + global.row_offset, global.row_size);
  } else {
    // Rebuild page 1 with row 0 grown; the other rows keep their bytes and order.
    const DataPageReader reader(page.data());
    std::vector<Bytes> rows;
    for (std::size_t i = 0; i < reader.RowCount(); ++i) {
      // Rebuilding copies plain rows only and could not keep these flags, so such a page is
      // refused.
      if (reader.Slot(i).deleted || reader.Slot(i).overflow) {
        throw Error("the database is damaged: its global usage map page has moved rows");
      }
      rows.emplace_back(reader.RowData(i), reader.RowData(i) + reader.Slot(i).size);
    }
    // The old map bytes can go, since EncodeTo writes the whole row. The other rows are copies, so
    // replacing page does not disturb them.
    rows[0].assign(needed, 0);
    map.EncodeTo(rows[0].data(), needed);
    page = EncodeDataPage(reader.Owner(), rows);
  }
  WritePages(*temp_, kGlobalMapPage, page.data(), 1);
}

}  // namespace jet
