#include "tests/support/windows_process.h"

#ifdef _WIN32

#include <windows.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kNotStarted = 127;           // a shell's code for a program it cannot run
constexpr DWORD kPollMilliseconds = 2;     // how often the end of a Linux program is checked
constexpr DWORD kLinuxTimeoutMs = 600000;  // a Linux reader that has not ended by then hangs

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

fs::path FsPath(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// One argument quoted as the C runtime's command-line parser undoes it.
std::wstring Quote(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  return quoted + L"\"";
}

std::wstring CommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const std::wstring& arg : args) {
    if (!line.empty()) line += L' ';
    line += Quote(arg);
  }
  return line;
}

// Why a program could not be started, for the test's output in place of its own.
std::string NotStarted(const std::string& name, DWORD error) {
  return "cannot start " + name + " (error " + std::to_string(error) + ")";
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The build's own program for argv[0], if there is one.
bool FindWindowsProgram(const std::string& name, std::wstring& program) {
  std::error_code ignored;
  for (const fs::path& candidate : {FsPath(name + ".exe"), FsPath(name)}) {
    if (candidate.extension() == ".exe" && fs::is_regular_file(candidate, ignored)) {
      program = candidate.wstring();
      return true;
    }
  }
  return false;
}

// search_path: program is a bare name, found as Windows finds one (".exe" added, the PATH).
WindowsProcessResult RunWindowsProgram(const std::wstring& program,
                                       const std::vector<std::string>& argv, bool search_path) {
  WindowsProcessResult result;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return result;
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) {
    CloseHandle(out_read);
    CloseHandle(out_write);
    return result;
  }
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);

  std::vector<std::wstring> args{program};
  for (std::size_t i = 1; i < argv.size(); ++i) args.push_back(Wide(argv[i]));
  std::wstring line = CommandLine(args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out_write;
  startup.hStdError = err_write;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(search_path ? nullptr : program.c_str(), line.data(), nullptr,
                                      nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  const DWORD start_error = started ? 0 : GetLastError();
  CloseHandle(out_write);
  CloseHandle(err_write);
  // Both pipes are drained at once so that a chatty stderr cannot block the child.
  auto drain = [](HANDLE pipe, std::string& sink) {
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) sink.append(buffer, n);
  };
  std::thread err_thread(drain, err_read, std::ref(result.err));
  drain(out_read, result.out);
  err_thread.join();
  CloseHandle(out_read);
  CloseHandle(err_read);
  if (!started) {
    result.err = NotStarted(argv[0], start_error);
    return result;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = kNotStarted;
  GetExitCodeProcess(process.hProcess, &code);
  result.exit_code = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

// wine's own call that names the Linux file behind a Windows path; null outside wine.
using UnixFileName = char*(CDECL*)(const wchar_t*);
UnixFileName WineUnixFileName() {
  static const UnixFileName call = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  return call;
}

std::string UnixPath(const std::wstring& windows_path) {
  char* unix_path = WineUnixFileName()(windows_path.c_str());
  if (unix_path == nullptr) return std::string();
  std::string path(unix_path);
  HeapFree(GetProcessHeap(), 0, unix_path);
  return path;
}

bool IsWindowsAbsolutePath(const std::string& arg) {
  return arg.size() >= 3 && std::isalpha(static_cast<unsigned char>(arg[0])) && arg[1] == ':' &&
         (arg[2] == '\\' || arg[2] == '/');
}

// Under wine a Linux program can be started but not waited for: a shell runs it with its
// output in files and leaves its exit code in a last file, which is awaited.
WindowsProcessResult RunLinuxProgram(const std::vector<std::string>& argv) {
  WindowsProcessResult result;
  static unsigned counter = 0;
  const fs::path folder =
      fs::temp_directory_path() / ("velmora-linux-run-" + std::to_string(GetCurrentProcessId()) +
                                   "-" + std::to_string(counter++));
  std::error_code ignored;
  // Process ids come back: an earlier process that was ended while it waited may have left
  // this folder, with its exit code in it.
  fs::remove_all(folder, ignored);
  fs::create_directories(folder, ignored);
  const std::string unix_folder = UnixPath(folder.wstring());
  const std::string script = "\"$0\" \"$@\" >'" + unix_folder + "/out' 2>'" + unix_folder +
                             "/err' </dev/null; echo $? >'" + unix_folder + "/code.part'; mv '" +
                             unix_folder + "/code.part' '" + unix_folder + "/code'";
  std::vector<std::wstring> args{L"sh", L"-c", Wide(script)};
  for (const std::string& arg : argv) {
    args.push_back(Wide(IsWindowsAbsolutePath(arg) ? UnixPath(Wide(arg)) : arg));
  }
  std::wstring line = CommandLine(args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    result.err = NotStarted(argv[0], GetLastError());
    fs::remove_all(folder, ignored);
    return result;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  const fs::path code_file = folder / "code";
  for (DWORD waited = 0; !fs::exists(code_file, ignored); waited += kPollMilliseconds) {
    if (waited > kLinuxTimeoutMs) {
      result.err = "timed out waiting for " + argv[0];
      result.exit_code = -1;
      return result;
    }
    Sleep(kPollMilliseconds);
  }
  result.exit_code = std::atoi(Slurp(code_file).c_str());
  result.out = Slurp(folder / "out");
  result.err = Slurp(folder / "err");
  fs::remove_all(folder, ignored);
  return result;
}

}  // namespace

WindowsProcessResult RunProgramOnWindows(const std::vector<std::string>& argv) {
  if (argv.empty()) return WindowsProcessResult{};
  std::wstring program;
  if (FindWindowsProgram(argv[0], program)) return RunWindowsProgram(program, argv, false);
  if (WineUnixFileName() != nullptr) return RunLinuxProgram(argv);
  // On Windows itself the readers are Windows programs on the PATH.
  return RunWindowsProgram(Wide(argv[0]), argv, true);
}

}  // namespace velmora::testing

#endif
