/*
 * Runs outside programs on a database file, turns their printed text into rows of strings, and
 * compares those with the rows a test expected. RunProcess starts a program and collects its
 * output, RunOrThrow turns a non-zero exit into an exception, and the functions in parse fill an
 * OracleTable from the text. ExpectAgreement ties these together and catches the exceptions of
 * each reader separately, so that one failing reader is reported while the other is still
 * compared. On the mdbtools path Schema runs before ExportRows, which relies on the column names
 * and types left in the table.
 */
#include "tests/support/mdb_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "tests/support/windows_process.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifndef VELMORA_SOURCE_DIR
#error "VELMORA_SOURCE_DIR must name the repository root"
#endif

namespace velmora::testing {
namespace {

constexpr std::string_view kNullField = "\\N";       // how both readers are told to print a null
constexpr std::string_view kUncheckedField = "\\?";  // read-mdb.mjs: a value not decoded
constexpr std::string_view kWholeCurrencyTail = ".0000";
constexpr int kNotStarted = 127;  // the shell's code for a program that could not be run

std::string SourceDir() { return VELMORA_SOURCE_DIR; }

std::string ReadMdbScript() { return SourceDir() + "/tests/oracle/read-mdb.mjs"; }

// The views point into text, so the string behind it must outlive them. A final newline adds no
// empty line, but an empty line in the middle is kept: "a\n\nb\n" gives "a", "" and "b", and an
// empty text gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Commas are stripped at the end only, because a column line inside CREATE TABLE ends in one: "
// Long, " becomes "Long".
std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r\n,");
  return text.substr(first, last - first + 1);
}

std::string Describe(const ProcessResult& result) {
  std::ostringstream text;
  text << "exit " << result.exit_code;
  if (result.exit_code == kNotStarted) text << " (not installed? run scripts/setup.sh)";
  if (!result.err.empty()) text << ": " << result.err;
  return text.str();
}

// The message names the program and its last argument, which is the file for mdb-ver but the word
// "access" for mdb-schema. argv must hold at least the program name.
ProcessResult RunOrThrow(const std::vector<std::string>& argv) {
  ProcessResult result = RunProcess(argv);
  if (result.exit_code != 0) {
    throw std::runtime_error(argv[0] + " " + argv.back() + " failed, " + Describe(result));
  }
  return result;
}

// The bytes of a value, so that a disagreement shows exactly what each side holds.
std::string Bytes(const std::string& value) {
  // The two marker values are tested first and shown without quotes, so a null cannot be confused
  // with a text that reads "null".
  if (value == kNullValue) return "null";
  if (value == kUncheckedValue) return "unchecked";
  std::ostringstream text;
  text << '"';
  for (char c : value) {
    // char may be signed, so the byte is made unsigned before the range test and the shift. The
    // byte 0xC3 gives the digits 12 and 3 and prints as \xc3.
    const auto byte = static_cast<unsigned char>(c);
    // Quotes and backslashes are written as hex too, which keeps the printed form unambiguous: a
    // backslash in the output always begins an escape.
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
      text << c;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      text << "\\x" << kHex[byte >> 4] << kHex[byte & 0xF];
    }
  }
  text << '"';
  return text.str();
}

std::string Join(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) {
    // An empty text is a reliable sign of the first value, since Bytes gives at least the two
    // quotes even for an empty string.
    if (!text.empty()) text += ", ";
    text += Bytes(value);
  }
  return "[" + text + "]";
}

// How a reader's value may differ from the one written and still be that value.
enum class Leniency {
  kNone,
  kNullIsEmpty,      // mdb-export prints an empty text as a null
  kUncheckedMatches  // mdb-reader left a value undecoded on request
};

// Leniency works in one direction. With kNullIsEmpty a null that was read matches an expected
// empty text, but an expected null still needs a null, and an expected non-empty text never
// matches one. Rows of different length never match.
bool RowMatches(const OracleRow& expected, const OracleRow& actual, Leniency leniency) {
  if (expected.size() != actual.size()) return false;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    if (leniency == Leniency::kNullIsEmpty && expected[i].empty() && actual[i] == kNullValue)
      continue;
    if (leniency == Leniency::kUncheckedMatches && actual[i] == kUncheckedValue) continue;
    return false;
  }
  return true;
}

