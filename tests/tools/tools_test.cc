// The command-line programs as a user meets them first: --help and --version answered by every
// one, a flag never taken for a file, and a path typed in double quotes (as Windows' "Copy as
// path" gives it) taken without them on Windows and as typed elsewhere.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/mdb_oracle.h"

namespace velmora {
namespace {

using ::testing::HasSubstr;
using testing::ProcessResult;
using testing::RunProcess;
using ::testing::StartsWith;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// Every program of tools/ that this build makes.
std::vector<std::string> Tools() {
  std::vector<std::string> names;
  std::istringstream list(VELMORA_TOOLS);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

std::string Program(const std::string& name) { return testing::TestProgramFolder() + "/" + name; }

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

TEST(CommandLineTools, EveryToolAnswersHelpAndVersion) {
  ASSERT_GE(Tools().size(), 6u);
  for (const std::string& name : Tools()) {
    SCOPED_TRACE(name);
    const ProcessResult help = RunProcess({Program(name), "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_THAT(help.out, StartsWith("usage: " + name + " "));
    EXPECT_EQ(help.err, "");
    const ProcessResult version = RunProcess({Program(name), "--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, name + " " VELMORA_VERSION "\n");
    EXPECT_EQ(version.err, "");
  }
}

TEST(CommandLineTools, AFlagTheToolDoesNotKnowIsWrongUsageNeverAFile) {
  const std::string folder = testing::NewScratchFolder("velmora-tools");
  const std::string source = folder + "/ip.dat";
  ASSERT_EQ(RunProcess({Program("velmora-gensource"), "--ranges", "20", source}).exit_code, 0);
  // The flag alone, and in the place of a file beside arguments that are otherwise right.
  std::vector<std::vector<std::string>> runs;
  for (const std::string& name : Tools()) {
    if (name == "velmora-cp936gen") continue;  // takes no arguments at all
    runs.push_back({name, "--helps"});
  }
  runs.push_back({"velmora-convert", source, "--helps"});
  runs.push_back({"velmora-convert", "--helps", folder + "/qel-ip.mdb"});
  runs.push_back({"velmora-lookup", "--helps", "1.2.3.4"});
  runs.push_back({"velmora-gensource", "--ranges", "20", "--helps"});
  for (std::vector<std::string> argv : runs) {
    const std::string name = argv.front();
    SCOPED_TRACE(name + " " + argv[1]);
    argv.front() = Program(name);
    const ProcessResult run = RunProcess(argv);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.err, HasSubstr("usage: " + name));
  }
  EXPECT_FALSE(std::filesystem::exists("--helps"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/qel-ip.mdb"));
  std::filesystem::remove_all(folder);
}

TEST(CommandLineTools, PathsInDoubleQuotesAreTakenWithoutThemOnlyOnWindows) {
  const std::string folder = testing::NewScratchFolder("velmora-tools");
  const std::string source = folder + "/ip.dat";
  // "qel" in the name keeps the blank filler out.
  const std::string database = folder + "/qel-ip.mdb";
  ASSERT_EQ(RunProcess({Program("velmora-gensource"), "--ranges", "20", source}).exit_code, 0);
  ASSERT_EQ(RunProcess({Program("velmora-convert"), source, database}).exit_code, 0);

  struct QuotedCase {
    std::vector<std::string> arguments;  // after the program
    std::string written;                 // the file the run makes, if any
  };
  const std::vector<std::pair<std::string, QuotedCase>> cases = {
      {"velmora-convert",
       {{Quoted(source), Quoted(folder + "/qel-new.mdb")}, folder + "/qel-new.mdb"}},
      {"velmora-dump", {{Quoted(source)}, ""}},
      {"velmora-check", {{Quoted(database)}, ""}},
      {"velmora-lookup", {{Quoted(database), "1.2.3.4"}, ""}},
      {"velmora-lookup", {{Quoted(source), "1.2.3.4"}, ""}},
      {"velmora-gensource", {{"--ranges", "20", Quoted(folder + "/new.dat")}, folder + "/new.dat"}},
      {"velmora-make-template", {{Quoted(folder + "/new.tpl")}, folder + "/new.tpl"}},
  };
  for (const auto& [name, c] : cases) {
    SCOPED_TRACE(name + " " + c.arguments.front());
    std::vector<std::string> argv{Program(name)};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const ProcessResult run = RunProcess(argv);
    // Elsewhere '"' is part of a name, and no file has the name typed.
    EXPECT_EQ(run.exit_code, kWindows ? 0 : 1) << run.err;
    if (!c.written.empty()) {
      EXPECT_EQ(std::filesystem::exists(c.written), kWindows);
    }
  }
  std::filesystem::remove_all(folder);
}

#ifndef _WIN32
// A name the template's writer would use for its partial file that is already taken by what is
// not its own, here a link to another file: the run fails and leaves both as they were.
TEST(CommandLineTools, TheTemplateWriterRemovesNoPartialFileItDidNotMake) {
  const std::string folder = testing::NewScratchFolder("velmora-tools");
  const std::string kept = folder + "/kept";
  const std::string partial = folder + "/new.tpl.partial";
  std::ofstream(kept) << "kept";
  std::filesystem::create_symlink(kept, partial);
  const ProcessResult run = RunProcess({Program("velmora-make-template"), folder + "/new.tpl"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(std::filesystem::is_symlink(partial));
  EXPECT_EQ(std::filesystem::file_size(kept), 4u);
  std::filesystem::remove_all(folder);
}
#endif

}  // namespace
}  // namespace velmora
