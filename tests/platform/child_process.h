// Starting the lock probe as a separate process, so the tests see the lock the way another
// program would.
#pragma once

#include <string>
#include <vector>

namespace velmora::testing {

// The probe's path: it is built into the same folder as the tests.
std::string ProbePath();

// Runs program with args, waits for it and returns its exit code; throws when it cannot start.
int RunChild(const std::string& program, const std::vector<std::string>& args);

}  // namespace velmora::testing
