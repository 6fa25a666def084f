// Starting programs from the Windows build of the tests. Programs of the build (velmora-check,
// velmora-convert...) run as Windows programs; under wine the readers of the tests, which are
// Linux programs (mdbtools, node), run on the Linux side, with Windows paths among their
// arguments turned into Linux paths; on Windows itself they are looked up on the PATH.
#pragma once

#ifdef _WIN32

#include <string>
#include <vector>

namespace velmora::testing {

struct WindowsProcessResult {
  int exit_code = 127;  // 127 when the program could not be started, as a shell says
  std::string out;
  std::string err;
};

// argv[0] names the program, without ".exe" for the build's own programs.
WindowsProcessResult RunProgramOnWindows(const std::vector<std::string>& argv);

}  // namespace velmora::testing

#endif
