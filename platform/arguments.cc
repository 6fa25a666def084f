/*
 * Gives the program its arguments as UTF-8 and readies standard output and error for UTF-8 text;
 * outside Windows both are taken as they are.
 */
#include "platform/arguments.h"

#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <shellapi.h>  // after windows.h, which it needs

#include "platform/windows_text.h"
#endif

namespace velmora::platform {

#ifdef _WIN32
// Ignores argv and parses the wide command line again, because narrow arguments on Windows can
// lose characters outside the code page.
std::vector<std::string> Utf8Arguments(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 0; i < count; ++i) {
    arguments.push_back(Narrow(wide[i], -1));
  }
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

}  // namespace velmora::platform
