// velmora-convert SOURCE TARGET: the conversion run without the window, for batch use.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "convert/convert_database.h"
#include "convert/old_target.h"
#include "convert/target_hold.h"
#include "platform/arguments.h"
#include "platform/files.h"
#include "platform/running_mark.h"
#include "source/reading_state.h"
#include "tools/convert/terminal_host.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

// Exit codes.
constexpr int kCompleted = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kStoppedByInterrupt = 130;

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
    "Progress goes to stderr, the completion text to stdout. Ctrl-C stops after the range in\n"
    "hand and commits the rows written so far; a second Ctrl-C ends the program at once,\n"
    "and the target then keeps no rows unless the final commit was already made.\n"
    "\n"
    "Exit status: 0 completed, 1 failed, 2 usage, 130 stopped by Ctrl-C (rows committed).\n";

bool IsTerminal(std::FILE* file) {
#ifdef _WIN32
  return _isatty(_fileno(file)) != 0;
#else
  return isatty(fileno(file)) != 0;
#endif
}

// A device, a FIFO or a socket: something that a read could wait on for ever.
bool IsNoFile(const std::string& path) {
  try {
    return velmora::platform::FactsOfFile(path).kind == velmora::platform::FileKind::kOther;
  } catch (const velmora::platform::FileError&) {
    return false;
  }
}

int Convert(const std::string& source, const std::string& target) {
  if (!velmora::platform::PassesSourceTest(source)) {
    if (IsNoFile(source)) {
      std::fprintf(stderr,
                   "velmora-convert: the source \"%s\" is not a regular file (a device, a FIFO "
                   "or a socket)\n",
                   source.c_str());
    } else {
      std::fprintf(stderr,
                   "velmora-convert: no source database at \"%s\" (missing, a folder, or a "
                   "hidden or system file)\n",
                   source.c_str());
    }
    return kFailed;
  }
  // Held until the program ends: no other start or connection gets in between.
  velmora::TargetHold hold;
  try {
    hold = velmora::HoldTarget(source, target);
  } catch (const velmora::TargetRefused& refusal) {
    std::fprintf(stderr, "velmora-convert: %s\n", refusal.what());
    return kFailed;
  }
  velmora::RemoveOldTarget(target);
  if (velmora::platform::PassesTargetTest(target)) {
    std::fprintf(stderr,
                 "velmora-convert: cannot remove the existing target \"%s\" (in use, or not "
                 "permitted)\n",
                 target.c_str());
    return kFailed;
  }

  velmora::InstallStopOnInterrupt();
  velmora::TerminalHost host(source, target, stdout, stderr, IsTerminal(stderr));
  velmora::ReadingState state;
  velmora::ConvertDatabase(host, state);
  if (host.Failed()) return kFailed;
  if (host.Stopped()) return kStoppedByInterrupt;
  return kCompleted;
}

}  // namespace

int main(int argc, char** argv) {
  velmora::platform::HoldRunningMark();  // no installer replaces or removes it while it runs
  velmora::platform::UseUtf8StandardStreams();
  const std::vector<std::string> arguments = velmora::platform::Utf8Arguments(argc, argv);
  if (arguments.size() == 2 && (arguments[1] == "--help" || arguments[1] == "-h")) {
    std::fputs(kHelp, stdout);
    return kCompleted;
  }
  if (arguments.size() != 3) {
    std::fputs("usage: velmora-convert SOURCE TARGET (see --help)\n", stderr);
    return kUsage;
  }
  try {
    return Convert(arguments[1], arguments[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmora-convert: %s\n", e.what());
    return kFailed;
  }
}