// Compares by position, so one row missing near the start makes the later rows differ as well. For
// that reason the row counts are reported first and the row-by-row failures stop after kMostShown.
void ExpectRowsEqual(const std::string& reader, const std::vector<OracleRow>& expected,
                     const std::vector<OracleRow>& actual, Leniency leniency) {
  if (expected.size() != actual.size()) {
    ADD_FAILURE() << reader << " read " << actual.size() << " rows, expected " << expected.size();
  }
  const std::size_t common = std::min(expected.size(), actual.size());
  int shown = 0;
  constexpr int kMostShown = 5;  // enough to see the pattern without drowning the log
  for (std::size_t i = 0; i < common && shown < kMostShown; ++i) {
    if (!RowMatches(expected[i], actual[i], leniency)) {
      ADD_FAILURE() << reader << " row " << i << ":\n  read     " << Join(actual[i])
                    << "\n  expected " << Join(expected[i]);
      ++shown;
    }
  }
  // The common part ends at index common, so that is the first row only the longer side has. It is
  // printed just when the limit above has not been used up.
  if (expected.size() > common && shown < kMostShown) {
    ADD_FAILURE() << reader << " misses row " << common << " " << Join(expected[common]);
  }
  if (actual.size() > common && shown < kMostShown) {
    ADD_FAILURE() << reader << " has an extra row " << common << " " << Join(actual[common]);
  }
}

}  // namespace

std::string TestProgramFolder() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return std::filesystem::path(std::wstring(buffer, length)).parent_path().string();
#else
  // On Linux this link names the running executable itself, so the result does not depend on the
  // working directory or on how the program was called.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
#endif
}

std::string NewScratchFolder(const std::string& stem) {
  static int counter = 0;
#ifdef _WIN32
  const unsigned long process = GetCurrentProcessId();
#else
  const long process = static_cast<long>(getpid());
#endif
  // The counter is raised before use, so the first folder of process 4321 for the stem "mdb" is
  // "mdb-4321-1".
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() /
      (stem + "-" + std::to_string(process) + "-" + std::to_string(++counter));
  // Process numbers are reused by the system, so a folder of the same name may remain from an
  // earlier run. It is removed to keep the promise of an empty folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

const std::vector<std::string>& IpTableColumnNames() {
  static const std::vector<std::string> names = {"StartIPNum", "StartIPText", "EndIPNum",
                                                 "EndIPText",  "Country",     "Local"};
  return names;
}

const std::vector<std::string>& IpTableColumnTypes() {
  static const std::vector<std::string> types = {"Currency", "Text(15)",  "Currency",
                                                 "Text(15)", "Text(255)", "Text(255)"};
  return types;
}

// Each row holds start, dotted start, end, dotted end, country and local, in the order of
// IpTableColumnNames. The ranges are taken as they come, without sorting.
std::vector<OracleRow> IpTableRows(const std::vector<RealisticRange>& ranges) {
  constexpr std::int64_t kTopAddress = 4294967295;
  std::vector<OracleRow> rows;
  rows.reserve(ranges.size());
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const bool last = i + 1 == ranges.size();
    // With starts 0 and 16777216 the first range ends at 16777215 and the second, being last, at
    // 4294967295. Two equal starts of 16777216 give the first of them the end 16777215, one below
    // its own start.
    const std::int64_t end = last ? kTopAddress : ranges[i + 1].start - 1;
    rows.push_back({std::to_string(ranges[i].start), Dotted(ranges[i].start), std::to_string(end),
                    Dotted(end), Utf8(ranges[i].country), Utf8(ranges[i].local)});
  }
  return rows;
}

