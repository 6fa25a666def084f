// velmora-lookup as a program: for a source and for its conversion, the row of every range's
// start, of the address before it, of the first and the last address, of sources whose starts
// repeat or fall; the address forms, and the failures it names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_seek.h"
#include "jet/table_definition.h"
#include "jet/template_builder.h"
#include "target/range_table.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/page_edit.h"
#include "tests/support/source_builder.h"

namespace velmora {
namespace {

using test::Redirect;
using test::SourceBuilder;
using test::Text;
using ::testing::HasSubstr;
using testing::ProcessResult;
using testing::RunProcess;

constexpr std::int64_t kTop = 4294967295;

std::string Program(const std::string& name) { return testing::TestProgramFolder() + "/" + name; }

class LookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::NewScratchFolder("velmora-lookup");
    source_ = File("ip.dat");
    target_ = File("qel-ip.mdb");
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string File(const std::string& name) const { return folder_ + "/" + name; }

  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // The entry of IPTABLE's index that a seek for address finds in the converted file.
  static std::optional<jet::IndexSeek::Entry> EntryFor(const std::string& file,
                                                       std::int64_t address) {
    const std::uint32_t tdef = jet::template_plan::kUserTableTdef;
    const jet::TableDefinition table = testing::TableDefinitionAt(file, tdef);
    jet::IndexSeek seek(testing::PageReader(file), tdef, table.real_indexes[0].root_page);
    std::vector<std::uint8_t> key;
    jet::AppendCurrencyKey(address * jet::format::kCurrencyScale, key);
    return seek.LastAtOrBelow(key);
  }

  // Writes the source and converts it; "qel" in the target's name keeps the blank filler
  // out, so that both hold the same rows.
  void Make(const SourceBuilder& b) { Make(b.Build()); }
  void Make(const std::string& bytes) {
    test::WriteBytes(source_, bytes);
    const ProcessResult converted = RunProcess({Program("velmora-convert"), source_, target_});
    ASSERT_EQ(converted.exit_code, 0) << converted.err;
    const ProcessResult dump = RunProcess({Program("velmora-dump"), source_});
    ASSERT_EQ(dump.exit_code, 0) << dump.err;
    rows_.clear();
    std::size_t at = dump.out.find('\n') + 1;  // past the header
    while (at < dump.out.size()) {
      const std::size_t end = dump.out.find('\n', at);
      const std::string line = dump.out.substr(at, end - at);
      const std::size_t end_at = line.find('\t', line.find('\t') + 1) + 1;
      rows_.push_back(
          {std::stoll(line.substr(0, line.find('\t'))), std::stoll(line.substr(end_at)), line});
      at = end + 1;
    }
  }

  // What a lookup of address must print: the row with the greatest start at or below it, of
  // equal starts the last, when it holds the address; the address and a tab alone when there
  // is none or it ends below the address.
  std::string Expected(const std::string& text, std::int64_t address) const {
    const Row* best = nullptr;
    for (const Row& r : rows_) {
      if (r.start <= address && (best == nullptr || r.start >= best->start)) best = &r;
    }
    return text + "\t" + (best && best->end >= address ? best->line : "") + "\n";
  }

  // Looks the addresses up in both files and expects the rows of Expected from each.
  void ExpectLookups(const std::vector<std::pair<std::string, std::int64_t>>& addresses) {
    std::vector<std::string> args = {Program("velmora-lookup"), ""};
    std::string expected;
    bool all_found = true;
    for (const auto& [text, value] : addresses) {
      args.push_back(text);
      expected += Expected(text, value);
      all_found = all_found && Expected(text, value).size() > text.size() + 2;
    }
    for (const std::string& database : {source_, target_}) {
      SCOPED_TRACE(database);
      args[1] = database;
      const ProcessResult r = RunProcess(args);
      EXPECT_EQ(r.exit_code, all_found ? 0 : 1) << r.err;
      EXPECT_EQ(r.out, expected);
    }
  }

