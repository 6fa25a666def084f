/*
 * Converts main's arguments to UTF-8 once, at construction, and answers later queries from that
 * stored copy. The constructor also sets up the streams, so this is done before
 * AnswerHelpOrVersion prints. IsOption and Path don't check their index, which must be below
 * size().
 */
#include "platform/arguments.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/typed_path.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include "platform/windows_text.h"
#endif

namespace velmora::platform {

#ifdef _WIN32
std::vector<std::string> Utf8Arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  // On failure the list lacks even the program's name, so size() can be 0.
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) {
    arguments.push_back(Narrow(wide[i], -1));
  }
  // One block holds the array and its strings, so it is freed once, after the loop has converted
  // them.
  LocalFree(wide);
  return arguments;
}

void UseUtf8StandardStreams() {
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
#else
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void UseUtf8StandardStreams() {}
#endif

std::string_view ProgramVersion() { return VELMORA_VERSION; }

CommandLine::CommandLine(int argc, char** argv) : arguments_(Utf8Arguments(argc, argv)) {
  UseUtf8StandardStreams();
}

bool CommandLine::AnswerHelpOrVersion(std::string_view program, std::string_view usage) const {
  // The program's name counts: "tool --help" has size 2, "tool --help x" has 3 and returns false.
  if (arguments_.size() != 2) return false;
  const std::string& option = arguments_[1];
  if (option == "--help" || option == "-h") {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
  } else if (option == "--version") {
    // The precision bounds each text, since a string_view need not end in a null.
    std::printf("%.*s %.*s\n", static_cast<int>(program.size()), program.data(),
                static_cast<int>(ProgramVersion().size()), ProgramVersion().data());
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

bool CommandLine::IsOption(std::size_t i) const {
  // The empty test must precede front(), which is undefined on an empty string; a lone "-" counts
  // as an option.
  return !arguments_[i].empty() && arguments_[i].front() == '-';
}

std::string CommandLine::Path(std::size_t i) const { return PathAsTyped(arguments_[i]); }

}  // namespace velmora::platform
