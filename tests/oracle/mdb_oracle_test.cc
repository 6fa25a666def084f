/*
 * Checks the helpers that read a database through two outside readers, mdbtools and mdb-reader,
 * and compare what they report. The parse tests hand over literal dump, schema or export text and
 * compare what comes back, so they need no reader. The tests on files go through the reader calls,
 * with a garbage file or the template. Where a failure is the expected result, FailuresOf catches
 * the reported messages and AnyContains searches them.
 */
#include "tests/support/mdb_oracle.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace velmora::testing {
namespace {

// The failures that a call reports, caught so that a test can look at them.
template <typename Call>
std::vector<std::string> FailuresOf(Call call) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // The inner scope ends the interception: once the reporter is destroyed, failures count
    // against the running test again. Only failures reported on this thread are caught.
    call();
  }
  std::vector<std::string> messages;
  for (int i = 0; i < results.size(); ++i)
    messages.emplace_back(results.GetTestPartResult(i).message());
  return messages;
}

// An empty list gives false, so a call that reported nothing fails the check instead of passing
// it.
bool AnyContains(const std::vector<std::string>& messages, std::string_view part) {
  return std::any_of(messages.begin(), messages.end(),
                     [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

TEST(OracleParse, UnescapesFieldsAsTheDumpEscapesThem) {
  const struct {
    std::string_view field;
    std::string value;
  } kCases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a\\tb\\nc\\rd", "a\tb\nc\rd"},
      {"back\\\\slash", "back\\slash"},
      {"\\N", kNullValue},
      {"\\?", kUncheckedValue},
      {"\\\\N", "\\N"},  // a text that reads \N is not a null
      {"trailing\\", "trailing\\"},
      {"\xE4\xB8\xAD\xE5\x9B\xBD", "\xE4\xB8\xAD\xE5\x9B\xBD"},
  };
  for (const auto& c : kCases) EXPECT_EQ(parse::UnescapeField(c.field), c.value) << c.field;
}

TEST(OracleParse, SplitsRowsKeepingEmptyFields) {
  // Three tabs make four fields, so a tab at the end leaves an empty last one; an empty line is
  // still one empty field.
  EXPECT_EQ(parse::SplitRow("a\t\tb\t"), (OracleRow{"a", "", "b", ""}));
  EXPECT_EQ(parse::SplitRow(""), (OracleRow{""}));
  // The split goes by real tabs, so an escaped tab inside a field does not start a new one.
  EXPECT_EQ(parse::SplitRow("x\\ty\t\\N"), (OracleRow{"x\ty", kNullValue}));
}

TEST(OracleParse, CurrencyOfWholeNumbersLosesItsDecimals) {
  EXPECT_EQ(parse::NormalizeCurrency("4294967295.0000"), "4294967295");
  EXPECT_EQ(parse::NormalizeCurrency("0.0000"), "0");
  EXPECT_EQ(parse::NormalizeCurrency("-1.0000"), "-1");
  // Decimals go only when they are all zero; 0.5000 keeps all four, its trailing zeros included.
  EXPECT_EQ(parse::NormalizeCurrency("0.5000"), "0.5000");
  EXPECT_EQ(parse::NormalizeCurrency("12"), "12");
}

TEST(OracleParse, BothReadersTypesMapToOneName) {
  // The text size of mdb-reader is twice the canonical one: text:30 becomes Text(15) and text:510
  // becomes Text(255). For Memo, OLE and Binary the size is dropped, so the readers' differing
  // numbers cannot cause a mismatch.
  const struct {
    std::string_view mdbtools, mdb_reader, canonical;
  } kCases[] = {
      {"Currency", "currency:8", "Currency"},  {"Text (15)", "text:30", "Text(15)"},
      {"Text (255)", "text:510", "Text(255)"}, {"Long Integer", "long:4", "Long"},
      {"Integer", "integer:2", "Integer"},     {"Memo/Hyperlink (255)", "memo:0", "Memo"},
      {"OLE (255)", "ole:0", "OLE"},           {"DateTime", "datetime:8", "DateTime"},
      {"Binary", "binary:510", "Binary"},      {"Boolean", "boolean:0", "Boolean"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(parse::MdbtoolsType(c.mdbtools), c.canonical);
    EXPECT_EQ(parse::MdbReaderType(c.mdb_reader), c.canonical);
  }
}

// The form mdb-schema prints, with another table before the one asked for.
constexpr std::string_view kSchema =
    "-- That file uses encoding UTF-8\n\n"
    "CREATE TABLE [Other]\n (\n\t[Id]\t\t\tLong Integer\n);\n\n"
    "CREATE TABLE [IPTABLE]\n (\n"
    "\t[StartIPNum]\t\t\tCurrency, \n\t[StartIPText]\t\t\tText (15), \n"
    "\t[EndIPNum]\t\t\tCurrency, \n\t[EndIPText]\t\t\tText (15), \n"
    "\t[Country]\t\t\tText (255), \n\t[Local]\t\t\tText (255)\n);\n\n";

TEST(OracleParse, ReadsTheColumnsOfTheTableAskedFor) {
  OracleTable table;
  parse::Schema(kSchema, "IPTABLE", table);
  EXPECT_EQ(table.column_names, IpTableColumnNames());
  EXPECT_EQ(table.column_types, IpTableColumnTypes());
  // The same table is filled again: the new column must replace the six from before, not join
  // them.
  parse::Schema(kSchema, "Other", table);
  EXPECT_EQ(table.column_names, (OracleRow{"Id"}));
  // IPTABL is only the start of a name in the schema, so this holds the lookup to whole names.
  EXPECT_THROW(parse::Schema(kSchema, "IPTABL", table), std::runtime_error);
}

TEST(OracleParse, ExportRowsNormalizeCurrencyAndKeepNullsApart) {
  OracleTable table;
  parse::Schema(kSchema, "IPTABLE", table);
  parse::ExportRows(
      "StartIPNum\tStartIPText\tEndIPNum\tEndIPText\tCountry\tLocal\n"
      "0.0000\t0.0.0.0\t255.0000\t0.0.0.255\t\xE4\xB8\xAD\t\n"
      "256.0000\t0.0.1.0\t4294967295.0000\t255.255.255.255\ta\\tb\t\\N\n",
      table);
  ASSERT_EQ(table.rows.size(), 2u);
  EXPECT_EQ(table.rows[0], (OracleRow{"0", "0.0.0.0", "255", "0.0.0.255", "\xE4\xB8\xAD", ""}));
  EXPECT_EQ(table.rows[1],
            (OracleRow{"256", "0.0.1.0", "4294967295", "255.255.255.255", "a\tb", kNullValue}));

  // Each refusal works on its own copy, so whatever a failed parse leaves behind cannot reach the
  // next case. This row has two of the six fields.
  OracleTable short_row = table;
  EXPECT_THROW(parse::ExportRows("StartIPNum\tStartIPText\tEndIPNum\tEndIPText\tCountry\tLocal\n"
                                 "0.0000\t0.0.0.0\n",
                                 short_row),
               std::runtime_error);
  OracleTable other_header = table;
  EXPECT_THROW(parse::ExportRows("A\tB\n", other_header), std::runtime_error);
}

TEST(OracleParse, ReadMdbOutputGivesTablesSchemaCountAndRows) {
  std::vector<std::string> tables;
  OracleTable table;
  // The lines come in a fixed order: table names, column names, types, row count, then rows. The
  // escaped newline in the last row must not end that row; it becomes a real one inside its field.
  parse::ReadMdbOutput(
      "IPTABLE\tOther\nStartIPNum\tCountry\ncurrency:8\ttext:510\n2\n"
      "1\t\\N\n4294967295\t\xE4\xB8\xAD\\n\n",
      tables, table);
  EXPECT_EQ(tables, (std::vector<std::string>{"IPTABLE", "Other"}));
  EXPECT_EQ(table.column_names, (OracleRow{"StartIPNum", "Country"}));
  EXPECT_EQ(table.column_types, (OracleRow{"Currency", "Text(255)"}));
  EXPECT_EQ(table.declared_row_count, 2);
  EXPECT_EQ(table.rows,
            (std::vector<OracleRow>{{"1", kNullValue}, {"4294967295", "\xE4\xB8\xAD\n"}}));

  // A lone newline is a database without tables: the list left by the call above is emptied and
  // nothing is thrown.
  parse::ReadMdbOutput("\n", tables, table);
  EXPECT_TRUE(tables.empty());
  // With a table named, the text must go on past the column names; here it ends before types and
  // count.
  EXPECT_THROW(parse::ReadMdbOutput("IPTABLE\nA\tB\n", tables, table), std::runtime_error);
}

TEST(OracleProcess, CollectsOutputAndExitCode) {
  const ProcessResult echo = RunProcess({"sh", "-c", "printf 'out\\n'; printf err >&2; exit 3"});
  EXPECT_EQ(echo.exit_code, 3);
  EXPECT_EQ(echo.out, "out\n");
  EXPECT_EQ(echo.err, "err");
  // A program that cannot be started shows up as 127, the shells' code for a command not found,
  // and not as an exception.
  EXPECT_EQ(RunProcess({"/nonexistent/velmora-no-such-program"}).exit_code, 127);
}

class OracleOnFiles : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = NewScratchFolder("velmora-oracle"); }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  std::filesystem::path folder_;
};

// A file that no reader accepts must fail the call loudly: a broken writer is never a skip.
TEST_F(OracleOnFiles, AFileThatIsNoDatabaseFailsEveryReader) {
  const std::string path = PathOf("garbage.mdb");
  // The temporary stream is closed at the end of this statement, so the bytes are in the file
  // before a reader opens it.
  std::ofstream(path, std::ios::binary) << std::string(4096, '\x5A');
  EXPECT_THROW(ReadWithMdbReader(path, "IPTABLE"), std::runtime_error);
  EXPECT_THROW(ReadWithMdbtools(path, "IPTABLE"), std::runtime_error);
  // Called directly, a reader throws; ExpectReadersAgree reports a test failure instead, and one
  // failing reader must not keep the other from being tried.
  const std::vector<std::string> failures =
      FailuresOf([&] { ExpectReadersAgree(path, "IPTABLE", {}); });
  EXPECT_TRUE(AnyContains(failures, "mdbtools: ")) << ::testing::PrintToString(failures);
  EXPECT_TRUE(AnyContains(failures, "mdb-reader: ")) << ::testing::PrintToString(failures);
}

#ifndef _WIN32
// With no reader to be found, the call fails for each of them: a missing reader is never a
// silent pass.
TEST_F(OracleOnFiles, AMissingReaderIsAFailure) {
  const std::string path = VELMORA_TEMPLATE_PATH;
  // Copied into a string because the pointer from getenv need not survive the setenv below.
  const std::string saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", PathOf("no-programs-here").c_str(), 1);
  const std::vector<std::string> failures =
      FailuresOf([&] { ExpectReadersAgree(path, "IPTABLE", {}); });
  // PATH belongs to the whole process, so it is put back before the checks, for tests that run
  // later.
  setenv("PATH", saved_path.c_str(), 1);
  EXPECT_TRUE(AnyContains(failures, "mdbtools: ")) << ::testing::PrintToString(failures);
  EXPECT_TRUE(AnyContains(failures, "mdb-reader: ")) << ::testing::PrintToString(failures);
  EXPECT_TRUE(AnyContains(failures, "not installed")) << ::testing::PrintToString(failures);
}
#endif

// The template is the first database our own code writes: an empty IPTABLE that both readers
// see with the template's columns; a row that is not there is reported by both.
TEST_F(OracleOnFiles, TheTemplateHasAnEmptyIpTable) {
  const std::string path = VELMORA_TEMPLATE_PATH;
  ASSERT_TRUE(std::filesystem::exists(path)) << "the build writes the template: " << path;
  ExpectReadersAgree(path, "IPTABLE", {});
  const std::vector<OracleRow> one_row = {
      {"0", "0.0.0.0", "4294967295", "255.255.255.255", "", ""}};
  const std::vector<std::string> failures =
      FailuresOf([&] { ExpectReadersAgree(path, "IPTABLE", one_row); });
  EXPECT_TRUE(AnyContains(failures, "mdbtools misses row 0")) << ::testing::PrintToString(failures);
  EXPECT_TRUE(AnyContains(failures, "mdb-reader misses row 0"))
      << ::testing::PrintToString(failures);
}

}  // namespace
}  // namespace velmora::testing