  struct Row {
    std::int64_t start;
    std::int64_t end;
    std::string line;  // as velmora-dump prints it
  };
  std::string folder_;
  std::string source_;
  std::string target_;
  std::vector<Row> rows_;
};

// Ranges whose records take every form: texts in place, mode 2, mode 1 over a mode 2, escapes.
SourceBuilder Ranges(const std::vector<std::uint32_t>& starts) {
  SourceBuilder b;
  const std::uint32_t china = b.Add(Text(u"中国"));
  const std::uint32_t both = b.Add(Redirect(2, china) + Text(u"上海 电信"));
  const std::uint32_t in_place = b.Record(Text(u"广东省深圳市") + Text(u"tab\there\\"));
  const std::uint32_t mode2 = b.Record(Redirect(2, china) + Text(u"北京"));
  const std::uint32_t mode1 = b.Record(Redirect(1, both));
  const std::uint32_t empty_local = b.Record(Text(u"美国") + Text(u""));
  const std::uint32_t records[] = {in_place, mode2, mode1, empty_local};
  for (std::size_t i = 0; i < starts.size(); ++i) b.Entry(starts[i], records[i % 4]);
  return b;
}

TEST_F(LookupTest, FindsEveryStartTheAddressBeforeItAndBothEnds) {
  std::vector<std::uint32_t> starts = {0, 1, 255, 256, 65536, 16777215, 16777216, 3232235520u};
  for (std::int64_t s = 3232235521; s < 4294967040; s += 97654321) {
    starts.push_back(static_cast<std::uint32_t>(s));
  }
  starts.push_back(4294967040u);  // 255.255.255.0, the top range
  starts.push_back(kTop);
  ASSERT_NO_FATAL_FAILURE(Make(Ranges(starts)));
  std::vector<std::pair<std::string, std::int64_t>> addresses = {
      {"0", 0}, {"0.0.0.0", 0}, {"255.255.255.255", kTop}, {"4294967295", kTop}};
  for (std::uint32_t s : starts) {
    addresses.push_back({std::to_string(s), s});
    if (s > 0) addresses.push_back({std::to_string(s - 1), s - 1});
  }
  addresses.push_back({"1.2.3.4", 16909060});
  addresses.push_back({"192.168.0.1", 3232235521u});
  ExpectLookups(addresses);
}

TEST_F(LookupTest, AnAddressBelowEveryStartHasNoRow) {
  ASSERT_NO_FATAL_FAILURE(Make(Ranges({256, 512})));
  for (const std::string& database : {source_, target_}) {
    SCOPED_TRACE(database);
    const ProcessResult r = RunProcess({Program("velmora-lookup"), database, "255", "256"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "255\t\n" + Expected("256", 256));
    EXPECT_THAT(r.err, HasSubstr("no row starts at or below 255"));
  }
}

// A source whose starts repeat and fall converts as it is; both lookups find what its
// conversion holds: the greatest start at or below, of equal starts the last, ended by the
// entry after it.
TEST_F(LookupTest, StartsThatRepeatOrFallAreFoundAsTheConversionHoldsThem) {
  const std::vector<std::uint32_t> starts = {1000, 500, 500, 0, 3000, 2000, 3000, 100, 0};
  ASSERT_NO_FATAL_FAILURE(Make(Ranges(starts)));
  std::vector<std::pair<std::string, std::int64_t>> addresses;
  for (std::int64_t a : {0, 1, 99, 100, 101, 499, 500, 501, 999, 1000, 1999, 2000, 2999, 3000}) {
    addresses.push_back({std::to_string(a), a});
  }
  addresses.push_back({"4294967295", kTop});
  ExpectLookups(addresses);
  // Spelled out: 2000 starts the sixth entry and ends one below the seventh's start. 500 is
  // the start of the second and third entries; the third is found, but it ends one below the
  // fourth entry's start, 0, so no row found so holds 600, in either file.
  for (const std::string& database : {source_, target_}) {
    SCOPED_TRACE(database);
    const ProcessResult r = RunProcess({Program("velmora-lookup"), database, "2500", "600"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "2500\t2000\t0.0.7.208\t2999\t0.0.11.183\t中国\t北京\n600\t\n");
    EXPECT_THAT(r.err, HasSubstr("no row found holds 600: the row that starts last at or below "
                                 "it, at 500, ends at -1"));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("damaged")));
  }
}

TEST_F(LookupTest, ABadAddressIsAUsageErrorNamingIt) {
  ASSERT_NO_FATAL_FAILURE(Make(Ranges({0})));
  // A leading zero is refused in every part: other tools read 010 as octal.
  for (const char* bad : {"256.0.0.1",
                          "1.2.3",
                          "1.2.3.4.5",
                          "1..2.3",
                          "4294967296",
                          "-1",
                          "",
                          " 1",
                          "1.2.3.4 ",
                          "0x10",
                          "abc",
                          "1.2.3.1000",
                          "+5",
                          "12345678901",
                          "010.0.0.1",
                          "1.2.3.04",
                          "001.002.003.004",
                          "0000000001",
                          "00",
                          "00000000001"}) {
    SCOPED_TRACE(bad);
    const ProcessResult r = RunProcess({Program("velmora-lookup"), target_, "1", bad});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("bad address \"" + std::string(bad) + "\""));
  }
  EXPECT_EQ(RunProcess({Program("velmora-lookup")}).exit_code, 2);
  EXPECT_EQ(RunProcess({Program("velmora-lookup"), target_}).exit_code, 2);
  const ProcessResult help = RunProcess({Program("velmora-lookup"), "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* part :
       {"DATABASE ADDRESS...", "4294967295", "index StartIPNum", "do not rise", "Exit status"}) {
    EXPECT_THAT(help.out, HasSubstr(part));
  }
}

// In a .mdb the lookup goes through the index to the one row it finds: with every other data
// page of IPTABLE wiped, so that no scan of the table could succeed, it still prints that row;
// a row on a wiped page is a damaged database, named, and its line is left out whole.
TEST_F(LookupTest, ADatabaseLookupReadsOnlyTheRowItFinds) {
  std::vector<std::uint32_t> starts;
  for (std::uint32_t i = 0; i < 3000; ++i) starts.push_back(i * 1000);
  ASSERT_NO_FATAL_FAILURE(Make(Ranges(starts)));
  const std::int64_t sought = 1500000;
  const std::int64_t elsewhere = 10000;
  const std::string before = Expected(std::to_string(sought), sought);

  std::string file = ReadFile(target_);
  const std::uint32_t tdef = jet::template_plan::kUserTableTdef;
  const std::optional<jet::IndexSeek::Entry> found = EntryFor(file, sought);
  ASSERT_TRUE(found);
  std::size_t wiped = 0;
  for (std::uint32_t p = 0; p < testing::PageCount(file); ++p) {
    std::uint8_t* page = testing::PageBytes(file, p);
    if (p == found->page || page[jet::format::kPageTypeOffset] != jet::format::kPageData ||
        jet::Get32(page + jet::format::kDataOwnerOffset) != tdef) {
      continue;
    }
    std::fill(page, page + jet::format::kPageSize, std::uint8_t{0});
    ++wiped;
  }
  ASSERT_GT(wiped, 10u);
  test::WriteBytes(target_, file);
  ASSERT_FALSE(jet::CheckDatabase(target_).empty()) << "a scan would read the wiped pages";

  const ProcessResult r = RunProcess({Program("velmora-lookup"), target_, std::to_string(sought)});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, before);
  // The lines found before the damage stand; the failed one is not printed in part.
  const ProcessResult damaged = RunProcess(
      {Program("velmora-lookup"), target_, std::to_string(sought), std::to_string(elsewhere)});
  EXPECT_EQ(damaged.exit_code, 1);
  EXPECT_EQ(damaged.out, before);
  EXPECT_THAT(damaged.err, HasSubstr("which holds no rows of IPTABLE"));
}