#ifdef _WIN32
ProcessResult RunProcess(const std::vector<std::string>& argv) {
  const WindowsProcessResult run = RunProgramOnWindows(argv);
  return ProcessResult{run.exit_code, run.out, run.err};
}
#else
// Forks, runs the program with both outputs sent into pipes, reads until both pipes end, and then
// waits for the exit status. If a pipe or the fork fails, the result keeps its initial exit code
// of -1. A program that cannot be executed shows up as kNotStarted.
ProcessResult RunProcess(const std::vector<std::string>& argv) {
  ProcessResult result;
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0) return result;
  if (pipe(err_pipe) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return result;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    close(out_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[0]);
    close(err_pipe[1]);
    // execvp wants a null-terminated array of char pointers. They point into the strings of argv,
    // which stay alive because the child has its own copy of the memory. The program is looked up
    // in PATH when its name has no slash.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp failed. _exit skips the exit handlers and the flushing of stdio
    // buffers, which the child inherited and would otherwise run and print a second time.
    _exit(kNotStarted);
  }
  // The parent has to give up its write ends, since a read reports the end of a pipe only after
  // every write end is closed. Otherwise the loop below would wait forever.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (pid < 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    return result;
  }
  // Both pipes are drained together so that a chatty stderr cannot block the child.
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_pipes = 2;
  char buffer[65536];
  while (open_pipes > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents, so a closed pipe still reaches the read, which first returns
      // the bytes left in it and then 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll ignores entries with a negative descriptor, so the finished pipe drops out while
        // the other one is still read.
        fds[i].fd = -1;
        --open_pipes;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gets 128 plus the signal number, as in a shell: SIGKILL, number 9,
  // gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}
#endif

namespace parse {

// Whole-field markers are compared before any escape is undone. A text that really consists of a
// backslash and N arrives with its backslash doubled, so it misses the comparison and comes out of
// the loop as plain text.
std::string UnescapeField(std::string_view field) {
  if (field == kNullField) return kNullValue;
  if (field == kUncheckedField) return kUncheckedValue;
  std::string value;
  value.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A lone backslash at the end of the field has nothing to escape and is kept. Unknown escapes
    // keep their backslash as well, in the default case.
    if (field[i] != '\\' || i + 1 == field.size()) {
      value += field[i];
      continue;
    }
    switch (field[++i]) {
      case 't':
        value += '\t';
        break;
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case '\\':
        value += '\\';
        break;
      default:
        value += '\\';
        value += field[i];
    }
  }
  return value;
}

// Raw tabs separate fields, while tabs inside a value are expected as \t, so splitting comes
// before unescaping. The result has at least one field: an empty line gives one empty field, and
// "a\t\tb" gives three.
OracleRow SplitRow(std::string_view line) {
  OracleRow row;
  while (true) {
    const std::size_t tab = line.find('\t');
    row.push_back(UnescapeField(line.substr(0, tab)));
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  return row;
}

std::string NormalizeCurrency(std::string_view value) {
  // The size test leaves a bare ".0000" alone instead of turning it into an empty string.
  if (value.size() > kWholeCurrencyTail.size() && value.ends_with(kWholeCurrencyTail)) {
    value.remove_suffix(kWholeCurrencyTail.size());
  }
  return std::string(value);
}

std::vector<std::string> TableList(std::string_view text) {
  std::vector<std::string> tables;
  for (std::string_view line : SplitLines(text)) {
    if (!Trim(line).empty()) tables.emplace_back(Trim(line));
  }
  return tables;
}

// The size is kept for Text only, since the other types are compared by name. A name not listed
// here passes through unchanged and then has to equal the one MdbReaderType gives.
std::string MdbtoolsType(std::string_view type) {
  type = Trim(type);
  const std::size_t open = type.find('(');
  std::string_view base = Trim(type.substr(0, open));
  std::string_view size;
  if (open != std::string_view::npos) {
    // For "Text (15)" the brackets stand at 5 and 8, so two characters are taken from position 6,
    // which gives "15".
    size = Trim(type.substr(open + 1, type.find(')') - open - 1));
  }
  if (base == "Text") return "Text(" + std::string(size) + ")";
  if (base == "Long Integer") return "Long";
  if (base == "Memo/Hyperlink") return "Memo";
  if (base == "Replication ID") return "ReplicationID";
  return std::string(base);
}

std::string MdbReaderType(std::string_view type) {
  const std::size_t colon = type.find(':');
  const std::string_view base = type.substr(0, colon);
  const std::string size(colon == std::string_view::npos ? "" : type.substr(colon + 1));
  constexpr int kBytesPerCharacter = 2;  // Jet 4 column sizes count UCS-2 bytes
  // The size is needed here: "text:30" counts 30 bytes, which makes 15 characters and so Text(15),
  // the form MdbtoolsType gives.
  if (base == "text") return "Text(" + std::to_string(std::stoi(size) / kBytesPerCharacter) + ")";
  static const std::pair<std::string_view, std::string_view> kNames[] = {
      {"boolean", "Boolean"}, {"byte", "Byte"},         {"integer", "Integer"},
      {"long", "Long"},       {"currency", "Currency"}, {"float", "Single"},
      {"double", "Double"},   {"datetime", "DateTime"}, {"binary", "Binary"},
      {"memo", "Memo"},       {"ole", "OLE"},           {"repid", "ReplicationID"},
      {"numeric", "Numeric"}, {"bigint", "BigInt"},     {"complex", "Complex"}};
  for (const auto& [from, to] : kNames) {
    if (base == from) return std::string(to);
  }
  return std::string(base);
}

void Schema(std::string_view text, const std::string& table, OracleTable& into) {
  // The closing bracket is part of the search text, so looking for IPTABLE does not stop at a
  // table named IPTABLE2.
  const std::string start = "CREATE TABLE [" + table + "]";
  const std::size_t at = text.find(start);
  if (at == std::string_view::npos) throw std::runtime_error("mdb-schema shows no table " + table);
  into.column_names.clear();
  into.column_types.clear();
  // Reads the lines after the table name until one starts with ");". A line that does not begin
  // with "[" is no column and is passed over. Running out of lines means the statement was cut
  // short, which throws.
  for (std::string_view line : SplitLines(text.substr(at + start.size()))) {
    line = Trim(line);
    if (line.starts_with(");")) return;
    if (!line.starts_with("[")) continue;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos)
      throw std::runtime_error("mdb-schema line: " + std::string(line));
    // In "[Local] Text (255)," the bracket closes at 6, so five characters from position 1 give
    // the name and the rest gives the type.
    into.column_names.emplace_back(line.substr(1, close - 1));
    std::string_view type = Trim(line.substr(close + 1));
    // Column constraints follow the type in some versions; the type alone is compared.
    for (std::string_view tail : {" NOT NULL", " DEFAULT"}) {
      const std::size_t cut = type.find(tail);
      if (cut != std::string_view::npos) type = Trim(type.substr(0, cut));
    }
    into.column_types.push_back(MdbtoolsType(type));
  }
  throw std::runtime_error("mdb-schema: unterminated CREATE TABLE [" + table + "]");
}

void ExportRows(std::string_view text, OracleTable& into) {
  std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) throw std::runtime_error("mdb-export printed no header line");
  const OracleRow header = SplitRow(lines[0]);
  // The names are compared only if Schema has filled them in; with an empty table the header line
  // itself supplies them.
  if (!into.column_names.empty() && header != into.column_names) {
    throw std::runtime_error("mdb-export header " + Join(header) + " differs from mdb-schema " +
                             Join(into.column_names));
  }
  into.column_names = header;
  into.rows.clear();
  into.rows.reserve(lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    OracleRow row = SplitRow(lines[i]);
    if (row.size() != header.size()) {
      throw std::runtime_error("mdb-export row " + std::to_string(i - 1) + " has " +
                               std::to_string(row.size()) + " fields: " + std::string(lines[i]));
    }
    // Currency columns are recognised by the types from Schema. Without those types the loop does
    // nothing and the values keep their four decimals. The second bound covers a type list shorter
    // than the row.
    for (std::size_t c = 0; c < row.size() && c < into.column_types.size(); ++c) {
      if (into.column_types[c] == "Currency") row[c] = NormalizeCurrency(row[c]);
    }
    into.rows.push_back(std::move(row));
  }
}

