// Independent readers of the .mdb files our engine writes: Debian's mdbtools (mdb-tables,
// mdb-schema, mdb-export) and the npm package mdb-reader (through node and
// tests/oracle/read-mdb.mjs), plus our own velmora-check. Tests hand a file and the rows they
// wrote to ExpectReadersAgree; a reader that is missing or rejects the file is a failure,
// never a skip, since scripts/setup.sh installs them all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/realistic_ranges.h"

namespace velmora::testing {

// A null field as the readers return it. The byte 0xFF never occurs in UTF-8, so no text
// can be mistaken for it.
inline const std::string kNullValue = "\xFFNULL";

// A value that mdb-reader was told not to decode (see ReadWithMdbReader); it matches anything.
inline const std::string kUncheckedValue = "\xFFUNCHECKED";

using OracleRow = std::vector<std::string>;

// One table as one reader saw it. Values are UTF-8; currency values that are whole numbers
// read as plain integers ("4294967295"), others keep four decimals ("0.5000").
struct OracleTable {
  std::vector<std::string> column_names;
  // Canonical type names shared by both readers: "Currency", "Text(15)", "Long", "Memo"...
  std::vector<std::string> column_types;
  std::vector<OracleRow> rows;
  // The row count that the table definition claims; -1 when the reader does not say.
  long long declared_row_count = -1;
};

// The columns of IPTABLE as the template defines them, in order.
const std::vector<std::string>& IpTableColumnNames();
const std::vector<std::string>& IpTableColumnTypes();

// The rows of IPTABLE once ranges were written in order and committed: each range ends one
// below the next one's start (below its own start when the two are equal), the last at the
// top of the address space.
std::vector<OracleRow> IpTableRows(const std::vector<RealisticRange>& ranges);

// The folder of the running test program, where velmora-check, qelIP.tpl and the helper
// programs of the tests lie.
std::string TestProgramFolder();

// A new empty folder under the system's temporary folder, named after stem, this process and
// a counter, so that test programs running at the same time never share one.
std::string NewScratchFolder(const std::string& stem);

// Runs a program with its arguments (no shell) and collects what it printed.
struct ProcessResult {
  int exit_code = -1;  // 127 when the program could not be started
  std::string out;
  std::string err;
};
ProcessResult RunProcess(const std::vector<std::string>& argv);

// Each reader on its own. Both throw std::runtime_error with the reader's own message when it
// is missing, fails or prints something that cannot be parsed.
std::vector<std::string> MdbtoolsTableNames(const std::string& path);
OracleTable ReadWithMdbtools(const std::string& path, const std::string& table);
// mdb-reader decodes currency slowly (tens of microseconds a value). With currency_sample >= 0
// only the first and the last currency_sample rows have their currency values decoded; the
// others read as kUncheckedValue. Every other value is read in full.
OracleTable ReadWithMdbReader(const std::string& path, const std::string& table,
                              int currency_sample = -1);

// The rows that velmora-dump prints for a source, its header line left out: those a
// conversion of the source must write. A dump that fails is a non-fatal test failure.
std::vector<OracleRow> DumpRows(const std::string& source);

// The single call of the tests: both readers list the table, agree on its columns and types
// (for IPTABLE, those of the template), read exactly expected_rows in order, mdb-ver sees a
// Jet 4 file, and the row counts that mdb-count and mdb-reader take from the table
// definition match the rows found; velmora-check passes the file. Every
// disagreement is a non-fatal gtest failure that shows the differing values and their bytes.
//
// mdb-export prints an empty text exactly as a null, so mdbtools' null matches an expected
// empty text; mdb-reader tells the two apart and is held to the difference.
//
// Rows that are no ranges a run would write (the engine's own tests of values and of the row
// protocol) make velmora-check report what IPTABLE's rows say of themselves: then it must
// report exactly check_findings, in order, each problem line containing its text.
void ExpectReadersAgree(const std::string& path, const std::string& table,
                        const std::vector<OracleRow>& expected_rows,
                        const std::vector<std::string>& check_findings = {});
// The same for tables of many thousand rows: mdbtools checks every value, mdb-reader every
// value but the currency ones outside the first and last currency_sample rows.
void ExpectReadersAgreeOnLargeTable(const std::string& path, const std::string& table,
                                    const std::vector<OracleRow>& expected_rows,
                                    int currency_sample);

// The parsers behind the readers, exposed for their own tests.
namespace parse {
// Undoes the escapes \\ \t \n \r; a field that is exactly \N is kNullValue, \? kUncheckedValue.
std::string UnescapeField(std::string_view field);
// Splits at '\t' and unescapes every field.
OracleRow SplitRow(std::string_view line);
// "4294967295.0000" gives "4294967295"; "-1.0000" gives "-1"; "0.5000" is kept.
std::string NormalizeCurrency(std::string_view value);
// One line per table (mdb-tables -1).
std::vector<std::string> TableList(std::string_view text);
// The CREATE TABLE statement of table in mdb-schema's output: names and canonical types.
void Schema(std::string_view text, const std::string& table, OracleTable& into);
// mdb-export with a header line, tab-separated, unquoted, escaped, nulls as \N.
void ExportRows(std::string_view text, OracleTable& into);
// The whole output of read-mdb.mjs for one table; tables receives its first line.
void ReadMdbOutput(std::string_view text, std::vector<std::string>& tables, OracleTable& into);
// "Long Integer", "Text (15)", "Memo/Hyperlink (255)" as mdb-schema prints them.
std::string MdbtoolsType(std::string_view type);
// "long:4", "text:30" (bytes), "memo:0" as read-mdb.mjs prints them.
std::string MdbReaderType(std::string_view type);
}  // namespace parse

}  // namespace velmora::testing
