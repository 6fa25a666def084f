// The command line of a program as UTF-8 texts, so that paths in Chinese reach the tools
// unharmed on Windows too, where main's narrow argv is in the system code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform {

// The program's arguments, the program's own name first. On POSIX, argv as it is; on Windows
// the wide command line, converted (argc and argv are then not used).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Standard output and error take UTF-8 and end lines in "\n" on every platform, whoever reads
// them; on Windows the console is switched to UTF-8 and both streams to binary mode.
void UseUtf8StandardStreams();

// The version of every program of ours: the build's project version.
std::string_view ProgramVersion();

// The command line of one of our command-line programs, made once at the top of its main.
class CommandLine {
 public:
  // The arguments as Utf8Arguments gives them; the standard streams as UseUtf8StandardStreams
  // leaves them.
  CommandLine(int argc, char** argv);

  // When the only argument is --help (or -h), prints usage on standard output; when it is
  // --version, prints "program version". Either way returns true, and the program then ends
  // with status 0; for any other arguments returns false and prints nothing.
  bool AnswerHelpOrVersion(std::string_view program, std::string_view usage) const;

  // The arguments, the program's own name first, each as given.
  const std::vector<std::string>& Arguments() const { return arguments_; }
  std::size_t size() const { return arguments_.size(); }
  const std::string& operator[](std::size_t i) const { return arguments_[i]; }

  // True when argument i is an option: a text that starts with '-'. An option is never taken
  // for a file, so that a mistyped flag never leaves a file named after it.
  bool IsOption(std::size_t i) const;
  // Argument i taken as a path, as the user typed it (see PathAsTyped): on Windows without the
  // double quotes that a pasted "Copy as path" puts around it; elsewhere exactly as given.
  std::string Path(std::size_t i) const;

 private:
  std::vector<std::string> arguments_;
};

}  // namespace velmora::platform
