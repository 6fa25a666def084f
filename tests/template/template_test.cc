// The template as the build wrote it: what the builder makes, unchanged by the preparation of
// a target, readable by the independent readers, with catalog indexes that are sorted and
// complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "jet/data_page.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/table_definition.h"
#include "jet/template_builder.h"
#include "jet/usage_map.h"
#include "target/range_table.h"
#include "tests/support/mdb_oracle.h"

namespace jet {
namespace {

namespace plan = template_plan;
using Bytes = std::vector<std::uint8_t>;
using velmora::testing::OracleTable;

constexpr std::size_t kPage = format::kPageSize;

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const Bytes& Template() {
  static const Bytes bytes = ReadFile(VELMORA_TEMPLATE_PATH);
  return bytes;
}

std::span<const std::uint8_t> Page(std::uint32_t n) {
  return std::span<const std::uint8_t>(Template()).subspan(n * kPage, kPage);
}

// FNV-1a, enough to notice any changed byte of a page.
std::uint64_t Digest(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (std::uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

TEST(Template, BuildWroteWhatTheBuilderMakes) {
  ASSERT_EQ(Template().size(), plan::PageCount(1) * kPage) << VELMORA_TEMPLATE_PATH;
  EXPECT_TRUE(Template() == BuildTemplate(velmora::range_table::Shape()));
}

// The build runs the generator with the path to write; a flag given to it by hand is no path.
TEST(Template, GeneratorNeverTakesAnOptionForItsOutput) {
  const std::string program = velmora::testing::TestProgramFolder() + "/velmora-make-template";
  const velmora::testing::ProcessResult help = velmora::testing::RunProcess({program, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("usage: velmora-make-template OUT"), std::string::npos) << help.out;
  const std::vector<std::vector<std::string>> refused = {
      {program}, {program, "-o"}, {program, "--out"}, {program, "-"}, {program, "a", "b"}};
  for (const std::vector<std::string>& argv : refused) {
    SCOPED_TRACE(argv.back());
    const velmora::testing::ProcessResult r = velmora::testing::RunProcess(argv);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
  }
  for (const char* name : {"--help", "-o", "--out", "-", "a"}) {
    EXPECT_FALSE(std::filesystem::exists(name)) << name;
  }
}

TEST(Template, PreparationPatchChangesNothing) {
  Bytes patched = Template();
  const std::array<std::uint8_t, 4> head = {0x00, 0x01, 0x00, 0x00};
  const std::array<std::uint8_t, 4> tail = {0x01, 0x00, 0x00, 0x00};
  std::copy(head.begin(), head.end(), patched.begin());
  std::copy(tail.begin(), tail.end(), patched.end() - 4);
  EXPECT_TRUE(patched == Template());
}

// Every page as it was checked byte by byte against a new database made by Jet itself:
// pages 0, 4, 5 and 10-13 are Jet's bytes unchanged; 1, 2, 3, 6-9, 14 and 15 are Jet's
// bytes plus what IPTABLE adds; 16 is IPTABLE's definition with its index, 17 the index's
// empty root leaf (ending in the file's last four bytes). A change here must be deliberate.
TEST(Template, PagesAreUnchanged) {
  const std::array<std::uint64_t, plan::PageCount(1)> digests = {
      0x44042474E27FD146ull, 0x3FFCC654482580DDull, 0xA7F02E6A85852E8Dull, 0x930B983B9F668E82ull,
      0x14DAAE76F0CD4627ull, 0x4348B87AADBCC737ull, 0x8FE699944FD78DC2ull, 0xEED8CDD0AF1202D3ull,
      0xA269376C7697F035ull, 0xE3C057744A377BC3ull, 0x4FF2A13C4EDB1720ull, 0xF46E868890C4DB91ull,
      0xF46E868890C4DB91ull, 0xF46E868890C4DB91ull, 0x7B9C908F077135D0ull, 0x746C5D375BAC4F7Cull,
      0x49DA603FC1DEA313ull, 0xC99B3739CB542C85ull};
  for (std::uint32_t p = 0; p < plan::PageCount(1); ++p) {
    EXPECT_EQ(Digest(Page(p)), digests[p]) << "page " << p << " 0x" << std::hex << Digest(Page(p));
  }
}

TEST(Template, DefinitionPageMaskSelfCheck) {
  const auto page = Page(plan::kDefinitionPage);
  // The first masked bytes hold the plain words 0x100, 0x101, 2, 3; XOR gives the key stream.
  const std::array<std::uint8_t, 16> plain = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                              0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00};
  const std::array<std::uint8_t, 16> stream = {0xB5, 0x6F, 0x03, 0x62, 0x61, 0x08, 0xC2, 0x55,
                                               0xEB, 0xA9, 0x67, 0x72, 0x43, 0x3F, 0x00, 0x9C};
  for (std::size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(page[0x18 + i] ^ plain[i], stream[i]) << i;
  }
  // The last four masked bytes are plain zeros, so they show the stream itself.
  EXPECT_EQ(Bytes(page.begin() + 0x94, page.begin() + 0x98), (Bytes{0xE9, 0x2D, 0x62, 0xD4}));
  EXPECT_EQ(std::string(page.begin() + 4, page.begin() + 19), "Standard Jet DB");
}

TEST(Template, ReadersSeeAnEmptyIpTable) {
  velmora::testing::ExpectReadersAgree(VELMORA_TEMPLATE_PATH, "IPTABLE", {});
}

// What CREATE INDEX StartIPNum ON IPTABLE (StartIPNum) gives the table: one real index over
// column 0, ascending, neither unique nor ignoring nulls, its root an empty leaf after the
// table's definition, listed by an inline usage map; one logical index of that name.
TEST(Template, IpTableHasItsIndexAsJetMakesIt) {
  const TableDefinition t = TableDefinition::DecodeFrom(Page(plan::kUserTableTdef).data(), kPage);
  ASSERT_EQ(t.real_indexes.size(), 1u);
  const RealIndexDefinition& r = t.real_indexes[0];
  ASSERT_EQ(r.columns.size(), 1u);
  EXPECT_EQ(r.columns[0].number, 0);  // StartIPNum
  EXPECT_EQ(r.columns[0].flags, format::kIndexColumnAscending);
  EXPECT_EQ(r.flags, format::kIndexFlagJet4);
  EXPECT_EQ(r.root_page, plan::kUserIndexRoot);
  EXPECT_EQ(r.unique_count, 0u);
  ASSERT_EQ(t.logical_indexes.size(), 1u);
  const LogicalIndexDefinition& l = t.logical_indexes[0];
  EXPECT_EQ(l.name, u"StartIPNum");
  EXPECT_EQ(l.real_index, 0u);
  EXPECT_EQ(l.type, format::kIndexTypeNormal);
  EXPECT_EQ(l.related_index, format::kNoRelatedIndex);
  EXPECT_EQ(l.cascade_updates, 0x04);  // what Jet writes for an index that is no foreign key
  EXPECT_EQ(l.cascade_deletes, 0x04);
  EXPECT_EQ(t.EncodedLength(), 441u);  // 327 of the columns + 12 + 52 + 28 + 2 + 2 * 10

  const LeafPage root = DecodeLeafPage(Page(plan::kUserIndexRoot));
  EXPECT_EQ(root.table_page, plan::kUserTableTdef);
  EXPECT_TRUE(root.entries.empty());
  EXPECT_EQ(root.prev_page, 0u);
  EXPECT_EQ(root.next_page, 0u);

  ASSERT_EQ(r.map.page, plan::kUsageMapPage);
  const DataPageReader maps(Page(plan::kUsageMapPage).data());
  ASSERT_LT(r.map.row, maps.RowCount());
  const UsageMap map = UsageMap::DecodeFrom(maps.RowData(r.map.row), maps.Slot(r.map.row).size);
  EXPECT_EQ(map.type, format::kMapInline);
  EXPECT_EQ(map.start_page, 0u);
  EXPECT_EQ(map.Pages({}).Pages(), std::vector<std::uint32_t>{plan::kUserIndexRoot});
}

TEST(Template, MdbtoolsShowsTheIndex) {
  const auto result =
      velmora::testing::RunProcess({"mdb-schema", "--indexes", VELMORA_TEMPLATE_PATH, "mysql"});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("ALTER TABLE `IPTABLE` ADD INDEX `StartIPNum` (`StartIPNum`);"),
            std::string::npos)
      << result.out;
}

TEST(Template, MdbtoolsListsTheSystemTables) {
  const auto result =
      velmora::testing::RunProcess({"mdb-tables", "-S", "-1", VELMORA_TEMPLATE_PATH});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  for (const char* name :
       {"MSysObjects", "MSysACEs", "MSysQueries", "MSysRelationships", "IPTABLE"}) {
    EXPECT_NE(result.out.find(std::string(name) + "\n"), std::string::npos) << name;
  }
}

// The rows of a catalog table as mdb-export prints them, in slot order.
std::vector<std::map<std::string, std::string>> ExportRows(const std::string& table) {
  const auto result = velmora::testing::RunProcess(
      {"mdb-export", "-d", "\t", "-q", "", VELMORA_TEMPLATE_PATH, table});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::map<std::string, std::string>> rows;
  std::vector<std::string> header;
  std::size_t start = 0;
  while (start < result.out.size()) {
    const std::size_t end = result.out.find('\n', start);
    const std::string line = result.out.substr(start, end - start);
    start = end == std::string::npos ? result.out.size() : end + 1;
    const auto fields = velmora::testing::parse::SplitRow(line);
    if (header.empty()) {
      header = fields;
      continue;
    }
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
    rows.push_back(row);
  }
  return rows;
}

std::int32_t Id(const std::string& text) { return static_cast<std::int32_t>(std::stoll(text)); }

void ExpectIndex(std::uint32_t leaf_page, std::uint32_t table_page, std::uint32_t data_page,
                 std::vector<LeafEntry> expected) {
  const LeafPage leaf = DecodeLeafPage(Page(leaf_page));
  EXPECT_EQ(leaf.table_page, table_page);
  for (std::size_t i = 1; i < leaf.entries.size(); ++i) {
    EXPECT_TRUE(EntryLess(leaf.entries[i - 1], leaf.entries[i]))
        << "leaf " << leaf_page << " #" << i;
  }
  for (auto& e : expected) e.page = data_page;
  std::sort(expected.begin(), expected.end(), EntryLess);
  EXPECT_EQ(leaf.entries, expected) << "leaf " << leaf_page;
}

TEST(Template, CatalogIndexesAreSortedAndComplete) {
  const auto objects = ExportRows("MSysObjects");
  ASSERT_EQ(objects.size(), 9u);
  std::vector<LeafEntry> by_parent_name, by_id;
  for (std::size_t r = 0; r < objects.size(); ++r) {
    const std::string& name = objects[r].at("Name");
    LeafEntry e;
    e.row = static_cast<std::uint8_t>(r);
    AppendLongKey(Id(objects[r].at("Id")), e.key);
    by_id.push_back(e);
    e.key.clear();
    AppendLongKey(Id(objects[r].at("ParentId")), e.key);
    AppendTextKey(std::u16string(name.begin(), name.end()), e.key);
    by_parent_name.push_back(e);
  }
  EXPECT_EQ(objects.back().at("Name"), "IPTABLE");
  EXPECT_EQ(Id(objects.back().at("Id")), static_cast<std::int32_t>(plan::kUserTableTdef));
  ExpectIndex(plan::kObjectsByParentNamePage, 2, plan::kObjectsDataPage, by_parent_name);
  ExpectIndex(plan::kObjectsByIdPage, 2, plan::kObjectsDataPage, by_id);

  const auto aces = ExportRows("MSysACEs");
  ASSERT_EQ(aces.size(), 18u);
  std::vector<LeafEntry> by_object;
  int range_table_aces = 0;
  for (std::size_t r = 0; r < aces.size(); ++r) {
    LeafEntry e;
    e.row = static_cast<std::uint8_t>(r);
    AppendLongKey(Id(aces[r].at("ObjectId")), e.key);
    by_object.push_back(e);
    if (Id(aces[r].at("ObjectId")) == static_cast<std::int32_t>(plan::kUserTableTdef)) {
      ++range_table_aces;
    }
  }
  EXPECT_EQ(range_table_aces, 2);
  ExpectIndex(plan::kAcesByObjectIdPage, 3, plan::kAcesDataPage, by_object);

  // The indexes of the two empty system tables hold nothing.
  for (std::uint32_t p = plan::kAcesByObjectIdPage + 1; p < plan::kObjectsDataPage; ++p) {
    EXPECT_TRUE(DecodeLeafPage(Page(p)).entries.empty()) << "leaf " << p;
  }
}

}  // namespace
}  // namespace jet