void ReadMdbOutput(std::string_view text, std::vector<std::string>& tables, OracleTable& into) {
  constexpr std::size_t kHeaderLines = 4;  // tables, names, types, declared row count
  std::vector<std::string_view> lines = SplitLines(text);
  if (lines.empty()) throw std::runtime_error("read-mdb printed nothing");
  tables.clear();
  if (!lines[0].empty()) tables = SplitRow(lines[0]);
  // A single line means that only the table list was printed. The list is handed back and into
  // stays as it was.
  if (lines.size() == 1) return;
  if (lines.size() < kHeaderLines) throw std::runtime_error("read-mdb printed a short header");
  into.column_names = lines[1].empty() ? OracleRow{} : SplitRow(lines[1]);
  into.column_types.clear();
  for (const std::string& type : SplitRow(lines[2]))
    into.column_types.push_back(MdbReaderType(type));
  into.declared_row_count = std::stoll(std::string(lines[3]));
  into.rows.clear();
  into.rows.reserve(lines.size() - kHeaderLines);
  for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
    OracleRow row = SplitRow(lines[i]);
    // The row number in the message counts from the first data row, not from the first line. The
    // cells are stored as printed, with no change to currency values.
    if (row.size() != into.column_names.size()) {
      throw std::runtime_error("read-mdb row " + std::to_string(i - kHeaderLines) + " has " +
                               std::to_string(row.size()) + " fields");
    }
    into.rows.push_back(std::move(row));
  }
}

}  // namespace parse