// A file of neither kind, or a database without what the lookup needs, fails naming why.
TEST_F(LookupTest, DatabasesItCannotUseFailClearly) {
  const std::vector<std::uint8_t> bytes = jet::BuildTemplate(range_table::Shape());
  const std::string good(bytes.begin(), bytes.end());
  const auto patched = [&](const std::function<void(std::string&)>& change) {
    std::string file = good;
    change(file);
    return file;
  };
  const std::uint32_t tdef = jet::template_plan::kUserTableTdef;
  const std::string without_index = patched([&](std::string& f) {
    jet::TableDefinition t = testing::TableDefinitionAt(f, tdef);
    t.real_indexes.clear();
    t.logical_indexes.clear();
    const jet::Bytes page = t.EncodePage();
    std::copy(page.begin(), page.end(), testing::PageBytes(f, tdef));
  });
  const std::string without_table = patched([&](std::string& f) {
    // IPTABLE's row in the catalog, made a query's.
    testing::RewriteRow(f, jet::format::kCatalogTdefPage, jet::template_plan::kObjectsDataPage, 8,
                        [](jet::RowBuilder& row, const jet::TableDefinition& t) {
                          row.SetInteger(testing::ColumnNumber(t, u"Type"), 5);
                        });
  });
  const std::string jet3 = patched([](std::string& f) { f[0x14] = 0x00; });
  struct Case {
    const char* name;
    std::string bytes;
    std::string cause;
  };
  const Case cases[] = {
      // Whatever is no database is read as a source, as a conversion would read it.
      {"text", "not a database at all\n",
       "not a Jet 4 database (.mdb), nor a source database (.dat) that converts: the source is "
       "cut short: its index of"},
      {"short", "ab", "the source is cut short: its 2 bytes are fewer than its 8-byte header"},
      {"no index", without_index, "IPTABLE has no index on StartIPNum"},
      {"no table", without_table, "has no table IPTABLE"},
      {"jet 3", jet3, "not of the Jet 4 format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File(std::string(c.name) + ".mdb");
    test::WriteBytes(path, c.bytes);
    const ProcessResult r = RunProcess({Program("velmora-lookup"), path, "1.2.3.4"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr(c.cause));
  }
  // What is no file is refused before it is read: a FIFO would keep the lookup waiting.
  std::vector<std::string> not_files = {folder_};
#ifndef _WIN32
  const std::string fifo = File("fifo.dat");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  not_files.push_back(fifo);
#endif
  for (const std::string& path : not_files) {
    SCOPED_TRACE(path);
    const ProcessResult r = RunProcess({Program("velmora-lookup"), path, "1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_THAT(r.err, HasSubstr("is not a regular file"));
  }
#ifndef _WIN32
  // A source a conversion refuses, for its name marks it hidden.
  const std::string hidden = File(".hidden.dat");
  test::WriteBytes(hidden, Ranges({0}).Build());
  const ProcessResult refused = RunProcess({Program("velmora-lookup"), hidden, "1"});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_THAT(refused.err, HasSubstr("a hidden or system file is not taken as a source"));
#endif
  const ProcessResult missing = RunProcess({Program("velmora-lookup"), File("missing.mdb"), "1"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_THAT(missing.err, HasSubstr("missing.mdb"));
  // The empty template is a database without rows: every address is below every start.
  const std::string empty = File("empty.mdb");
  test::WriteBytes(empty, good);
  const ProcessResult none = RunProcess({Program("velmora-lookup"), empty, "1.2.3.4"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.out, "1.2.3.4\t\n");
}

// A row is printed only when it holds the address and its start is the key of the index entry
// that led to it. Any other row the index leads to is a damaged database, named, exit 1, and
// nothing of its line is printed; velmora-check finds each of these damages too.
TEST_F(LookupTest, ARowTheIndexLeadsToThatDoesNotHoldTheAddressIsDamage) {
  std::vector<std::uint32_t> starts;
  for (std::uint32_t i = 0; i < 3000; ++i) starts.push_back(i * 1000);
  ASSERT_NO_FATAL_FAILURE(Make(Ranges(starts)));
  const std::string converted = ReadFile(target_);
  // The damage first found: one bit of an index key in the converted sample led the lookup
  // of 1999951809 to a row that starts above it.
  const std::string sample = File("qel-sample.mdb");
  ASSERT_EQ(RunProcess({Program("velmora-convert"), Program("sample.dat"), sample}).exit_code, 0);
  const std::string sample_bytes = ReadFile(sample);
  constexpr std::size_t kFlippedByte = 69820;
  ASSERT_GT(sample_bytes.size(), kFlippedByte);

  // The row found for 1500500: 1500000 to 1500999.
  const std::int64_t sought = 1500500;
  const std::optional<jet::IndexSeek::Entry> found = EntryFor(converted, sought);
  ASSERT_TRUE(found);
  const auto rewritten =
      [&](const std::function<void(jet::RowBuilder&, std::uint16_t start, std::uint16_t end)>& edit,
          const std::vector<std::u16string_view>& nulled = {}) {
        std::string file = converted;
        testing::RewriteRow(
            file, jet::template_plan::kUserTableTdef, found->page, found->row,
            [&](jet::RowBuilder& row, const jet::TableDefinition& t) {
              edit(row, testing::ColumnNumber(t, u"StartIPNum"),
                   testing::ColumnNumber(t, u"EndIPNum"));
            },
            nulled);
        return file;
      };
  constexpr std::int64_t kScale = jet::format::kCurrencyScale;
  struct Case {
    const char* name;
    std::string bytes;
    std::int64_t address;
    const char* cause;
  };
  const Case cases[] = {
      {"an index key's bit flipped",
       [&] {
         std::string file = sample_bytes;
         file[kFlippedByte] = static_cast<char>(file[kFlippedByte] ^ 0x01);
         return file;
       }(),
       1999951809, "holds another key than the row"},
      {"a start above the address",
       rewritten([&](jet::RowBuilder& row, std::uint16_t start, std::uint16_t) {
         row.SetInteger(start, (sought + 1) * kScale);
       }),
       sought, "holds another key than the row"},
      {"an end below the address",
       rewritten([&](jet::RowBuilder& row, std::uint16_t, std::uint16_t end) {
         row.SetInteger(end, (sought - 1) * kScale);
       }),
       sought, "does not hold it: it runs from StartIPNum 1500000 to EndIPNum 1500499"},
      {"no end", rewritten([](jet::RowBuilder&, std::uint16_t, std::uint16_t) {}, {u"EndIPNum"}),
       sought, "has no EndIPNum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File("qel-damaged.mdb");
    test::WriteBytes(path, c.bytes);
    EXPECT_EQ(RunProcess({Program("velmora-check"), path}).exit_code, 1);
    const ProcessResult r =
        RunProcess({Program("velmora-lookup"), path, std::to_string(c.address)});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("the database is damaged"));
    EXPECT_THAT(r.err, HasSubstr(c.cause));
  }
}

// The lookup reads a source exactly when a conversion converts it, and finds the ranges the
// conversion writes: an index span that is not a whole number of entries ends where the
// conversion's cursor ends, and eight zero bytes are one range from 0 to the top whose entry
// and record are the header itself. A source cut short, which no conversion converts, is
// named so.
TEST_F(LookupTest, ReadsEverySourceAConversionConverts) {
  SourceBuilder span = Ranges({0, 1000, 2000, 3000});
  span.SetHeader(span.IndexOffset(), span.IndexOffset() + 2 * 7 + 3);  // the fourth left out
  ASSERT_NO_FATAL_FAILURE(Make(span));
  ASSERT_EQ(rows_.size(), 3u);
  ExpectLookups({{"0", 0}, {"1999", 1999}, {"2000", 2000}, {"3000", 3000}, {"4294967295", kTop}});

  ASSERT_NO_FATAL_FAILURE(Make(std::string(8, '\0')));
  ASSERT_EQ(rows_.size(), 1u);
  ExpectLookups({{"0", 0}, {"16909060", 16909060}, {"4294967295", kTop}});

  const std::string whole = Ranges({0, 1000, 2000}).Build();
  for (const std::string& cut : {whole.substr(0, whole.size() - 3), whole.substr(0, 5)}) {
    SCOPED_TRACE(cut.size());
    test::WriteBytes(source_, cut);
    EXPECT_EQ(RunProcess({Program("velmora-convert"), source_, File("qel-cut.mdb")}).exit_code, 1);
    const ProcessResult r = RunProcess({Program("velmora-lookup"), source_, "1000"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("the source is cut short"));
  }
}

}  // namespace
}  // namespace velmora
