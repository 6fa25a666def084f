#include "tests/platform/child_process.h"

#include <stdexcept>

#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#endif

namespace velmora::testing {

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& text) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// Quotes one argument for the command line; the tests' paths hold no quotes of their own.
std::wstring Quoted(const std::string& arg) { return L"\"" + Wide(arg) + L"\""; }

}  // namespace

std::string ProbePath() {
  return platform::ProgramFolder() + platform::PathSeparator() + "platform_lock_probe.exe";
}

int RunChild(const std::string& program, const std::vector<std::string>& args) {
  std::wstring command = Quoted(program);
  for (const std::string& arg : args) command += L" " + Quoted(arg);
  const std::wstring wide_program = Wide(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(wide_program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    throw std::runtime_error("cannot start " + program);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}

#else

std::string ProbePath() {
  return platform::ProgramFolder() + platform::PathSeparator() + "platform_lock_probe";
}

int RunChild(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), nullptr) != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
    throw std::runtime_error(program + " did not exit normally");
  }
  return WEXITSTATUS(status);
}

#endif

}  // namespace velmora::testing