std::vector<std::string> MdbtoolsTableNames(const std::string& path) {
  return parse::TableList(RunOrThrow({"mdb-tables", "-1", path}).out);
}

OracleTable ReadWithMdbtools(const std::string& path, const std::string& table) {
  OracleTable result;
  // The process result is a temporary that lives until the call ends, which is long enough because
  // Schema copies what it keeps into strings.
  parse::Schema(RunOrThrow({"mdb-schema", "-T", table, path, "access"}).out, table, result);
  // Values are exported unquoted, with real tabs and newlines as separators and with escaping
  // switched on, so that a separator inside a value cannot split a row. The null text must be the
  // one UnescapeField looks for.
  const ProcessResult exported = RunOrThrow({"mdb-export", "-d", "\t", "-R", "\n", "-Q", "-e", "-0",
                                             std::string(kNullField), "-b", "hex", path, table});
  parse::ExportRows(exported.out, result);
  return result;
}

namespace {

std::vector<std::string> MdbReaderCommand(const std::string& path, const std::string& table,
                                          int currency_sample) {
  std::vector<std::string> argv = {"node", ReadMdbScript(), path, table};
  // A negative sample leaves the option out, which asks for every value to be decoded. Zero is
  // passed on as a sample of no rows.
  if (currency_sample >= 0) argv.push_back("--currency-sample=" + std::to_string(currency_sample));
  return argv;
}

}  // namespace

OracleTable ReadWithMdbReader(const std::string& path, const std::string& table,
                              int currency_sample) {
  std::vector<std::string> tables;
  OracleTable result;
  parse::ReadMdbOutput(RunOrThrow(MdbReaderCommand(path, table, currency_sample)).out, tables,
                       result);
  return result;
}

