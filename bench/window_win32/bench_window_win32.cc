// What the Windows window adds to a conversion, measured under wine (or on Windows) side by side
// with velmora-convert.exe: the same source converted by velmora-convert.exe as a process, from
// a click on "开始" in the window IPMain, shown, with its counter, fill and event processing as
// the run paces them, and by ConvertDatabase with a host that shows nothing and processes no
// events (the headless run); the three alternate run by run. Each figure is the median of
// --runs runs with the least and the most; the target is removed before each, outside the
// timing.
//
//   bench_window_win32 [--ranges N] [--runs N]     (default: 600000 ranges, 5 runs)
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/win32/control_ids.h"
#include "app/win32/ipmain.h"
#include "bench/common/window_run.h"
#include "platform/files.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

void PumpPendingMessages() {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// velmora-convert.exe as a process, from its start to its end.
double ConvertAsProcess(const std::string& source, const std::string& target) {
  const std::wstring program =
      (fs::path(velmora::platform::ProgramFolder()) / "velmora-convert.exe").wstring();
  std::wstring line = L"\"" + program + L"\" \"" + fs::path(source).wstring() + L"\" \"" +
                      fs::path(target).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdError = INVALID_HANDLE_VALUE;  // no progress on the bench's terminal
  PROCESS_INFORMATION process{};
  const Clock::time_point start = Clock::now();
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "bench_window_win32: cannot start velmora-convert.exe\n");
    std::exit(1);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  if (code != 0) {
    std::fprintf(stderr, "bench_window_win32: velmora-convert.exe failed (%lu)\n", code);
    std::exit(1);
  }
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const auto [runs, ranges] = velmora::bench::ParseWindowRunOptions(argc, argv);
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&controls);

  const fs::path work =
      fs::temp_directory_path() / ("velmora-bench-window-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(work);
  const std::string source = (work / "source.dat").string();
  const std::string target = (work / "target.mdb").string();
  velmora::bench::WriteGeneratedSource(source, ranges);

  velmora::app::win32::IPMain window;
  if (!window.Create(SW_SHOWNORMAL)) {
    std::fprintf(stderr, "bench_window_win32: no window\n");
    return 1;
  }
  window.SetText(velmora::app::Control::kPathOri, source);
  window.SetText(velmora::app::Control::kPathTarget, target);
  const HWND operation = GetDlgItem(window.hwnd(), velmora::app::win32::kOperationId);
  velmora::bench::SideBySide times;
  for (int run = 0; run < runs; ++run) {
    velmora::bench::RemoveTarget(target);
    times.convert.push_back(ConvertAsProcess(source, target));
    velmora::bench::RemoveTarget(target);
    PumpPendingMessages();
    const Clock::time_point start = Clock::now();
    // The click as the button reports it; the whole run happens inside.
    SendMessageW(operation, BM_CLICK, 0, 0);
    times.window.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    times.headless.push_back(velmora::bench::HeadlessRunSeconds(source, target));
  }
  PumpPendingMessages();

  std::printf("%lld ranges\n", static_cast<long long>(ranges));
  velmora::bench::ReportSideBySide("velmora-convert", times);
  velmora::bench::RemoveTarget(target);
  std::error_code ignored;
  fs::remove_all(work, ignored);
  return 0;
}
