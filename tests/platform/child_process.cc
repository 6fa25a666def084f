/*
 * Runs a program as a child process with its standard streams on the null device, once through the
 * Windows API and once through POSIX calls. The constructor stores a process handle or a pid in
 * process_; Wait gives it up, keeps the exit code and sets waited_, after which process_ must not
 * be used. HasExited, Kill and a second Wait test that flag first for this reason. The destructor
 * waits too, and RunChild is start and wait in one.
 */
#include "tests/platform/child_process.h"

#include <stdexcept>

#include "platform/files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velmora::testing {

#ifdef _WIN32
// The sum of 128 and 9, the number of SIGKILL.
constexpr UINT kKilledExitCode = 137;  // what a shell reports for a killed program
#endif

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& text) {
  // Called with no buffer, the function only returns the length needed; the second call fills the
  // string.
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
  // TRUE makes the handle inheritable; without it the child could not use it for its streams.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE null_device =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = null_device;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(wide_program.c_str(), command.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &process);
  // Read before CloseHandle, which may overwrite the last error.
  const DWORD start_error = started ? 0 : GetLastError();
  if (null_device != INVALID_HANDLE_VALUE) CloseHandle(null_device);
  if (!started) {
    throw std::runtime_error("cannot start " + program + " (error " + std::to_string(start_error) +
                             ")");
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

bool Child::HasExited() const {
  return waited_ || WaitForSingleObject(reinterpret_cast<HANDLE>(process_), 0) == WAIT_OBJECT_0;
}

void Child::Kill() {
  if (waited_) return;
  TerminateProcess(reinterpret_cast<HANDLE>(process_), kKilledExitCode);
  Wait();
}

#else

std::string ProbePath() {
  return platform::ProgramFolder() + platform::PathSeparator() + "platform_lock_probe";
}

Child::Child(const std::string& program, const std::vector<std::string>& args) {
  // argv needs writable strings, so they are copied; the pointers are taken once the vector is
  // full, since growing it could move them.
  std::vector<std::string> owned{program};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), nullptr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  process_ = pid;
}

bool Child::HasExited() const {
  if (waited_) return true;
  // While the child runs, waitid also returns 0 under WNOHANG; an si_pid still at 0 tells that
  // case apart.
  siginfo_t info{};
  // WNOWAIT leaves the child to be reaped by Wait.
  return waitid(P_PID, static_cast<id_t>(process_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid != 0;
}

void Child::Kill() {
  // Once reaped, the pid may belong to another process, which the signal must not reach.
  if (waited_) return;
  kill(static_cast<pid_t>(process_), SIGKILL);
  Wait();
}

int Child::Wait() {
  if (waited_) return exit_code_;
  int status = 0;
  const pid_t pid = static_cast<pid_t>(process_);
  waited_ = true;
  // A child that exits with 3 gives 3; one ended by a signal, or a failed waitpid, gives -1.
  exit_code_ = waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return exit_code_;
}

#endif

// This blocks until the child ends by itself, so one that runs on must be killed first.
Child::~Child() { Wait(); }

int RunChild(const std::string& program, const std::vector<std::string>& args) {
  return Child(program, args).Wait();
}

}  // namespace velmora::testing