std::vector<OracleRow> DumpRows(const std::string& source) {
  const ProcessResult dump = RunProcess({TestProgramFolder() + "/velmora-dump", source});
  EXPECT_EQ(dump.exit_code, 0) << "velmora-dump: " << dump.err;
  // These views point into dump.out, so dump has to stay a named variable until the rows are
  // copied.
  const std::vector<std::string_view> lines = SplitLines(dump.out);
  std::vector<OracleRow> rows;
  // Guards the subtraction: without any lines, size() - 1 would wrap to a huge number and the
  // reservation would fail.
  rows.reserve(lines.empty() ? 0 : lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(parse::SplitRow(lines[i]));
  return rows;
}

namespace {

// velmora-check passes the file, or reports exactly the findings given.
void ExpectCheckFindings(const std::string& path, const std::vector<std::string>& findings) {
  const std::string program = TestProgramFolder() + "/velmora-check";
  const ProcessResult result = RunProcess({program, path});
  std::string report = result.out + result.err;
  if (result.exit_code == kNotStarted) report += "cannot run " + program;
  // With findings expected, the exit code must be exactly 1, so a crash or a program that did not
  // start still fails the test.
  EXPECT_EQ(result.exit_code, findings.empty() ? 0 : 1) << "velmora-check:\n" << report;
  constexpr std::string_view kProblem = "problem: ";
  std::vector<std::string_view> problems;
  for (std::string_view line : SplitLines(result.out)) {
    if (line.substr(0, kProblem.size()) == kProblem) problems.push_back(line);
  }
  EXPECT_EQ(problems.size(), findings.size()) << "velmora-check:\n" << report;
  // The count was compared above without stopping the test, so the loop covers only the pairs that
  // both lists have.
  for (std::size_t i = 0; i < std::min(problems.size(), findings.size()); ++i) {
    EXPECT_NE(problems[i].find(findings[i]), std::string_view::npos)
        << "velmora-check finding " << i << ": " << problems[i] << "\nexpected: " << findings[i];
  }
}

void ExpectAgreement(const std::string& path, const std::string& table,
                     const std::vector<OracleRow>& expected_rows, int currency_sample,
                     const std::vector<std::string>& check_findings) {
  SCOPED_TRACE("readers of " + path + ", table " + table);
  OracleTable by_mdbtools;
  OracleTable by_mdb_reader;
  bool mdbtools_read = false;
  bool mdb_reader_read = false;
  try {
    const std::vector<std::string> tables = MdbtoolsTableNames(path);
    EXPECT_NE(std::find(tables.begin(), tables.end(), table), tables.end())
        << "mdb-tables does not list " << table << ": " << Join(tables);
    by_mdbtools = ReadWithMdbtools(path, table);
    // Set as soon as the table has been read, so that a later failure of mdb-ver or mdb-count does
    // not suppress the row comparison below.
    mdbtools_read = true;
    const std::string version(Trim(RunOrThrow({"mdb-ver", path}).out));
    EXPECT_EQ(version, "JET4") << "mdb-ver";
    const std::string count(Trim(RunOrThrow({"mdb-count", path, table}).out));
    EXPECT_EQ(count, std::to_string(by_mdbtools.rows.size()))
        << "mdb-count differs from the rows mdb-export found";
  } catch (const std::exception& failure) {
    ADD_FAILURE() << "mdbtools: " << failure.what();
  }
  try {
    std::vector<std::string> tables;
    // Runs the command directly instead of through ReadWithMdbReader, because the table list is
    // checked too and that function drops it.
    parse::ReadMdbOutput(RunOrThrow(MdbReaderCommand(path, table, currency_sample)).out, tables,
                         by_mdb_reader);
    EXPECT_NE(std::find(tables.begin(), tables.end(), table), tables.end())
        << "mdb-reader does not list " << table << ": " << Join(tables);
    EXPECT_EQ(by_mdb_reader.declared_row_count, static_cast<long long>(by_mdb_reader.rows.size()))
        << "the table definition's row count differs from the rows found";
    mdb_reader_read = true;
  } catch (const std::exception& failure) {
    ADD_FAILURE() << "mdb-reader: " << failure.what();
  }
  // Comparing against a reader that failed would only add noise to the failure already reported,
  // so each check below asks for the tables it uses.
  if (mdbtools_read && mdb_reader_read) {
    EXPECT_EQ(by_mdbtools.column_names, by_mdb_reader.column_names) << "column names";
    EXPECT_EQ(by_mdbtools.column_types, by_mdb_reader.column_types) << "column types";
  }
  if (mdbtools_read && table == "IPTABLE") {
    EXPECT_EQ(by_mdbtools.column_names, IpTableColumnNames()) << "IPTABLE columns";
    EXPECT_EQ(by_mdbtools.column_types, IpTableColumnTypes()) << "IPTABLE types";
  }
  if (mdbtools_read) {
    ExpectRowsEqual("mdbtools", expected_rows, by_mdbtools.rows, Leniency::kNullIsEmpty);
  }
  if (mdb_reader_read) {
    // Undecoded values are accepted only if a sample was asked for; in a full read such a marker
    // counts as a difference.
    ExpectRowsEqual("mdb-reader", expected_rows, by_mdb_reader.rows,
                    currency_sample >= 0 ? Leniency::kUncheckedMatches : Leniency::kNone);
  }
  ExpectCheckFindings(path, check_findings);
}

}  // namespace

void ExpectReadersAgree(const std::string& path, const std::string& table,
                        const std::vector<OracleRow>& expected_rows,
                        const std::vector<std::string>& check_findings) {
  ExpectAgreement(path, table, expected_rows, -1, check_findings);
}

void ExpectReadersAgreeOnLargeTable(const std::string& path, const std::string& table,
                                    const std::vector<OracleRow>& expected_rows,
                                    int currency_sample) {
  ExpectAgreement(path, table, expected_rows, currency_sample, {});
}

}  // namespace velmora::testing
