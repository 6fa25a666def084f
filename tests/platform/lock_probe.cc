// A second process for the lock tests: "locked PATH" asks whether a connection holds the
// database lock, "trylock PATH" tries to take it, "take PATH" tries to hold PATH as a lock
// file, and on Windows "hold PATH" keeps a file open the way another program would (see
// lock_probe.h).
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "platform/arguments.h"
#include "platform/files.h"
#include "tests/platform/lock_probe.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
constexpr DWORD kPollMilliseconds = 5;  // how often the marker is checked
constexpr DWORD kHoldLimitMs = 120000;  // a test that never releases must not hang forever

int Hold(const std::string& path) {
  const std::wstring wide =
      std::filesystem::path(std::u8string(path.begin(), path.end())).wstring();
  const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return velmora::testing::kProbeError;
  const std::wstring marker = wide + std::wstring(std::begin(velmora::testing::kHeldMarker),
                                                  std::end(velmora::testing::kHeldMarker) - 1);
  const HANDLE made = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made == INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return velmora::testing::kProbeError;
  }
  CloseHandle(made);
  int result = velmora::testing::kProbeYes;
  for (DWORD waited = 0; GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
       waited += kPollMilliseconds) {
    if (waited > kHoldLimitMs) {
      result = velmora::testing::kProbeTimeout;
      break;
    }
    Sleep(kPollMilliseconds);
  }
  CloseHandle(file);
  return result;
}
#endif

}  // namespace

int main(int argc, char** argv) {
  using namespace velmora;
  const std::vector<std::string> args = platform::Utf8Arguments(argc, argv);
  if (args.size() != 3) return testing::kProbeUsage;
  try {
    if (args[1] == "locked") {
      return platform::IsLockedByConnection(args[2]) ? testing::kProbeYes : testing::kProbeNo;
    }
#ifdef _WIN32
    if (args[1] == "hold") return Hold(args[2]);
#endif
    if (args[1] == "take") {
      return platform::HeldFile::TryHold(args[2]) ? testing::kProbeYes : testing::kProbeNo;
    }
    if (args[1] == "trylock") {
      platform::RandomAccessFile file(args[2], platform::RandomAccessFile::Mode::kOpenExisting);
      return file.TryLock() ? testing::kProbeYes : testing::kProbeNo;
    }
  } catch (const platform::FileError&) {
    return testing::kProbeError;
  }
  return testing::kProbeUsage;
}
