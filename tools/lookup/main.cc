// velmora-lookup DATABASE ADDRESS...: for each address, the row of IPTABLE that holds it, from
// a source database (.dat) or a database a conversion wrote (.mdb). Exit status: 0 every
// address found, 1 an address without a row or a database that fails, 2 wrong usage.
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/reader.h"
#include "platform/arguments.h"
#include "platform/files.h"
#include "platform/running_mark.h"
#include "tools/lookup/address_argument.h"
#include "tools/lookup/database_lookup.h"
#include "tools/lookup/lookup_answer.h"
#include "tools/lookup/source_lookup.h"
#include "tools/row_output/row_output.h"

namespace velmora {
namespace {

constexpr int kExitFound = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// Bytes enough to tell a database by its engine name.
constexpr std::size_t kHeadSize = 64;

constexpr char kUsage[] =
    "usage: velmora-lookup DATABASE ADDRESS...\n"
    "Prints, for each ADDRESS, the row of IPTABLE that holds it: the row whose StartIPNum is\n"
    "the greatest at or below the address.\n"
    "\n"
    "DATABASE  a source database (.dat) or a database a conversion wrote (.mdb); which one\n"
    "          is told by its content\n"
    "ADDRESS   a dotted IPv4 address (1.2.3.4) or a number from 0 to 4294967295, written\n"
    "          without leading zeros (010.0.0.1 could be read as octal)\n"
    "\n"
    "Each address gives one line: the address as given, a tab, then the row as velmora-dump\n"
    "prints it: StartIPNum, StartIPText, EndIPNum, EndIPText, Country, Local, tab-separated,\n"
    "texts in UTF-8 with \\\\, \\t, \\n, \\r escaped.\n"
    "\n"
    "In a .mdb the row is found through IPTABLE's index StartIPNum: its node pages lead to one\n"
    "leaf, and only that row is read, never the whole table. In a .dat the index entries are\n"
    "searched by their starts and only the entry found is decoded, as a conversion decodes\n"
    "it: its end is the next entry's start minus one, the last ends at 4294967295, and blank\n"
    "local texts are not filled. Any file that is no database is read as a source, as a\n"
    "conversion reads it. A source whose starts do not rise is searched as its conversion\n"
    "would be: the greatest start at or below the address, of equal starts the last in the\n"
    "source's order, ended by the entry that follows it in the source.\n"
    "\n"
    "A row is printed only when it holds the address (StartIPNum <= address <= EndIPNum) and,\n"
    "in a .mdb, its StartIPNum is the key of the index entry that led to it. An address below\n"
    "every start, or whose row so found ends below it (where the next range starts lower),\n"
    "prints the address and a tab alone, and is named on standard error; a .mdb whose row\n"
    "does not hold the address otherwise is damaged.\n"
    "\n"
    "Exit status: 0 every address found; 1 an address without a row, or a DATABASE that\n"
    "cannot be read, is cut short or damaged, or has no IPTABLE or no index on StartIPNum;\n"
    "2 wrong usage, a bad ADDRESS included.\n";

// The first bytes of the file; throws platform::FileError if it cannot be read.
std::string Head(const std::string& path) {
  const platform::RandomAccessFile file(path, platform::RandomAccessFile::Mode::kReadOnly);
  // A file shorter than kHeadSize gives a shorter head, down to an empty string, so the read never
  // asks for bytes past the end.
  std::string head(static_cast<std::size_t>(std::min<std::uint64_t>(file.Size(), kHeadSize)), '\0');
  file.ReadAt(0, head.data(), head.size());
  return head;
}

// texts and addresses run in parallel: addresses[i] is the parsed form of texts[i], which is
// echoed as the user gave it. The path is opened once as a database or as a source, and the same
// object then answers the addresses in order. Returns the exit status.
int Lookup(const std::string& path, const std::vector<std::string>& texts,
           const std::vector<std::int64_t>& addresses) {
  std::unique_ptr<DatabaseLookup> database;
  std::unique_ptr<SourceLookup> source;
  try {
    // A FIFO or a device would keep the lookup waiting, or read what is no file.
    const platform::FileKind kind = platform::FactsOfFile(path).kind;
    // Other kinds go on, so a path that cannot be read is reported with the cause that Head
    // throws.
    if (kind == platform::FileKind::kFolder || kind == platform::FileKind::kOther) {
      std::fprintf(stderr,
                   "velmora-lookup: %s is not a regular file (a folder, a device, a FIFO or a "
                   "socket)\n",
                   path.c_str());
      return kExitFailure;
    }
    // Content decides before the source test is asked, so a hidden or system file that looks like
    // a database is still opened as one.
    if (jet::Reader::LooksLikeDatabase(Head(path))) {
      database = std::make_unique<DatabaseLookup>(path);
    } else if (platform::PassesSourceTest(path)) {
      // Taken as a source exactly when a conversion would take it.
      try {
        source = std::make_unique<SourceLookup>(path);
      } catch (const std::exception& e) {
        std::fprintf(stderr,
                     "velmora-lookup: %s: not a Jet 4 database (.mdb), nor a source database "
                     "(.dat) that converts: %s\n",
                     path.c_str(), e.what());
        return kExitFailure;
      }
    } else {
      std::fprintf(stderr,
                   "velmora-lookup: %s is no Jet 4 database (.mdb), and a hidden or system file "
                   "is not taken as a source database (.dat)\n",
                   path.c_str());
      return kExitFailure;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-lookup: %s: %s\n", path.c_str(), e.what());
    return kExitFailure;
  }
  // One buffer collects the lines of all addresses. From here on exactly one of database and
  // source is set, since the other paths above have returned.
  RowOutput out;
  int status = kExitFound;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    // Taken before the address is appended, so that a rewind drops the echoed address and its tab
    // along with any part of the row.
    const std::size_t line = out.Mark();
    out.Append(texts[i]);
    out.Append('\t');
    LookupAnswer answer;
    try {
      answer = database ? database->Write(addresses[i], out) : source->Write(addresses[i], out);
    } catch (const std::exception& e) {
      // The lines before stand; the one that failed is not written in part.
      out.Rewind(line);
      // Writes out the earlier lines before the message appears. The lookup then stops, and the
      // remaining addresses are not tried.
      out.Finish();
      std::fprintf(stderr, "velmora-lookup: %s: %s: %s\n", path.c_str(), texts[i].c_str(),
                   e.what());
      return kExitFailure;
    }
    // An address without a row does not stop the run. Write has appended nothing in this case, so
    // the line is still the address and a tab and needs its newline here.
    if (answer.kind != LookupAnswer::Kind::kRow) {
      out.Append('\n');
      // Flushed before the message, so that on a terminal the line comes ahead of the explanation
      // on standard error.
      out.Flush();
      if (answer.kind == LookupAnswer::Kind::kNoneAtOrBelow) {
        std::fprintf(stderr, "velmora-lookup: %s: no row starts at or below %s\n", path.c_str(),
                     texts[i].c_str());
      } else {
        std::fprintf(stderr,
                     "velmora-lookup: %s: no row found holds %s: the row that starts last at or "
                     "below it, at %lld, ends at %lld, below it, where the next range starts "
                     "lower\n",
                     path.c_str(), texts[i].c_str(), static_cast<long long>(answer.start),
                     static_cast<long long>(answer.end));
      }
      // Stays set even if later addresses are found, so one address without a row is enough for
      // exit status 1.
      status = kExitFailure;
    }
    // Called between complete lines, so a line that may yet have to be rewound is not written out
    // here.
    out.MaybeFlush();
  }
  // Output that could not be written outweighs the status gathered so far, even when all addresses
  // were found.
  if (!out.Finish()) {
    std::fprintf(stderr, "velmora-lookup: cannot write standard output\n");
    return kExitFailure;
  }
  return status;
}

// Help and version are answered before the arguments are counted, so they work without a database
// or an address. At least three arguments are needed: the program's name, the database and one
// address.
int Main(const platform::CommandLine& args) {
  if (args.AnswerHelpOrVersion("velmora-lookup", kUsage)) return kExitFound;
  if (args.size() < 3 || args[1].empty() || args.IsOption(1)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::vector<std::string> texts(args.Arguments().begin() + 2, args.Arguments().end());
  std::vector<std::int64_t> addresses;
  for (const std::string& text : texts) {
    const std::optional<std::int64_t> address = ParseAddress(text);
    if (!address) {
      std::fprintf(stderr,
                   "velmora-lookup: bad address \"%s\": give a dotted IPv4 address (1.2.3.4) or "
                   "a number from 0 to 4294967295, without leading zeros\n",
                   text.c_str());
      return kExitUsage;
    }
    addresses.push_back(*address);
  }
  return Lookup(args.Path(1), texts, addresses);
}

}  // namespace
}  // namespace velmora

// Paths and addresses reach the program as UTF-8 on every platform, as the file services
// expect.
int main(int argc, char** argv) {
  velmora::platform::HoldRunningMark();  // no installer replaces or removes it while it runs
  try {
    // The command line is built inside the try, so an exception from reading the arguments is
    // reported like one from Main itself.
    return velmora::Main(velmora::platform::CommandLine(argc, argv));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-lookup: %s\n", e.what());
    return 1;
  }
}
