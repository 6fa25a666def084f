// velmora-check FILE.mdb: prints the tables, rows and pages of a Jet 4 file and every
// inconsistency found, in the file and in what the rows of IPTABLE say. It only reads the
// file. Exit status: 0 consistent, 1 a problem, 2 wrong usage.
#include <cstdio>
#include <string>

#include "jet/check.h"
#include "platform/arguments.h"
#include "platform/running_mark.h"
#include "target/range_table_check.h"

namespace {

constexpr int kExitUsage = 2;
constexpr char kUsage[] =
    "usage: velmora-check FILE.mdb\n"
    "Checks the Jet 4 database FILE.mdb for consistency, reading it only: the file as Jet\n"
    "needs it, and every row of IPTABLE against its neighbours. Prints the tables, rows and\n"
    "pages found and every problem.\n"
    "\n"
    "Exit status: 0 consistent, 1 a problem found, 2 wrong usage.\n";

}  // namespace

int main(int argc, char** argv) {
  velmora::platform::HoldRunningMark();  // no installer replaces or removes it while it runs
  const velmora::platform::CommandLine args(argc, argv);
  if (args.AnswerHelpOrVersion("velmora-check", kUsage)) return 0;
  if (args.size() != 2 || args[1].empty() || args.IsOption(1)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  const std::string path = args.Path(1);
  velmora::RangeTableCheck range_table;
  const jet::CheckReport report = jet::CheckDatabaseReport(path, {&range_table});
  std::printf("%s: %u pages\n", path.c_str(), report.pages);
  for (const auto& t : report.tables) {
    std::printf("  table %s (definition on page %u): %llu rows on %u data pages\n", t.name.c_str(),
                t.tdef_page, static_cast<unsigned long long>(t.rows), t.data_pages);
  }
  for (const std::string& p : report.problems) std::printf("problem: %s\n", p.c_str());
  if (!report.problems.empty()) {
    std::printf("%zu problem(s) found\n", report.problems.size());
    return 1;
  }
  std::printf("no problems found\n");
  return 0;
}
