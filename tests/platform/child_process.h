// Starting the lock probe as a separate process, so the tests see the lock the way another
// program would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::testing {

// The probe's path: it is built into the same folder as the tests.
std::string ProbePath();

// Runs program with args, waits for it and returns its exit code; throws when it cannot start.
int RunChild(const std::string& program, const std::vector<std::string>& args);

// A child that runs alongside the test until Wait or Kill; what it prints is discarded.
class Child {
 public:
  // Starts program with args; throws when it cannot start.
  Child(const std::string& program, const std::vector<std::string>& args);
  ~Child();  // waits, if Wait was not called
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits for the child and returns its exit code.
  int Wait();
  // True once the child has ended, without waiting for it.
  bool HasExited() const;
  // Ends the child at once, as a crash or a power cut would end a program, and waits for it.
  void Kill();

 private:
  std::intptr_t process_;
  bool waited_ = false;
  int exit_code_ = -1;
};

}  // namespace velmora::testing
