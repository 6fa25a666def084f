// The command line of a program as UTF-8 texts, so that paths in Chinese reach the tools
// unharmed on Windows too, where main's narrow argv is in the system code page.
#pragma once

#include <string>
#include <vector>

namespace velmora::platform {

// The program's arguments, the program's own name first. On POSIX, argv as it is; on Windows
// the wide command line, converted (argc and argv are then not used).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Standard output and error take UTF-8 and end lines in "\n" on every platform, whoever reads
// them; on Windows the console is switched to UTF-8 and both streams to binary mode.
void UseUtf8StandardStreams();

}  // namespace velmora::platform
