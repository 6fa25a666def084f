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

Child::Child(const std::string& program, const std::vector<std::string>& args) {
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
  CloseHandle(process.hThread);
  process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
}

int Child::Wait() {
  if (waited_) return exit_code_;
  const HANDLE process = reinterpret_cast<HANDLE>(process_);
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  waited_ = true;
  exit_code_ = static_cast<int>(code);
  return exit_code_;
}

#else

std::string ProbePath() {
  return platform::ProgramFolder() + platform::PathSeparator() + "platform_lock_probe";
}

Child::Child(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), nullptr) != 0) {
    throw std::runtime_error("cannot start " + program);
  }
  process_ = pid;
}

int Child::Wait() {
  if (waited_) return exit_code_;
  int status = 0;
  const pid_t pid = static_cast<pid_t>(process_);
  waited_ = true;
  exit_code_ = waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_code_;
}

#endif

Child::~Child() { Wait(); }

int RunChild(const std::string& program, const std::vector<std::string>& args) {
  return Child(program, args).Wait();
}

}  // namespace velmora::testing
