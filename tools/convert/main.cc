// velmora-convert SOURCE TARGET: the conversion run without the window, for batch use.
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "convert/convert_database.h"
#include "convert/start.h"
#include "jet/database.h"
#include "platform/arguments.h"
#include "platform/running_mark.h"
#include "platform/test_pause.h"
#include "source/reading_state.h"
#include "target/prepare_target.h"
#include "tools/convert/terminal_host.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Exit codes.
constexpr int kCompleted = 0;
// Shared by a refused start, an exception that reaches main and a run whose host saw a failure;
// the text on stderr tells them apart.
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kInterruptedBeforeRun = 3;
// The shell convention for a program ended by a signal, 128 + 2 for SIGINT, though here the
// program returns it itself after a normal end.
constexpr int kStoppedByInterrupt = 130;

// Repeats the exit codes above in words, so the two change together. The tools test expects the
// text to start with "usage: velmora-convert ".
constexpr char kHelp[] =
    "usage: velmora-convert SOURCE TARGET\n"
    "\n"
    "Converts the IP location database SOURCE (.dat) into a new Access database TARGET\n"
    "(.mdb) made from the template qelIP.tpl beside this program, with one row per range in\n"
    "the table IPTABLE, all rows in one transaction.\n"
    "\n"
    "  SOURCE  an existing ordinary file (not a folder, not hidden or system)\n"
    "  TARGET  the database to write; an existing file there is deleted first, together\n"
    "          with its lock file (TARGET without its last three characters, plus \"ldb\").\n"
    "          Refused, with nothing touched, when it or its lock file is the source or the\n"
    "          template, a folder, a symbolic link, a device or a FIFO, when it would be its\n"
    "          own lock file, or when another conversion or program has it in use\n"
    "\n"
    "A range whose local text is empty may receive the maker's name or web host name, drawn\n"
    "at random; a TARGET path containing \"qel\" (in any letter case) turns this off.\n"
    "\n"
    "Progress goes to stderr, the completion text to stdout. A Ctrl-C before the conversion\n"
    "begins ends the program with nothing written: an old target not yet deleted is kept,\n"
    "and no lock file is left. Once it has begun, Ctrl-C stops after the range in hand and\n"
    "commits the rows written so far; a second Ctrl-C changes nothing.\n"
    "\n"
    "Exit status: 0 completed, 1 failed, 2 usage, 3 interrupted by Ctrl-C before the\n"
    "conversion began (nothing committed), 130 stopped by Ctrl-C (rows committed).\n";

bool IsTerminal(std::FILE* file) {
#ifdef _WIN32
  return _isatty(_fileno(file)) != 0;
#else
  return isatty(fileno(file)) != 0;
#endif
}

int Interrupted() {
  std::fputs("velmora-convert: interrupted before the conversion began: nothing committed\n",
             stderr);
  return kInterruptedBeforeRun;
}

// Runs in two stages: StartConversion yields either a refusal or a prepared target, and only a
// prepared target goes on to ConvertDatabase. A Ctrl-C seen before that second stage gives 3; from
// then on the host's flags decide the code.
int Convert(const std::string& source, const std::string& target) {
  // Before anything is removed: from here on a Ctrl-C never cuts a start short.
  velmora::InstallStopOnInterrupt();
  velmora::platform::PauseForTesting("start");
  velmora::StartOutcome started =
      velmora::StartConversion(source, target, velmora::TemplatePath(), [] {
        velmora::platform::PauseForTesting("held");
        // Read after the pause, so that a Ctrl-C arriving during it still counts.
        return !velmora::StopRequested();
      });
  if (const auto* refusal = std::get_if<velmora::StartRefusal>(&started)) {
    // Asked before the reason is printed: once Ctrl-C was pressed, any refusal is reported as an
    // interruption with code 3, not as a failure.
    if (velmora::StopRequested()) return Interrupted();
    std::fprintf(stderr, "velmora-convert: %s\n", refusal->reason.c_str());
    return kFailed;
  }
  velmora::platform::PauseForTesting("removed");
  // Letting go of the prepared target on the way out removes its lock file.
  if (velmora::StopRequested()) return Interrupted();

  jet::SetCommitPauseForTesting([] { velmora::platform::PauseForTesting("commit"); });
  velmora::TerminalHost host(source, target, stdout, stderr, IsTerminal(stderr));
  velmora::ReadingState state;
  // The get cannot throw here, since a refusal has already returned above. The move leaves nothing
  // usable in started.
  velmora::ConvertDatabase(host, state, std::move(std::get<velmora::PreparedTarget>(started)));
  // Failure is tested before the stop: a run that saw Ctrl-C and then failed must give 1, because
  // 130 promises committed rows.
  if (host.Failed()) return kFailed;
  if (host.Stopped()) return kStoppedByInterrupt;
  return kCompleted;
}

}  // namespace

int main(int argc, char** argv) {
  velmora::platform::HoldRunningMark();  // no installer replaces or removes it while it runs
  const velmora::platform::CommandLine arguments(argc, argv);
  if (arguments.AnswerHelpOrVersion("velmora-convert", kHelp)) return kCompleted;
  // The size counts the program's name, so 3 means two paths. A mistyped flag such as --helps in
  // either place ends here with 2 and is never opened or created as a file.
  if (arguments.size() != 3 || arguments.IsOption(1) || arguments.IsOption(2)) {
    std::fputs("usage: velmora-convert SOURCE TARGET (see --help)\n", stderr);
    return kUsage;
  }
  // Catching here also guarantees that the stack unwinds, so a prepared target held in Convert is
  // let go; an uncaught exception might end the program without running destructors.
  try {
    return Convert(arguments.Path(1), arguments.Path(2));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-convert: %s\n", e.what());
    return kFailed;
  }
}
